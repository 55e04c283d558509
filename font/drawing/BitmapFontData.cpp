// BitmapFontData: the renderer and its OpenGL objects. Sections, in order: constants and
// class-wide data; file-local helpers; construction and loading; drawing and measuring; OpenGL
// objects; private. The settings are in FontSettings.cpp, the descriptor pass in
// DescriptorPass.cpp, loading from files and UTF-8 text in BitmapFontFile.cpp, the programs in
// shaders/FontPrograms.cpp, the page textures in pages/PageUpload.cpp.
#include "BitmapFontData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include <glad/gl.h>

#include <viewer/glutil/EntryPoints.h>
#include <viewer/glutil/ObjectSetup.h>
#include <viewer/text/FontPages.h>

#include "PixelSnap.h"
#include "TextBatch.h"
#include "TextLayout.h"
#include "pages/PageTextures.h"
#include "shaders/DistanceFieldShader.h"
#include "shaders/PageShader.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// Constants and class-wide data
// ---------------------------------------------------------------------------
namespace
{

constexpr GLsizei QUAD_BYTES = 20 * 4;      // 4 vertices of (x, y, z, u, v) floats
constexpr GLsizei VERTEX_STRIDE = 5 * 4;    // bytes per vertex
constexpr std::uintptr_t UV_OFFSET = 3 * 4; // texture coordinates follow the position

// Glyph quads' worth of memory drawTextBox's batch keeps between calls (a screenful of text:
// about half a megabyte); a longer text's is given back after it is drawn.
constexpr std::size_t BOX_KEPT_QUADS = 4096;

// What drawText and getTextWidth take for a character the font lacks: no space, no ink.
const BitmapCharacter NO_GLYPH;

// The application's answer to "which context is current?"; none until it sets one.
BitmapFontData::ContextQuery contextQuery = nullptr;

} // namespace

float BitmapFontData::quadVertices[20] = {};

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

// Text bytes are Latin-1: widened as unsigned, so 128 to 255 reach the glyphs with those ids.
short toCharacterId(char c)
{
    return static_cast<short>(static_cast<unsigned char>(c));
}

