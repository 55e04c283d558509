// BitmapFontData's loading from files and its UTF-8 entries; the rest of the class is in
// BitmapFontData.cpp.
#include "BitmapFontData.h"

#include <limits>
#include <string>

#include <glad/gl.h>

#include "FontPages.h"
#include "Utf8.h"

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

constexpr int REPLACEMENT_CHARACTER = 0xFFFD;
constexpr int NO_CHARACTER = -1; // before the first drawn character: no kerning pair

short clampToShort(int v)
{
    if (v > std::numeric_limits<short>::max())
        return std::numeric_limits<short>::max();
    if (v < std::numeric_limits<short>::min())
        return std::numeric_limits<short>::min();
    return static_cast<short>(v);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading from a file
// ---------------------------------------------------------------------------
bool BitmapFontData::loadFontFile(const char* path)
{
    if (!path)
    {
        errorMessage = "No file name was given.";
        return false;
    }
    // Everything that can fail happens before the font is touched.
    PreparedFont prepared;
    std::string error;
    if (!prepareFontFile(path, prepared, error))
    {
        errorMessage = error;
        return false;
    }
    // A page this OpenGL cannot hold would upload as nothing and draw as nothing.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (prepared.descriptor.scaleW > largest || prepared.descriptor.scaleH > largest)
    {
        errorMessage = "The atlas of " + std::to_string(prepared.descriptor.scaleW) + " x " +
                       std::to_string(prepared.descriptor.scaleH) +
                       " pixels is larger than this OpenGL's largest texture (" +
                       std::to_string(largest) + " pixels a side).";
        return false;
    }

    initShader(); // a failed build is logged; the load goes on
    initVBO();
    deleteTextures();

    FontDescriptor& descriptor = prepared.descriptor;
    lineHeight = clampToShort(descriptor.lineHeight);
    base = clampToShort(descriptor.base);
    scaleW = static_cast<short>(descriptor.scaleW); // 1 to 32767, checked
    scaleH = static_cast<short>(descriptor.scaleH);
    invScaleW = 1.0f / static_cast<float>(scaleW);
    invScaleH = 1.0f / static_cast<float>(scaleH);
    characterCount = clampToShort(descriptor.characterCount);
    characters.swap(descriptor.characters);
    kernings.swap(descriptor.kernings);
    distanceField = descriptor.distanceField;
    initUVs();

    for (const std::vector<unsigned char>& plane : prepared.coverage)
        textureIds.push_back(generateTexture(plane.data()));
    // No planes (an unpacked font) leave no channel textures.
    channelTextureIds.assign(prepared.channelPlanes.size(), 0);
    for (std::size_t i = 0; i < prepared.channelPlanes.size(); ++i)
    {
        if (!prepared.channelPlanes[i].empty())
            channelTextureIds[i] = generateTexture(prepared.channelPlanes[i].data());
    }
    errorMessage = "No error.";
    return true;
}

const std::string& BitmapFontData::getErrorMessage() const
{
    return errorMessage;
}

// ---------------------------------------------------------------------------
// UTF-8 text
// ---------------------------------------------------------------------------
int BitmapFontData::drawTextUtf8(float x, float y, const char* text)
{
    if (!text || textureIds.empty())
        return 0;
    if (!hasWindowArea)
        return getTextWidthUtf8(text);

    beginText(x, y);
    long long pen = 0;
    long long at = 0;
    int previous = NO_CHARACTER;
    const char* p = text;
    while (const BitmapCharacter* glyph = nextUtf8Glyph(p, previous, pen, at))
        drawGlyph(*glyph, at);
    endText();
    return scaledWidth(pen);
}

int BitmapFontData::getTextWidthUtf8(const char* text) const
{
    if (!text)
        return 0;
    long long pen = 0;
    long long at = 0;
    int previous = NO_CHARACTER;
    const char* p = text;
    while (nextUtf8Glyph(p, previous, pen, at))
    {
        // Each step moves the pen past its glyph; measuring draws nothing.
    }
    return scaledWidth(pen);
}

const BitmapCharacter* BitmapFontData::nextUtf8Glyph(const char*& p, int& previous, long long& pen,
                                                     long long& at) const
{
    while (*p != '\0')
    {
        int id = 0;
        const BitmapCharacter* glyph = findUtf8Glyph(decodeUtf8(p), id);
        if (!glyph)
        {
            previous = NO_CHARACTER;
            continue;
        }
        if (previous != NO_CHARACTER)
        {
            const auto found = kernings.find(std::make_pair(previous, id));
            if (found != kernings.end())
                pen += found->second;
        }
        at = pen;
        pen += glyph->xadvance;
        previous = id;
        return glyph;
    }
    return nullptr;
}

const BitmapCharacter* BitmapFontData::findUtf8Glyph(long cp, int& id) const
{
    // Ill-formed text shows as U+FFFD where the font has it; anything missing as glyph 0.
    if (cp == UTF8_INVALID)
        cp = REPLACEMENT_CHARACTER;
    auto found = characters.find(static_cast<int>(cp));
    if (found == characters.end())
        found = characters.find(0);
    if (found == characters.end())
        return nullptr;
    id = found->first;
    return &found->second;
}
