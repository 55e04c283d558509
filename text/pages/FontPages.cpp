// The page half of loading a font (FontPages.h): the descriptor read and checked, each page
// decoded and kept in the channels it holds. Files are read and found by PageFiles.cpp.
#include "FontPages.h"

#include <cstring>
#include <new>
#include <utility>

#include <viewer/image/Formats.h>
#include <viewer/image/Picture.h>
#include <viewer/text/PageChannels.h>

#include "PageNames.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

// Checks a font descriptor and turns its pages into texels with the decodes that glyphs are drawn
// with. prepareFontFile must run first: it parses and checks the descriptor, clips the glyph
// rectangles and notes in slotsUsed which channels the glyphs of each page name. preparePage then
// takes one page through decoding, classification, decode selection and packing, reading those
// notes to tell which missing decode is an error. Failures come back as false with a sentence in
// error, and both steps turn a failed allocation into such a sentence.
bool isBmp(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

// The size is passed in because a magic may hold zero bytes, as 00 01 00 00 does, where strlen
// would stop early. It is compared with the file's size first, so memcmp stays inside a short
// file.
bool startsWith(const std::vector<unsigned char>& bytes, const char* magic, std::size_t size)
{
    return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

// What a file that is no descriptor looks like, told by its first bytes; null when it may be
// one. A page or a face given in place of the descriptor is the usual mistake.
const char* lookalikeOf(const std::vector<unsigned char>& bytes)
{
    // Must come before isBmp, which looks at "BM" alone and would take "BMF" for an image.
    if (startsWith(bytes, "BMF", 3))
        return nullptr; // the binary descriptor
    if (isBmp(bytes))
        return "a BMP image";
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8))
        return "a PNG image";
    if (startsWith(bytes, "\xFF\xD8\xFF", 3))
        return "a JPEG image";
    if (startsWith(bytes, "GIF8", 4))
        return "a GIF image";
    if (startsWith(bytes, "\x00\x01\x00\x00", 4) || startsWith(bytes, "OTTO", 4) ||
        startsWith(bytes, "true", 4) || startsWith(bytes, "ttcf", 4))
        return "a TrueType or OpenType face";
    if (startsWith(bytes, "wOFF", 4) || startsWith(bytes, "wOF2", 4))
        return "a WOFF face";
    if (startsWith(bytes, "\x1F\x8B", 2))
        return "a gzip archive";
    if (startsWith(bytes, "PK\x03\x04", 4))
        return "a zip archive";
    if (startsWith(bytes, "%PDF", 4))
        return "a PDF document";
    return nullptr;
}