// Plus one half, truncated toward zero, kept inside the int range.
int roundHalfToInt(float v)
{
    const float t = std::trunc(v + 0.5f);
    if (!(t > static_cast<float>(std::numeric_limits<int>::min())))
        return std::isnan(t) ? 0 : std::numeric_limits<int>::min();
    if (t >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and loading
// ---------------------------------------------------------------------------
BitmapFontData::BitmapFontData()
    : lineHeight(0), base(0), scaleW(0), scaleH(0), invScaleW(1.0f), invScaleH(1.0f),
      characterCount(0), lineHeightFraction(0), baseFraction(0), minifiedSamples(1),
      pagesInColour(false), vboId(0), vaoId(0), progId(0), uniformMatrixModelViewProjection(0),
      uniformMaterialDiffuse(0), uniformMap0(0), color(1, 1, 1, 1), scale(1, 1), angle(0),
      outlineWidth(0), outlineColor(0, 0, 0, 1), hasWindowArea(true), context(nullptr)
{
}

BitmapFontData::~BitmapFontData()
{
    // The application's font outlives its window: at process exit the context, and perhaps the
    // GL library with it, is gone, and after a failed window creation nothing was ever loaded.
    // The objects die with their context, so nothing is lost by leaving them then.
    delete boxBatch; // deletes its objects under the same rule
    dropObjects(canDeleteObjects());
}

void BitmapFontData::release()
{
    // The caller vouches for the context; without entry points nothing was ever made.
    if (boxBatch)
        boxBatch->release();
    dropObjects(glEntryPointsLoaded());
}

void BitmapFontData::setContextQuery(ContextQuery query)
{
    contextQuery = query;
}

BitmapFontData::ContextQuery BitmapFontData::getContextQuery()
{
    return contextQuery;
}

bool BitmapFontData::loadFont(const char* descriptor, const unsigned char* atlas)
{
    if (!descriptor || !atlas || !entryPointsReady())
        return false;
    // Parsed aside as the checked form parses it: the header members the descriptor leaves out
    // keep this font's values.
    BitmapFontData parsed;
    parsed.copyHeader(*this);
    parsed.parseDescriptor(descriptor);
    return adoptParsed(parsed, atlas);
}

bool BitmapFontData::loadFont(const char* descriptor, const unsigned char* atlas,
                              std::size_t atlasBytes)
{
    if (!descriptor || !atlas || !entryPointsReady())
        return false;
    // Parsed aside first, so that a refusal changes nothing: the header members the descriptor
    // leaves out keep this font's values, as in the unchecked form.
    BitmapFontData parsed;
    parsed.copyHeader(*this);
    parsed.parseDescriptor(descriptor);

    // A negative size uploads nothing (OpenGL refuses it), so it needs no bytes. Both factors are
    // below 2^15: the product cannot overflow.
    const std::size_t width = parsed.scaleW > 0 ? static_cast<std::size_t>(parsed.scaleW) : 0;
    const std::size_t height = parsed.scaleH > 0 ? static_cast<std::size_t>(parsed.scaleH) : 0;
    if (width * height > atlasBytes)
        return false;
    return adoptParsed(parsed, atlas);
}

// ---------------------------------------------------------------------------
// Drawing and measuring
// ---------------------------------------------------------------------------
int BitmapFontData::drawText(float x, float y, const char* text)
{
    if (!text || textureIds.empty())
        return 0;
    if (!hasWindowArea)
        return getTextWidth(text);

    beginText(x, y);
    long long pen = 0; // 64 bits: a long text of wide glyphs cannot overflow it
    short previous = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        const short id = toCharacterId(*p);
        const BitmapCharacter& glyph = byteGlyph(id);
        const short kerning = byteKerning(previous, id);
        drawGlyph(glyph, static_cast<double>(pen + kerning), false);
        pen += kerning + glyph.xadvance;
        previous = id;
    }
    endText();
    return scaledWidth(pen);
}

int BitmapFontData::getTextWidth(const char* text)
{
    if (!text)
        return 0;
    long long pen = 0;
    short previous = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        const short id = toCharacterId(*p);
        pen += byteKerning(previous, id);
        pen += byteGlyph(id).xadvance;
        previous = id;
    }
    return scaledWidth(pen);
}

viewer::TextBounds BitmapFontData::drawTextBox(float x, float y, const char* text,
                                               const viewer::TextStyle& style)
{
    if (!text || textureIds.empty())
        return viewer::TextBounds();
    if (!boxBatch)
        boxBatch = new (std::nothrow) viewer::TextBatch;
    viewer::TextBounds bounds;
    if (boxBatch)
    {
        // Out of memory the batch adds nothing; the bounds are laid out all the same.
        boxBatch->add(*this, x, y, text, style, &color.x, &bounds);
        boxBatch->draw();
        boxBatch->clear();
        // A long text's arrays and buffers are given back rather than kept for the font's life;
        // a screenful stays, so that boxes of every frame allocate nothing.
        boxBatch->trim(BOX_KEPT_QUADS);
    }
    else
        bounds = viewer::layoutTextUtf8(*this, text, style);
    bounds.width *= scale.x;
    bounds.height *= scale.y;
    // Every vertical figure at the same scale as the height, so that they agree.
    bounds.top *= scale.y;
    bounds.bottom *= scale.y;
    bounds.baseline *= scale.y;
    bounds.lineHeight *= scale.y;
    return bounds;
}

const BitmapCharacter& BitmapFontData::byteGlyph(int id) const
{
    const auto found = characters.find(id);
    return found == characters.end() ? NO_GLYPH : found->second;
}

