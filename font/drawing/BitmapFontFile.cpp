// BitmapFontData's loading from files and its UTF-8 entries; the rest of the class is in
// BitmapFontData.cpp.
#include "BitmapFontData.h"

#include <limits>
#include <new>
#include <string>

#include <glad/gl.h>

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
    // Everything that can fail happens before the font is touched.
    PreparedFont prepared;
    std::string error;
    if (!prepareFontFile(path, options, prepared, error))
    {
        errorMessage = error;
        return false;
    }
    const FontDescriptor& descriptor = prepared.descriptor;
    // A page this OpenGL cannot hold would upload as nothing and draw as nothing.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (descriptor.scaleW > largest || descriptor.scaleH > largest)
    {
        errorMessage = "The atlas of " + std::to_string(descriptor.scaleW) + " x " +
                       std::to_string(descriptor.scaleH) +
                       " pixels is larger than this OpenGL's largest texture (" +
                       std::to_string(largest) + " pixels a side).";
        return false;
    }

    initShader(); // a failed build is logged; the load goes on
    initVBO();

    TextureList pages;
    std::vector<PageLayout> layouts;
    std::vector<ChannelDecode> decodes;
    // A field is sampled several times a pixel instead: mipmaps would only cost memory.
    const bool mipmaps =
        options.mipmaps && descriptor.distanceField.type == DistanceFieldType::None;
    if (!uploadPages(prepared, mipmaps, pages.ids, layouts, decodes, error))
    {
        errorMessage = error;
        return false; // the lists delete what was made
    }

    deleteTextures();
    lineHeight = clampToShort(descriptor.lineHeight);
    base = clampToShort(descriptor.base);
    scaleW = static_cast<short>(descriptor.scaleW); // 1 to 32767, checked
    scaleH = static_cast<short>(descriptor.scaleH);
    invScaleW = 1.0f / static_cast<float>(scaleW);
    invScaleH = 1.0f / static_cast<float>(scaleH);
    characterCount = clampToShort(descriptor.characterCount);
    characters.swap(prepared.descriptor.characters);
    kernings.swap(prepared.descriptor.kernings);
    distanceField = descriptor.distanceField;
    info = descriptor.info;
    lineHeightFraction = descriptor.lineHeightFraction;
    baseFraction = descriptor.baseFraction;
    kerningFractions.swap(prepared.descriptor.kerningFractions);
    rebuildGlyphTable();
    pagesInColour = prepared.colourPages;
    initUVs();
    textureIds.swap(pages.ids);
    pageLayouts.swap(layouts);
    pageDecodes.swap(decodes);
    minifiedSamples = options.mipmaps ? MINIFIED_SAMPLES : 1;
    errorMessage = "No error.";
    return true;
}

bool BitmapFontData::uploadPages(const PreparedFont& prepared, bool mipmaps,
                                 std::vector<unsigned int>& pages, std::vector<PageLayout>& layouts,
                                 std::vector<ChannelDecode>& decodes, std::string& error)
{
    const FontDescriptor& descriptor = prepared.descriptor;
    const std::size_t pageCount = descriptor.pageFiles.size();
    try
    {
        pages.reserve(pageCount);
        layouts.reserve(pageCount);
        decodes.reserve(pageCount * DECODES_PER_PAGE);
        // Errors the caller left pending would be taken for ours.
        for (int i = 0; i < MAX_PENDING_ERRORS && glGetError() != GL_NO_ERROR; ++i)
        {
        }
        // One page at a time: decoded, uploaded, and its pixels gone before the next.
        for (std::size_t page = 0; page < pageCount; ++page)
        {
            PreparedPage pixels;
            if (!preparePage(prepared, page, pixels, error))
                return false;
            pages.push_back(uploadPage(pixels, descriptor.scaleW, descriptor.scaleH, mipmaps));
            layouts.push_back(pixels.layout);
            decodes.insert(decodes.end(), pixels.decodes, pixels.decodes + DECODES_PER_PAGE);
            // A texture OpenGL could not store draws as nothing: the load fails instead.
            const GLenum status = glGetError();
            if (status != GL_NO_ERROR)
            {
                error = "OpenGL could not store page " + std::to_string(page) + " (" +
                        std::to_string(descriptor.scaleW) + " x " +
                        std::to_string(descriptor.scaleH) + "): " +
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
    return glyphs.matches(characters, kernings, &kerningFractions) ? &glyphs : nullptr;
}

void BitmapFontData::rebuildGlyphTable()
{
    glyphs.build(characters, kernings, &kerningFractions);
}

} // namespace viewer
