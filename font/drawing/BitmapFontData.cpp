// BitmapFontData: the parser, the renderer and their OpenGL objects. Sections, in order:
// constants and class-wide data; file-local helpers; construction and loading; settings; drawing
// and measuring; the descriptor pass; OpenGL objects; private.
#include "BitmapFontData.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include <glad/gl.h>

#include <viewer/glutil/EntryPoints.h>
#include <viewer/glutil/ObjectSetup.h>
#include <viewer/glutil/Projection.h>
#include <viewer/glutil/ScopedUnpackAlignment.h>
#include <viewer/glutil/ShaderProgram.h>
#include <viewer/text/FontPages.h>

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

// What drawText and getTextWidth take for a character the font lacks: no space, no ink.
const BitmapCharacter NO_GLYPH;

// The application's answer to "which context is current?"; none until it sets one.
BitmapFontData::ContextQuery contextQuery = nullptr;

} // namespace

float BitmapFontData::quadVertices[20] = {};

const char* BitmapFontData::vsSource = R"(
// GLSL version (OpenGL 3.3)
#version 330
// uniforms
uniform mat4 matrixModelViewProjection;
// vertex attribs (input)
layout(location=0) in vec3 vertexPosition;
layout(location=1) in vec2 vertexTexCoord;
// varyings (output)
out vec2 texCoord0;
void main()
{
    texCoord0 = vertexTexCoord;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

const char* BitmapFontData::fsSource = R"(
// GLSL version (OpenGL 3.3)
#version 330
// uniforms
uniform vec4 materialDiffuse;           // material diffuse color
uniform sampler2D map0;                 // texture map #1
// varyings (input)
in vec2 texCoord0;
// output
out vec4 fragColor;
void main()
{
    fragColor = texture(map0, texCoord0) * materialDiffuse;
}
)";

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

bool isStreamSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Converts [p, end) the way extracting a short from a string stream in the classic locale does:
// leading white space skipped; nothing left leaves the value; an optional sign and the decimal
// digits after it are read up to the first other character; no digit gives 0; a number outside
// the 16-bit range clamps to its nearer end.
void convertShort(const char* p, const char* end, short& value)
{
    while (p != end && isStreamSpace(*p))
        ++p;
    if (p == end)
        return;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !isDigit(*p))
    {
        value = 0;
        return;
    }
    // Saturates just past the range, so arbitrarily long digit runs cannot overflow.
    constexpr long limit = 32768;
    long magnitude = 0;
    for (; p != end && isDigit(*p); ++p)
    {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit)
            magnitude = limit + 1;
    }
    const long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<short>::max())
        value = std::numeric_limits<short>::max();
    else if (signedValue < std::numeric_limits<short>::min())
        value = std::numeric_limits<short>::min();
    else
        value = static_cast<short>(signedValue);
}

// The same split as tokenizing the word with "=" as the only delimiter and taking two tokens:
// the field is the first run of non-'=' characters, the value text the run after it.
void splitField(const std::string& word, std::string& field, const char*& valueBegin,
                const char*& valueEnd)
{
    const char* p = word.data();
    const char* end = p + word.size();
    while (p != end && *p == '=')
        ++p;
    const char* fieldBegin = p;
    while (p != end && *p != '=')
        ++p;
    field.assign(fieldBegin, p);
    while (p != end && *p == '=')
        ++p;
    valueBegin = p;
    while (p != end && *p != '=')
        ++p;
    valueEnd = p;
}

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

    initShader(); // a failed build is logged; the load goes on
    initVBO();
    deleteTextures();

    parseDescriptor(descriptor);
    textureIds.push_back(generateTexture(atlas));
    pagesInColour = false;
    pageLayouts.clear();
    pageDecodes.clear();
    minifiedSamples = 1;
    info = viewer::FontInfo();
    lineHeightFraction = baseFraction = 0;
    kerningFractions.clear();
    distanceField = viewer::DistanceField();
    return true;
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
// Settings
// ---------------------------------------------------------------------------
void BitmapFontData::setWindowSize(int width, int height)
{
    // A minimised window has no area; an infinite scale would give no defined picture, so drawing
    // is skipped until the window has a size again.
    hasWindowArea = width != 0 && height != 0;
    matrixProjection = orthoProjection(matrixProjection, width, height);
}

void BitmapFontData::setColor(float r, float g, float b, float a)
{
    color = Vector4(r, g, b, a);
}

