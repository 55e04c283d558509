// PageShader: the fragment shader that draws a file-loaded font's plain pages, shared by drawText
// and TextBatch: a glyph's coverage, outline and colour read from the page's channels as its
// decode says (<viewer/text/PageChannels.h>), the glyph in the text colour over the outline in
// the outline colour, in one pass.
//
//     PageProgram program;
//     buildPageProgram(fieldVertexSource, program);     // the vertex stage writes color0
//     setPageUniforms(program, style);                   // per glyph's PageStyle, as it changes
//
// Minified text: a pixel whose footprint spans more than one texel along an axis takes that many
// samples along it (at most maxSamples), spread over the footprint, each read from the mipmap
// level that fits its share (level 0 up to maxSamples texels a pixel, so the samples box-filter
// the page); their glyph-over-outline colours are averaged. A pixel within one texel of each
// axis takes one sample as texture() gives it: at the font's size and larger a page draws as the
// plain program draws it, pixel for pixel.
//
// Needs the context current. Build failures are written as every program's are (ShaderProgram.h).
#ifndef VIEWER_FONT_PAGE_SHADER_H
#define VIEWER_FONT_PAGE_SHADER_H

#include <cstddef>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/DistanceField.h>

namespace viewer
{

// A linked program and its uniform locations; programId 0 when none was built.
struct PageProgram
{
    unsigned int programId = 0;
    int uniformMatrixModelViewProjection = -1; // only with drawText's vertex shader
    int uniformMaterialDiffuse = -1;           // the same
    int uniformGlyphChannel = -1;
    int uniformGlyphConstant = -1;
    int uniformGlyphAndOutline = -1;
    int uniformOutlineChannel = -1;
    int uniformOwnColour = -1;
    int uniformOutlineColor = -1;
    int uniformMaxSamples = -1;
};

// Links vertexSource (which writes texCoord0 and a flat vec4 color0) with the page fragment
// shader; false, the failure written, the program deleted, when it does not link.
bool buildPageProgram(const char* vertexSource, PageProgram& program);

// The style of glyphs drawn with one of the font's decodes (PageTextures.h).
PageStyle pageStyleOf(const BitmapFontData& font, std::size_t decode);

// Sets the style's uniforms on the program in use: its decode, outline colour and the samples a
// minified pixel may take along each axis (1: one sample, as without mipmaps).
void setPageUniforms(const PageProgram& program, const PageStyle& style);

} // namespace viewer

#endif // VIEWER_FONT_PAGE_SHADER_H