short BitmapFontData::byteKerning(int first, int second) const
{
    const auto found = kernings.find(std::make_pair(first, second));
    return found == kernings.end() ? 0 : found->second;
}

int BitmapFontData::scaledWidth(double pen) const
{
    return roundHalfToInt(static_cast<float>(pen) * scale.x);
}

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------
void BitmapFontData::initVBO()
{
    rememberContext();
    bindVertexArrayAndBuffer(vaoId, vboId);
    glBufferData(GL_ARRAY_BUFFER, QUAD_BYTES, quadVertices, GL_STREAM_DRAW);

    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, VERTEX_STRIDE, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, VERTEX_STRIDE,
                          reinterpret_cast<const void*>(UV_OFFSET));

    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// ---------------------------------------------------------------------------
// Private
// ---------------------------------------------------------------------------
void BitmapFontData::dropObjects(bool deleting)
{
    if (deleting)
    {
        deleteTextures();
        if (vboId != 0)
            glDeleteBuffers(1, &vboId);
        if (vaoId != 0)
            glDeleteVertexArrays(1, &vaoId);
        if (progId != 0)
            glDeleteProgram(progId);
        if (fieldProgram && fieldProgram->programId != 0)
            glDeleteProgram(fieldProgram->programId);
        if (pageProgram && pageProgram->programId != 0)
            glDeleteProgram(pageProgram->programId);
    }
    fieldProgram.reset();
    pageProgram.reset();
    pagesInColour = false;
    pageLayouts.clear();
    pageDecodes.clear();
    textureIds.clear();
    channelTextureIds.clear();
    kernings.clear();
    characters.clear();
    rebuildGlyphTable();
    vboId = 0;
    vaoId = 0;
    progId = 0;
    context = nullptr;
}

bool BitmapFontData::entryPointsReady()
{
    if (glEntryPointsLoaded())
        return true;
    errorMessage = ENTRY_POINTS_MISSING;
    return false;
}

bool BitmapFontData::adoptParsed(BitmapFontData& parsed, const unsigned char* atlas)
{
    initShader(); // a failed build is logged; the load goes on
    initVBO();
    deleteTextures();

    copyHeader(parsed);
    characters.swap(parsed.characters);
    kernings.swap(parsed.kernings);
    textureIds.push_back(generateTexture(atlas));
    pagesInColour = false;
    pageLayouts.clear();
    pageDecodes.clear();
    minifiedSamples = 1;
    info = viewer::FontInfo();
    lineHeightFraction = baseFraction = 0;
    kerningFractions.clear();
    rebuildGlyphTable();
    distanceField = viewer::DistanceField();
    return true;
}

void BitmapFontData::copyHeader(const BitmapFontData& from)
{
    lineHeight = from.lineHeight;
    base = from.base;
    scaleW = from.scaleW;
    scaleH = from.scaleH;
    invScaleW = from.invScaleW;
    invScaleH = from.invScaleH;
    characterCount = from.characterCount;
}

void BitmapFontData::beginText(float x, float y)
{
    // Translation x scale x rotation: rotated about the baseline origin, then scaled along the
    // window axes, then moved to the whole pixel nearest (x, y).
    Matrix4 transform;
    transform.rotate(angle, 0, 0, 1);
    transform.scale(scale.x, scale.y, 1);
    transform.translate(std::trunc(x + 0.5f), std::trunc(y + 0.5f), 0);
    const Matrix4 matrixModelViewProjection = matrixProjection * transform;

    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vaoId);
    // The uniforms of a glyph's page and channels are set by its first glyph (setGlyphUniforms).
    decodeSet = viewer::NO_UNIFORMS;
    if (distanceField.type != viewer::DistanceFieldType::None && initFieldProgram())
    {
        drawing = Drawing::Field;
        glUseProgram(fieldProgram->programId);
        glUniformMatrix4fv(fieldProgram->uniformMatrixModelViewProjection, 1, GL_FALSE,
                           matrixModelViewProjection.get());
        glUniform4fv(fieldProgram->uniformMaterialDiffuse, 1, &color.x);
        return;
    }
    if (!pageDecodes.empty() && initPageProgram())
    {
        drawing = Drawing::Pages;
        glUseProgram(pageProgram->programId);
        glUniformMatrix4fv(pageProgram->uniformMatrixModelViewProjection, 1, GL_FALSE,
                           matrixModelViewProjection.get());
        glUniform4fv(pageProgram->uniformMaterialDiffuse, 1, &color.x);
        return;
    }

    drawing = Drawing::Plain;
    glUseProgram(progId);
    glUniformMatrix4fv(uniformMatrixModelViewProjection, 1, GL_FALSE,
                       matrixModelViewProjection.get());
    glUniform4fv(uniformMaterialDiffuse, 1, &color.x);
    glUniform1i(uniformMap0, 0);
}