void BitmapFontData::setColor(const float* rgba)
{
    if (rgba)
        color = Vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void BitmapFontData::setColor(const Vector4& rgba)
{
    color = rgba;
}

void BitmapFontData::setScale(float sx, float sy)
{
    scale = Vector2(sx, sy);
}

void BitmapFontData::setScale(const Vector2& s)
{
    scale = s;
}

void BitmapFontData::setAngle(float angle)
{
    this->angle = angle;
}

bool BitmapFontData::fractionalPens() const
{
    return distanceField.type != viewer::DistanceFieldType::None;
}

void BitmapFontData::setPixelSize(float px)
{
    const int size = info.size < 0 ? -info.size : info.size;
    if (size == 0 || !std::isfinite(px))
        return;
    const float factor = px / static_cast<float>(size);
    setScale(factor, factor);
}

void BitmapFontData::setOutline(float widthPixels, const float* rgba)
{
    if (!rgba)
        return;
    setOutline(widthPixels, Vector4(rgba[0], rgba[1], rgba[2], rgba[3]));
}

void BitmapFontData::setOutline(float widthPixels, const Vector4& rgba)
{
    outlineWidth = widthPixels > 0 && std::isfinite(widthPixels) ? widthPixels : 0;
    outlineColor = rgba;
}

void BitmapFontData::setDistanceField(const viewer::DistanceField& field)
{
    distanceField = viewer::usableDistanceField(field);
}

viewer::DistanceField BitmapFontData::getDistanceField() const
{
    return distanceField;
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
    }
    else
        bounds = viewer::layoutTextUtf8(*this, text, style);
    bounds.width *= scale.x;
    bounds.height *= scale.y;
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
// The descriptor pass
// ---------------------------------------------------------------------------
void BitmapFontData::parseDescriptor(const char* descriptor)
{
    if (!descriptor)
        return;
    kernings.clear();
    characters.clear();

    // Runs of line feeds are skipped, so only the end of the text gives an empty line; a carriage
    // return before a line feed is a word delimiter and vanishes with the blanks.
    Tokenizer lines(descriptor, "\n");
    Tokenizer words;
    for (std::string line = lines.next(); !line.empty(); line = lines.next())
    {
        words.set(line, DEFAULT_DELIMITER);
        const std::string tag = words.next();
        if (tag == "info")
            continue;
        else if (tag == "common")
            parseCommon(words);
        else if (tag == "page")
            continue;
        else if (tag == "chars")
            parseCharacterCount(words);
        else if (tag == "char")
            parseCharacter(words);
        else if (tag == "kerning")
            parseKerning(words);
    }
    initUVs();
}

void BitmapFontData::parseCommon(Tokenizer& words)
{
    std::string field;
    short value = 0; // one value for the line: a word without one reuses the previous
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "lineHeight")
            lineHeight = value;
        else if (field == "base")
            base = value;
        else if (field == "scaleW")
        {
            scaleW = value;
            invScaleW = value != 0 ? 1.0f / value : std::numeric_limits<float>::infinity();
        }
        else if (field == "scaleH")
        {
            scaleH = value;
            invScaleH = value != 0 ? 1.0f / value : std::numeric_limits<float>::infinity();
        }
    }
}

void BitmapFontData::parseCharacterCount(Tokenizer& words)
{
    std::string field;
    short value = 0;
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "count")
            characterCount = value;
    }
}

void BitmapFontData::parseCharacter(Tokenizer& words)
{
    std::string field;
    short value = 0;
    short id = 0;
    BitmapCharacter* glyph = nullptr; // the entry for id, made when first needed
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "id")
        {
            id = value;
            glyph = &characters[id];
            *glyph = BitmapCharacter();
            continue;
        }
        short BitmapCharacter::*member = nullptr;
        if (field == "x")
            member = &BitmapCharacter::x;
        else if (field == "y")
            member = &BitmapCharacter::y;
        else if (field == "width")
            member = &BitmapCharacter::width;
        else if (field == "height")
            member = &BitmapCharacter::height;
        else if (field == "xoffset")
            member = &BitmapCharacter::xoffset;
        else if (field == "yoffset")
            member = &BitmapCharacter::yoffset;
        else if (field == "xadvance")
            member = &BitmapCharacter::xadvance;
        else if (field == "page")
            member = &BitmapCharacter::page;
        if (!member)
            continue;
        if (!glyph)
            glyph = &characters[id]; // fields before any "id" go to glyph 0
        glyph->*member = value;
    }
}

void BitmapFontData::parseKerning(Tokenizer& words)
{
    std::string field;
    short value = 0;
    short first = 0;
    short second = 0;
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "first")
            first = value;
        else if (field == "second")
            second = value;
        else if (field == "amount")
            kernings[std::make_pair(first, second)] = value;
    }
}

void BitmapFontData::getFieldAndValue(const std::string& word, std::string& field, short& value)
{
    // By hand rather than through a string stream per value, which would dominate the pass; the
    // result is the stream's in every case (see convertShort).
    const char* valueBegin = nullptr;
    const char* valueEnd = nullptr;
    splitField(word, field, valueBegin, valueEnd);
    convertShort(valueBegin, valueEnd, value);
}

