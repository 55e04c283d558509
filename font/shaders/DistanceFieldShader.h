// DistanceFieldShader: the fragment shader that draws a distance-field font, shared by drawText
// and TextBatch, and the uniforms of one font's field and outline. It samples the pages linearly
// itself (texelFetch of the four nearest texels, interpolated in float), so the filters a page
// texture was made with do not matter and no sampler state is touched.
//
//     FieldStyle style;                      // DistanceField.h
//     if (fieldStyleOf(font, decodeIndexOf(font, glyph), style))
//         { use the field program; setFieldUniforms(program, style); }
//
// The edge rule: a texel's field value f (0 to 1, 0.5 on the edge, inside above) is a distance of
// (f - 0.5) * range atlas texels; times p, the screen pixels one atlas texel spans where the
// fragment is, it is a distance in screen pixels d, and the coverage is clamp(d + 0.5, 0, 1): a
// ramp one screen pixel wide centred on the edge. p = 1 / sqrt(|det J|), J the derivatives of
// the atlas texel coordinates (texture coordinates times the atlas size) across the screen
// (dFdx, dFdy): it is the scale the glyph is drawn at,
// whatever set it (the font's scale, a batched string's, the projection), at any angle; under
// unequal x and y scales it is their geometric mean.
// Minified (1 / p > 1 texel a pixel) with style.maxSamples above 1, a pixel takes n x n samples
// over its footprint, n = ceil(1 / p) up to maxSamples, each with the rule at n p (a ramp 1/n
// pixel wide), and averages their colours: the pixel's area coverage, which a single sample
// misses on strokes thinner than a pixel. n = 1 is the single sample above, unchanged.
//
// Needs the context current. Build failures are written as every program's are (ShaderProgram.h).
#ifndef VIEWER_FONT_DISTANCE_FIELD_SHADER_H
#define VIEWER_FONT_DISTANCE_FIELD_SHADER_H

#include <cstddef>

#include <viewer/font/BitmapFontData.h>

namespace viewer
{

// The style of glyphs drawn with one of the font's decodes (NO_DECODE: the font's own atlas,
// read as one channel); false for a font without a distance field (it draws as a plain bitmap
// font). sdf and psdf read the channel the decode takes the glyph from (luminance on a page whose
// colour is the glyph's), msdf and mtsdf the median of red, green and blue; a page of one
// channel is read as one channel whatever the type, and a one-channel type told to pages the
// file calls multi-channel reads their median.
bool fieldStyleOf(const BitmapFontData& font, std::size_t decode, FieldStyle& style);

// A linked program and its uniform locations; programId 0 when none was built.
struct FieldProgram
{
    unsigned int programId = 0;
    int uniformMatrixModelViewProjection = -1; // only with drawText's vertex shader
    int uniformMaterialDiffuse = -1;           // the same
    int uniformKind = -1;
    int uniformRange = -1;
    int uniformOutlineWidth = -1;
    int uniformOutlineColor = -1;
    int uniformMaxSamples = -1;
    int uniformChannel = -1;
};

// drawText's vertex stage for the field program: its transform and colour as uniforms.
extern const char* const fieldVertexSource;

// Links vertexSource (which writes texCoord0 and a flat vec4 color0) with the field fragment
// shader; false, the failure written, the program deleted, when it does not link.
bool buildFieldProgram(const char* vertexSource, FieldProgram& program);

// Sets the style's uniforms on the program in use.
void setFieldUniforms(const FieldProgram& program, const FieldStyle& style);

} // namespace viewer

#endif // VIEWER_FONT_DISTANCE_FIELD_SHADER_H
