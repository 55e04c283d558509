// BitmapFontData's loading from files and its UTF-8 entries; the rest of the class is in
// BitmapFontData.cpp.
#include "BitmapFontData.h"

#include <limits>
#include <map>
#include <new>
#include <string>
#include <utility>

#include <glad/gl.h>

#include <viewer/text/FontData.h>
#include <viewer/text/FontPages.h>
#include <viewer/text/GlyphLookup.h>
#include <viewer/text/Utf8.h>

namespace viewer
{

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

constexpr int NO_CHARACTER = -1; // before the first drawn character: no kerning pair

short clampToShort(int v)
{
    if (v > std::numeric_limits<short>::max())
        return std::numeric_limits<short>::max();
    if (v < std::numeric_limits<short>::min())
        return std::numeric_limits<short>::min();
    return static_cast<short>(v);
}

// Enough to drain what a caller's frame can leave behind; a lost context repeats forever.
constexpr int MAX_PENDING_ERRORS = 64;

// Samples a minified pixel takes along each axis at most: a quarter of the font's size is drawn
// from level 0 alone, smaller text from the mipmap level that fits.
constexpr int MINIFIED_SAMPLES = 4;

std::string hexOf(unsigned value)
{
    const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
    return out;
}

// Deletes its textures unless they were handed over (swapped out) first.
struct TextureList
{
    std::vector<unsigned int> ids;
    TextureList() = default;
    TextureList(const TextureList&) = delete;
    TextureList& operator=(const TextureList&) = delete;
    ~TextureList()
    {
        for (GLuint id : ids)
        {
            if (id != 0)
                glDeleteTextures(1, &id);
        }
    }
};

// A FontData made by hand may say anything: it is uploaded only when every page holds the
// texels its layout has at the atlas size, so that no upload reads past a page's bytes.
bool fontDataHoldsItsPages(const FontData& font, std::string& error)
{
    if (font.scaleW < 1 || font.scaleH < 1 || font.scaleW > MAX_SCALE || font.scaleH > MAX_SCALE)
    {
        error = "The font gives no usable atlas size (scaleW and scaleH from 1 to 32767).";
        return false;
    }
    if (font.pages.empty())
    {
        error = "The font has no pages.";
        return false;
    }
    const std::size_t texels =
        static_cast<std::size_t>(font.scaleW) * static_cast<std::size_t>(font.scaleH);
    for (std::size_t page = 0; page < font.pages.size(); ++page)
    {
        const FontPage& p = font.pages[page];
        const int texelBytes = bytesPerTexel(p.layout);
        if (p.width != font.scaleW || p.height != font.scaleH || !p.pixels() ||
            p.byteSize() != texels * static_cast<std::size_t>(texelBytes))
        {
            error = "Page " + std::to_string(page) + " does not hold the atlas's " +
                    std::to_string(font.scaleW) + " x " + std::to_string(font.scaleH) +
                    " texels of " + std::to_string(texelBytes) +
                    (texelBytes == 1 ? " byte" : " bytes") + ": it is " + std::to_string(p.width) +
                    " x " + std::to_string(p.height) + " in " + std::to_string(p.byteSize()) +
                    " bytes.";
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Loading from a file
// ---------------------------------------------------------------------------
bool BitmapFontData::loadFontFile(const char* path)
{
    return loadFontFile(path, viewer::FontLoadOptions());
}

bool BitmapFontData::loadFontFile(const char* path, const viewer::FontLoadOptions& options)
{
    if (!path)
    {
        errorMessage = "No file name was given.";
        return false;
    }
    if (!entryPointsReady())
        return false;
    // loadFontData's two steps, with the atlas checked against this OpenGL between them, before
    // a page is decoded. Everything that can fail happens before the font is touched.
    PreparedFont prepared;
    std::string error;
    if (!prepareFontFile(path, options, prepared, error))
    {
        errorMessage = error;
        return false;
    }
    if (!atlasFits(prepared.descriptor.scaleW, prepared.descriptor.scaleH))
        return false;
    viewer::FontData data;
    if (!loadFontPages(prepared, data, error))
    {
        errorMessage = error;
        return false;
    }
    return loadFont(std::move(data), options);
}

bool BitmapFontData::loadFont(const viewer::FontData& font)
{
    return adoptFontData(font, nullptr, viewer::FontLoadOptions());
}

bool BitmapFontData::loadFont(const viewer::FontData& font, const viewer::FontLoadOptions& options)
{
    return adoptFontData(font, nullptr, options);
}

bool BitmapFontData::loadFont(viewer::FontData&& font)
{
    return adoptFontData(font, &font, viewer::FontLoadOptions());
}

bool BitmapFontData::loadFont(viewer::FontData&& font, const viewer::FontLoadOptions& options)
{
    return adoptFontData(font, &font, options);
}

bool BitmapFontData::atlasFits(int width, int height)
{
    // A page this OpenGL cannot hold would upload as nothing and draw as nothing.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width <= largest && height <= largest)
        return true;
    errorMessage = "The atlas of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels is larger than this OpenGL's largest texture (" +
                   std::to_string(largest) + " pixels a side).";
    return false;
}

bool BitmapFontData::adoptFontData(const viewer::FontData& font, viewer::FontData* taking,
                                   const viewer::FontLoadOptions& options)
{
    if (!entryPointsReady())
        return false;
    std::string error;
    if (!fontDataHoldsItsPages(font, error))
    {
        errorMessage = error;
        return false;
    }
    if (!atlasFits(font.scaleW, font.scaleH))
        return false;
    // A field the font states wins over the caller's.
    const viewer::DistanceField field = font.distanceField.type != DistanceFieldType::None
                                            ? font.distanceField
                                            : viewer::usableDistanceField(options.distanceField);

    initShader(); // a failed build is logged; the load goes on
    initVBO();

    TextureList pages;
    std::vector<PageLayout> layouts;
    std::vector<ChannelDecode> decodes;
    std::map<int, BitmapCharacter> glyphs;
    std::map<std::pair<int, int>, short> pairs;
    std::map<std::pair<int, int>, float> pairFractions;
    try
    {
        // Copies first: a shortage of memory leaves the font as it was.
        if (!taking)
        {
            glyphs = font.characters;
            pairs = font.kernings;
            pairFractions = font.kerningFractions;
        }
    }
    catch (const std::bad_alloc&)
    {
        errorMessage = "Not enough memory for the font's tables.";
        return false;
    }
    // A field is sampled several times a pixel instead: mipmaps would only cost memory.
    const bool mipmaps = options.mipmaps && field.type == DistanceFieldType::None;
    if (!uploadPages(font, taking, mipmaps, pages.ids, layouts, decodes, error))
    {
        errorMessage = error;
        return false; // the lists delete what was made
    }
    if (taking)
    {
        glyphs.swap(taking->characters);
        pairs.swap(taking->kernings);
        pairFractions.swap(taking->kerningFractions);
    }

    deleteTextures();
    lineHeight = clampToShort(font.lineHeight);
    base = clampToShort(font.base);
    scaleW = static_cast<short>(font.scaleW); // 1 to 32767, checked
    scaleH = static_cast<short>(font.scaleH);
    invScaleW = 1.0f / static_cast<float>(scaleW);
    invScaleH = 1.0f / static_cast<float>(scaleH);
    characterCount = clampToShort(font.characterCount);
    characters.swap(glyphs);
    kernings.swap(pairs);
    distanceField = field;
    info = font.info;
    lineHeightFraction = font.lineHeightFraction;
    baseFraction = font.baseFraction;
    kerningFractions.swap(pairFractions);
    rebuildGlyphTable();
    // Pages the field calls multi-channel hold colours whose median is the glyph.
    pagesInColour = field.type == DistanceFieldType::Msdf || field.type == DistanceFieldType::Mtsdf;
    initUVs();
    textureIds.swap(pages.ids);
    pageLayouts.swap(layouts);
    pageDecodes.swap(decodes);
    minifiedSamples = options.mipmaps ? MINIFIED_SAMPLES : 1;
    errorMessage = "No error.";
    return true;
}

bool BitmapFontData::uploadPages(const viewer::FontData& font, viewer::FontData* releasing,
                                 bool mipmaps, std::vector<unsigned int>& pages,
                                 std::vector<PageLayout>& layouts,
                                 std::vector<ChannelDecode>& decodes, std::string& error)
{
    const std::size_t pageCount = font.pages.size();
    try
    {
        pages.reserve(pageCount);
        layouts.reserve(pageCount);
        decodes.reserve(pageCount * DECODES_PER_PAGE);
        // Errors the caller left pending would be taken for ours.
        for (int i = 0; i < MAX_PENDING_ERRORS && glGetError() != GL_NO_ERROR; ++i)
        {
        }
        for (std::size_t page = 0; page < pageCount; ++page)
        {
            const FontPage& pixels = font.pages[page];
            pages.push_back(
                uploadPage(pixels, mipmaps, releasing ? &releasing->pages[page] : nullptr));
            layouts.push_back(pixels.layout);
            decodes.insert(decodes.end(), pixels.decodes, pixels.decodes + DECODES_PER_PAGE);
            // A texture OpenGL could not store draws as nothing: the load fails instead.
            const GLenum status = glGetError();
            if (status != GL_NO_ERROR)
            {
                error = "OpenGL could not store page " + std::to_string(page) + " (" +
                        std::to_string(font.scaleW) + " x " + std::to_string(font.scaleH) + "): " +
                        (status == GL_OUT_OF_MEMORY ? std::string("out of memory")
                                                    : "error 0x" + hexOf(status)) +
                        ".";
                return false;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory for the font's " + std::to_string(pageCount) + " pages.";
        return false;
    }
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
    double pen = 0;
    double at = 0;
    int previous = NO_CHARACTER;
    const char* p = text;
    while (const BitmapCharacter* glyph = nextUtf8Glyph(p, previous, pen, at))
        drawGlyph(*glyph, at, true);
    endText();
    return scaledWidth(pen);
}

int BitmapFontData::getTextWidthUtf8(const char* text) const
{
    if (!text)
        return 0;
    double pen = 0;
    double at = 0;
    int previous = NO_CHARACTER;
    const char* p = text;
    while (nextUtf8Glyph(p, previous, pen, at))
    {
        // Each step moves the pen past its glyph; measuring draws nothing.
    }
    return scaledWidth(pen);
}

const BitmapCharacter* BitmapFontData::nextUtf8Glyph(const char*& p, int& previous, double& pen,
                                                     double& at) const
{
    const viewer::GlyphTable* table = glyphTable();
    while (*p != '\0')
    {
        int id = 0;
        long cp = decodeUtf8(p);
        const BitmapCharacter* glyph =
            table ? table->findUtf8(cp, id) : viewer::findUtf8Glyph(characters, cp, id);
        if (!glyph)
        {
            previous = NO_CHARACTER;
            continue;
        }
        if (previous != NO_CHARACTER)
        {
            // As the layout sums it: the amount and its fraction, then the pen.
            pen += table ? table->kerning(previous, id, true) : mapKerning(previous, id);
        }
        at = pen;
        pen += glyph->xadvance + static_cast<double>(glyph->xadvanceFraction);
        previous = id;
        return glyph;
    }
    return nullptr;
}

double BitmapFontData::mapKerning(int first, int second) const
{
    const auto found = kernings.find(std::make_pair(first, second));
    if (found == kernings.end())
        return 0;
    double amount = found->second;
    if (!kerningFractions.empty())
    {
        const auto fraction = kerningFractions.find(found->first);
        if (fraction != kerningFractions.end())
            amount += static_cast<double>(fraction->second);
    }
    return amount;
}

const BitmapCharacter* BitmapFontData::findUtf8Glyph(long cp, int& id) const
{
    const viewer::GlyphTable* table = glyphTable();
    return table ? table->findUtf8(cp, id) : viewer::findUtf8Glyph(characters, cp, id);
}

const viewer::GlyphTable* BitmapFontData::glyphTable() const
{
    return flatTables.matches(characters, kernings, &kerningFractions) ? &flatTables : nullptr;
}

void BitmapFontData::rebuildGlyphTable()
{
    flatTables.build(characters, kernings, &kerningFractions);
}

} // namespace viewer