void BitmapFontData::setGlyphUniforms(const BitmapCharacter& glyph)
{
    if (drawing == Drawing::Plain)
        return;
    const std::size_t decode = viewer::decodeIndexOf(*this, glyph);
    if (decode == decodeSet)
        return;
    decodeSet = decode;
    if (drawing == Drawing::Field)
    {
        viewer::FieldStyle style;
        viewer::fieldStyleOf(*this, decode, style);
        viewer::setFieldUniforms(*fieldProgram, style);
        return;
    }
    viewer::setPageUniforms(*pageProgram, viewer::pageStyleOf(*this, decode));
}

void BitmapFontData::drawGlyph(const BitmapCharacter& glyph, double pen, bool fractional)
{
    float left = static_cast<float>(pen + glyph.xoffset);
    float top = static_cast<float>(base - glyph.yoffset);
    if (fractional)
    {
        // The layout's sums, so that what it lays out is what is drawn.
        left = static_cast<float>(pen + glyph.xoffset + static_cast<double>(glyph.xoffsetFraction));
        top = static_cast<float>(base - glyph.yoffset + static_cast<double>(baseFraction) -
                                 static_cast<double>(glyph.yoffsetFraction));
        if (drawing != Drawing::Field)
        {
            const bool turned = angle != 0.0f;
            left = viewer::snappedToPixel(left, scale.x, turned);
            top = viewer::snappedToPixel(top, scale.y, turned);
        }
    }
    const float right = left + glyph.width;
    const float bottom = top - glyph.height;
    const float quad[20] = {left,  top,    0, glyph.uLeft,  glyph.vTop,    //
                            left,  bottom, 0, glyph.uLeft,  glyph.vBottom, //
                            right, top,    0, glyph.uRight, glyph.vTop,    //
                            right, bottom, 0, glyph.uRight, glyph.vBottom};
    for (int i = 0; i < 20; ++i)
        quadVertices[i] = quad[i];

    // A page without a texture is not drawn: nothing else's texture is bound for it.
    if (glyph.page < 0 || static_cast<std::size_t>(glyph.page) >= textureIds.size())
        return;
    const GLuint textureId = glyphTextureOf(textureIds, channelTextureIds, glyph);
    setGlyphUniforms(glyph);

    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    glBufferData(GL_ARRAY_BUFFER, QUAD_BYTES, quadVertices, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void BitmapFontData::endText()
{
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}

void BitmapFontData::rememberContext()
{
    context = contextQuery ? contextQuery() : nullptr;
}

bool BitmapFontData::canDeleteObjects() const
{
    // The entry points are null until the loader has run; the context is asked of the window
    // system through the application's query, never of OpenGL. Another context being current is
    // no licence either: its objects with the same names are not ours.
    if (!glDeleteTextures || !glDeleteBuffers || !glDeleteVertexArrays || !glDeleteProgram)
        return false;
    return context != nullptr && contextQuery && contextQuery() == context;
}

} // namespace viewer