void BitmapFontData::getFieldAndValue(const std::string& word, std::string& field,
                                      std::string& value)
{
    const char* valueBegin = nullptr;
    const char* valueEnd = nullptr;
    splitField(word, field, valueBegin, valueEnd);
    value.assign(valueBegin, valueEnd);
}

void BitmapFontData::trimQuotes(std::string& text)
{
    // An empty text has no two characters to drop and stays empty.
    if (text.size() < 2)
        text.clear();
    else
        text = text.substr(1, text.size() - 2);
}

void BitmapFontData::initUVs()
{
    for (auto& entry : characters)
    {
        BitmapCharacter& c = entry.second;
        // Sums in integers, then one conversion each.
        c.uLeft = static_cast<float>(c.x) * invScaleW;
        c.vTop = static_cast<float>(c.y) * invScaleH;
        c.uRight = static_cast<float>(c.x + c.width) * invScaleW;
        c.vBottom = static_cast<float>(c.y + c.height) * invScaleH;
    }
}

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------
bool BitmapFontData::initShader()
{
    if (progId != 0)
        return true;
    rememberContext();

    const ShaderBuild build = compileAndLinkProgram(vsSource, fsSource);
    progId = build.programId;

    glUseProgram(progId);
    uniformMatrixModelViewProjection = glGetUniformLocation(progId, "matrixModelViewProjection");
    uniformMaterialDiffuse = glGetUniformLocation(progId, "materialDiffuse");
    uniformMap0 = glGetUniformLocation(progId, "map0");
    glUseProgram(0);

    deleteShaders(build);
    return checkLinkStatus(progId);
}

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

unsigned int BitmapFontData::generateTexture(const unsigned char* pixels)
{
    return uploadPlane(pixels, scaleW, scaleH);
}

unsigned int BitmapFontData::uploadPage(const PreparedPage& page, int width, int height,
                                        bool mipmaps)
{
    rememberContext();
    const GLuint textureId =
        createClampedTexture(mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, GL_NEAREST);
    // One-channel pages sample as the font's own atlas does, their channel in alpha; grey and
    // alpha repeats its grey in red, green and blue.
    GLenum format = GL_RGBA;
    GLint internalFormat = GL_RGBA8;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    switch (page.layout)
    {
    case PageLayout::Grey:
    case PageLayout::Alpha:
        format = GL_RED;
        internalFormat = GL_R8;
        swizzle[0] = swizzle[1] = swizzle[2] = GL_ONE;
        swizzle[3] = GL_RED;
        break;
    case PageLayout::GreyAlpha:
        format = GL_RG;
        internalFormat = GL_RG8;
        swizzle[0] = swizzle[1] = swizzle[2] = GL_RED;
        swizzle[3] = GL_GREEN;
        break;
    case PageLayout::Rgb:
        format = GL_RGB;
        internalFormat = GL_RGB8;
        break;
    case PageLayout::Rgba:
        break;
    }
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    {
        // Rows of one to three bytes a texel are not aligned to the caller's alignment.
        ScopedUnpackAlignment tightRows(1);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
                     page.pixels());
    }
    if (mipmaps)
        glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return textureId;
}

bool BitmapFontData::initFieldProgram()
{
    if (!fieldProgram)
    {
        fieldProgram.reset(new (std::nothrow) viewer::FieldProgram);
        if (!fieldProgram)
            return false;                                    // tried again at the next draw
        buildFieldProgram(fieldVertexSource, *fieldProgram); // a failure is logged once
    }
    return fieldProgram->programId != 0;
}

bool BitmapFontData::initPageProgram()
{
    if (!pageProgram)
    {
        pageProgram.reset(new (std::nothrow) viewer::PageProgram);
        if (!pageProgram)
            return false;
        buildPageProgram(fieldVertexSource, *pageProgram);
    }
    return pageProgram->programId != 0;
}

unsigned int BitmapFontData::uploadPlane(const unsigned char* pixels, int width, int height)
{
    rememberContext();
    const GLuint textureId = createClampedTexture(GL_LINEAR, GL_NEAREST);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);

    {
        // The atlas is tightly packed, whatever its width: reading it under a larger unpack
        // alignment would skew every row and read past its end. The caller's alignment comes back.
        ScopedUnpackAlignment tightRows(1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    return textureId;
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

void BitmapFontData::deleteTextures()
{
    // 0 holds the place of a channel plane no glyph draws from.
    auto deleteAll = [](std::vector<unsigned int>& names)
    {
        for (GLuint textureId : names)
        {
            if (textureId != 0)
                glDeleteTextures(1, &textureId);
        }
        names.clear();
    };
    deleteAll(textureIds);
    deleteAll(channelTextureIds);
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