// Whether the picture's header says the page's size; the sentence why not.
bool hasSizeOfPage(const std::vector<unsigned char>& bytes, int width, int height,
                   std::string& error)
{
    std::string reason;
    int declaredWidth = 0, declaredHeight = 0;
    // Reads the declared size without decoding, so both decoders below can refuse a page before
    // its texels are made.
    if (!Image::probePicture(bytes.data(), bytes.size(), declaredWidth, declaredHeight, &reason))
    {
        error = reason;
        return false;
    }
    if (declaredWidth != width || declaredHeight != height)
    {
        error = pageSizeMismatch(declaredWidth, declaredHeight, width, height);
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
std::string pageSizeMismatch(int w, int h, int width, int height)
{
    return "The page is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, not " +
           std::to_string(width) + " x " + std::to_string(height) + " as the descriptor says.";
}

bool decodePage(const std::vector<unsigned char>& bytes, int width, int height,
                PagePicture& picture, std::string& error)
{
    picture = PagePicture();
    // Other formats the image library may recognise are refused here too, before their size is
    // looked at.
    const Image::PictureFormat format = Image::recognisePicture(bytes.data(), bytes.size());
    if (format != Image::PictureFormat::Bmp && format != Image::PictureFormat::Png &&
        format != Image::PictureFormat::Tga)
    {
        error = "The page is neither a BMP, a PNG nor a TGA picture.";
        return false;
    }
    // The header alone tells the size: a page of the wrong size costs no decoding.
    std::string reason;
    if (!hasSizeOfPage(bytes, width, height, error))
        return false;
    // The codec refuses pixels the file cannot hold (a TGA header alone, a cut-off PNG) before
    // it allocates the page.
    if (!Image::decodePicture(bytes.data(), bytes.size(), picture.bmp, &reason))
    {
        error = reason;
        return false;
    }
    // The descriptor's size can be stored as the picture's, since hasSizeOfPage has found the two
    // equal.
    picture.width = width;
    picture.height = height;
    picture.hasAlpha = picture.bmp.hasAlpha;
    return true;
}

// Expects a PNG that isGreyPng has accepted; preparePage chooses between this and decodePage. The
// texels come out at one byte each, so they need no classifying or packing afterwards.
bool decodeGreyPage(const std::vector<unsigned char>& bytes, int width, int height,
                    std::vector<unsigned char>& texels, std::string& error)
{
    if (!hasSizeOfPage(bytes, width, height, error))
        return false;
    std::string reason;
    int decodedWidth = 0, decodedHeight = 0;
    if (!Image::decodePngGrey(bytes.data(), bytes.size(), texels, decodedWidth, decodedHeight,
                              &reason))
    {
        error = reason;
        return false;
    }
    return true;
}

// Turns a glyph's chnl bit into a channel index in red, green, blue, alpha order: 4 gives 0, 2
// gives 1, 1 gives 2 and 8 gives 3. Zero or several bits together, such as 15, name no single
// channel and give -1.
int singleChannelOf(int chnl)
{
    switch (chnl)
    {
    case 4:
        return 0;
    case 2:
        return 1;
    case 1:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

namespace
{

// Stops at the first rule broken. Later steps lean on these checks: clipToAtlas needs the atlas
// size within a short, and prepareFontFile indexes slotsUsed by glyph page without testing it
// again.
bool checkDescriptor(const FontDescriptor& font, std::string& error)
{
    if (font.characters.empty())
    {
        error = "The descriptor holds no glyphs.";
        return false;
    }
    if (!font.hasCommon || font.scaleW < 1 || font.scaleH < 1 || font.scaleW > MAX_SCALE ||
        font.scaleH > MAX_SCALE)
    {
        error = "The descriptor gives no usable atlas size (scaleW and scaleH from 1 to 32767).";
        return false;
    }
    if (static_cast<long long>(font.scaleW) * font.scaleH > MAX_PAGE_PIXELS)
    {
        error = "The atlas of " + std::to_string(font.scaleW) + " x " +
                std::to_string(font.scaleH) + " pixels is larger than " +
                std::to_string(MAX_PAGE_PIXELS) + " pixels.";
        return false;
    }
    if (font.namesTooManyPages)
    {
        error = "The descriptor names more pages than are allowed (page ids 0 to " +
                std::to_string(MAX_FONT_PAGES - 1) + ").";
        return false;
    }
    if (font.pageFiles.empty())
    {
        error = "The descriptor names no page.";
        return false;
    }
    for (std::size_t page = 0; page < font.pageFiles.size(); ++page)
    {
        if (font.pageFiles[page].empty())
        {
            error = "Page " + std::to_string(page) + " has no file name.";
            return false;
        }
    }
    // Pages that each pass the limit above can still be too much together. The product is formed
    // in long long because it can pass a 32-bit int: 32 pages of 8192 x 8192 are 2147483648
    // pixels.
    if (static_cast<long long>(font.scaleW) * font.scaleH *
            static_cast<long long>(font.pageFiles.size()) >
        MAX_FONT_PIXELS)
    {
        error = "The font's pages hold more than " + std::to_string(MAX_FONT_PIXELS) + " pixels.";
        return false;
    }
    for (const auto& [id, glyph] : font.characters)
    {
        // The sign is tested before the cast, as a negative page would turn into a huge unsigned
        // number and the message would rest on that alone.
        if (glyph.page < 0 || static_cast<std::size_t>(glyph.page) >= font.pageFiles.size())
        {
            error = "Glyph " + std::to_string(id) + " lies on page " + std::to_string(glyph.page) +
                    ", which the descriptor does not name.";
            return false;
        }
    }
    return true;
}

// Keeps every glyph's rectangle inside the atlas, so nothing samples outside its page.
void clipToAtlas(FontDescriptor& font)
{
    // The start is clamped to 0..limit first, and the extent then to what is left behind it. With
    // a limit of 256, start 250 and extent 10 become 250 and 6, while start 300 becomes 256 with
    // extent 0. The casts back to short lose nothing, since checkDescriptor keeps the limit at
    // 32767 or less.
    auto clip = [](short& start, short& extent, int limit)
    {
        const int s = start < 0 ? 0 : start > limit ? limit : start;
        const int e = extent < 0 ? 0 : extent > limit - s ? limit - s : extent;
        start = static_cast<short>(s);
        extent = static_cast<short>(e);
    };
    for (auto& entry : font.characters)
    {
        clip(entry.second.x, entry.second.width, font.scaleW);
        clip(entry.second.y, entry.second.height, font.scaleH);
    }
}

std::string outOfMemoryForPage(std::size_t page, const FontDescriptor& descriptor)
{
    return "Not enough memory for page " + std::to_string(page) + " (" +
           std::to_string(descriptor.scaleW) + " x " + std::to_string(descriptor.scaleH) + ").";
}

} // namespace

bool prepareFontFile(const std::string& path, const FontLoadOptions& options, PreparedFont& font,
                     std::string& error)
{
    try
    {
        font = PreparedFont();
        std::vector<unsigned char> bytes;
        if (!readRegularFile(path, bytes, error))
            return false;
        // Asked before parsing, so that a picture or face given by mistake is named as such
        // instead of failing with a parser's message.
        if (const char* lookalike = lookalikeOf(bytes))
        {
            error = quoted(path) + " is not a font descriptor: it starts like " + lookalike + ".";
            return false;
        }
        FontDescriptor& descriptor = font.descriptor;
        if (!parseFontDescriptor(bytes.data(), bytes.size(), descriptor, error) ||
            !checkDescriptor(descriptor, error))
            return false;
        // Only after checkDescriptor, which has bounded the atlas size that the clipping uses as
        // its limit.
        clipToAtlas(descriptor);
        font.folder = folderOf(path);
        // A field the file states wins over the caller's.
        if (descriptor.distanceField.type == DistanceFieldType::None)
            descriptor.distanceField = usableDistanceField(options.distanceField);
        // Read after the caller's field may have been filled in, so that colourPages follows the
        // field in force.
        const DistanceFieldType type = descriptor.distanceField.type;
        font.colourPages = type == DistanceFieldType::Msdf || type == DistanceFieldType::Mtsdf;
        // One bit mask for each page, with bit 0 for glyphs that name no single channel and bits 1
        // to 4 for red, green, blue and alpha. A glyph with chnl 4 has channel 0 and sets 0x02;
        // chnl 8 sets 0x10; chnl 15 gives -1 and sets 0x01.
        font.slotsUsed.assign(descriptor.pageFiles.size(), 0);
        for (const auto& entry : descriptor.characters)
        {
            const int channel = singleChannelOf(entry.second.chnl);
            font.slotsUsed[static_cast<std::size_t>(entry.second.page)] |=
                static_cast<unsigned char>(1u << (channel + 1));
        }
    }
    catch (const std::bad_alloc&)
    {
        // Drops what was filled in before memory ran out. A failed read or check returns without
        // this, so after false the contents of font mean nothing.
        font = PreparedFont();
        error = "Not enough memory for the descriptor.";
        return false;
    }
    error = "No error.";
    return true;
}

bool prepareFontFile(const std::string& path, PreparedFont& font, std::string& error)
{
    return prepareFontFile(path, FontLoadOptions(), font, error);
}

// Needs a font that prepareFontFile has accepted and a page below the number of pageFiles, which
// is indexed unchecked. The font is only read, so pages do not depend on the order they are
// prepared in.
bool preparePage(const PreparedFont& font, std::size_t page, FontPage& prepared, std::string& error)
{
    // Bound outside the try, so that the handler at the end can still name the atlas size.
    const FontDescriptor& descriptor = font.descriptor;
    try
    {
        prepared = FontPage();
        const std::string& name = descriptor.pageFiles[page];
        PagePicture picture;
        std::string pagePath;
        std::string reason;
        bool decoded = false;
        bool grey = false;
        {
            // The file's bytes go as soon as the page is decoded.
            std::vector<unsigned char> bytes;
            decoded = resolvePagePath(font.folder, name, pagePath, reason) &&
                      readPageFile(pagePath, bytes, reason);
            // A grey PNG (as generators write their pages) is decoded straight to its one
            // byte a texel: no RGBA picture four times its size is ever made of it.
            grey = decoded && Image::isGreyPng(bytes.data(), bytes.size());
            if (decoded)
                decoded =
                    grey ? decodeGreyPage(bytes, descriptor.scaleW, descriptor.scaleH,
                                          prepared.texels, reason)
                         : decodePage(bytes, descriptor.scaleW, descriptor.scaleH, picture, reason);
        }
        if (!decoded)
        {
            // Compared with the exact wording of the reason: a different text for the same failure
            // would take the general branch and lose the page's dimensions.
            error = reason == "Failed to allocate memory."
                        ? outOfMemoryForPage(page, descriptor)
                        : "Page " + std::to_string(page) + " (" + shownName(name) + "): " + reason;
            return false;
        }
        const std::size_t pixels = static_cast<std::size_t>(descriptor.scaleW) *
                                   static_cast<std::size_t>(descriptor.scaleH);
        prepared.width = descriptor.scaleW;
        prepared.height = descriptor.scaleH;
        // A grey page skips classifying, as no RGBA picture of it exists. For the others this must
        // precede the move of the picture further down.
        prepared.layout = grey ? PageLayout::Grey
                               : classifyPage(picture.rgba(), pixels, prepared.alphaCopiesGrey);
        // A page without a mask counts as using slot 0 alone.
        const unsigned used = page < font.slotsUsed.size() ? font.slotsUsed[page] : 1u;
        for (int slot = 0; slot < DECODES_PER_PAGE; ++slot)
        {
            // A glyph naming alpha on a page without it is drawn by the page's roles.
            const bool needed = (used & (1u << slot)) != 0 ||
                                (slot == 0 && (used & 0x10u) != 0 && !hasAlpha(prepared.layout));
            // The call stands before the test of needed so that it runs for each slot and fills
            // its decode; swapping the two would leave the unneeded slots unset. A refusal matters
            // only where a glyph uses the slot. On an RGB page with mask 0x10, that is slot 0, the
            // one decodeSlotOf gives chnl 8 there.
            if (!channelDecodeOf(descriptor, prepared.layout, prepared.alphaCopiesGrey, slot,
                                 prepared.decodes[slot], reason) &&
                needed)
            {
                error = "Page " + std::to_string(page) + " (" + shownName(name) + "): " + reason;
                return false;
            }
        }
        // An RGBA page has no channel to drop, so its picture is moved rather than copied. A grey
        // page already has its texels from decodeGreyPage.
        if (prepared.layout == PageLayout::Rgba)
            prepared.picture = std::move(picture);
        else if (!grey)
            packPage(picture.rgba(), pixels, prepared.layout, prepared.texels);
    }
    catch (const std::bad_alloc&)
    {
        // Gives back a half-filled page before the message is built.
        prepared = FontPage();
        error = outOfMemoryForPage(page, descriptor);
        return false;
    }
    error = "No error.";
    return true;
}

} // namespace viewer
