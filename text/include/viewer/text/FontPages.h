// FontPages: the file side of loading a font from disk, without OpenGL: reading a descriptor or
// page file whole, finding a page's file beside its descriptor, decoding it (BMP, PNG and TGA
// through the image library's decoders, Formats.h) and keeping it in the channels it holds.
//
// Conventions: only regular files are read (a FIFO or a device is refused before anything
// blocks on it), at most MAX_FONT_FILE_BYTES each. Page names are relative to the descriptor's
// folder, with '/' or '\' between components; an absolute name, a ".." component or a name
// whose real path (symbolic links resolved) lies outside the folder's real path is refused, and
// the page is then opened by that real path with no link followed on the way.
// decodePage's pictures are RGBA, rows from the top, no padding; a prepared page (FontPage)
// keeps only the channels it holds.
//
// Failure: every function returns bool and, on false, one sentence in `error`. Nothing throws
// or prints.
#ifndef VIEWER_TEXT_FONT_PAGES_H
#define VIEWER_TEXT_FONT_PAGES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <viewer/image/Picture.h>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/FontLoadOptions.h>
#include <viewer/text/PageChannels.h>

namespace viewer
{

constexpr std::size_t MAX_FONT_FILE_BYTES = std::size_t(256) << 20;
constexpr long long MAX_PAGE_PIXELS = 1LL << 26; // scaleW x scaleH, e.g. 8192 x 8192
constexpr long long MAX_FONT_PIXELS = 1LL << 28; // all pages together
constexpr int MAX_SCALE = 32767;                 // scaleW and scaleH fit the 16-bit members

// A decoded page in the decoder's own buffer, so that no copy of it is ever held beside it.
struct PagePicture
{
    int width = 0;
    int height = 0;
    bool hasAlpha = false; // false: every alpha byte is 255
    Image::Picture bmp;    // the page's pixels, whatever its format

    // width * height * 4 bytes, or null before a page is decoded.
    const unsigned char* rgba() const { return bmp.rgba(); }
};

bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes,
                     std::string& error);
// The same for a path resolvePagePath gave, which holds no link: a symbolic link found on the
// way when it is opened (swapped in since the check) is refused, not followed.
bool readPageFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

// The folder part of a descriptor path: "." for a bare file name.
std::string folderOf(const std::string& path);

// The path to open for page `name`, checked against `folder`.
bool resolvePagePath(const std::string& folder, const std::string& name, std::string& path,
                     std::string& error);

// Decodes a page file's bytes by their content (BMP, PNG or TGA); `width` x `height` is what the
// descriptor says, and a picture of another size is refused before decoding, from its header.
// Pixel data the file cannot hold (a TGA of its header alone) is refused before the page is
// allocated.
bool decodePage(const std::vector<unsigned char>& bytes, int width, int height,
                PagePicture& picture, std::string& error);

// The same for an 8-bit grey PNG without transparency (Image::isGreyPng), straight to one byte
// a texel.
bool decodeGreyPage(const std::vector<unsigned char>& bytes, int width, int height,
                    std::vector<unsigned char>& texels, std::string& error);

// The refusal of a page of w x h pixels where the descriptor says width x height.
std::string pageSizeMismatch(int w, int h, int width, int height);

// What loadFontFile needs before it touches OpenGL: the descriptor, checked, with glyph
// rectangles clipped to the atlas and the field the options give where it states none, and
// which decodes (PageChannels.h) the glyphs of each page use. The pages are prepared one at a
// time (preparePage), so that a loader that uploads each before the next holds one in memory.
struct PreparedFont
{
    FontDescriptor descriptor;
    std::string folder;                   // the descriptor's, where its pages are looked for
    std::vector<unsigned char> slotsUsed; // per page: bit s set where a glyph uses decode slot s
    // The file states a multi-channel distance field: its pages hold red, green and blue whose
    // median is the glyph.
    bool colourPages = false;
};

// One page in the fewest channels that hold it (PageChannels.h), and how each decode slot's
// glyphs are drawn from it: width x height texels of bytesPerTexel(layout) bytes, rows from the
// top, no padding. A grey page takes one byte a texel; an RGBA page keeps the decoder's own
// buffer, so that it is never copied. Movable, not copyable.
struct FontPage
{
    int width = 0;
    int height = 0;
    PageLayout layout = PageLayout::Grey;
    bool alphaCopiesGrey = false;
    std::vector<unsigned char> texels; // the texels of every layout but RGBA
    PagePicture picture;               // an RGBA page's pixels, kept as decoded
    ChannelDecode decodes[DECODES_PER_PAGE];

    // The texels, or null for a page with none (released, or never decoded).
    const unsigned char* pixels() const { return texels.empty() ? picture.rgba() : texels.data(); }
    // The bytes pixels() holds: width * height * bytesPerTexel(layout) for a decoded page.
    std::size_t byteSize() const { return texels.empty() ? picture.bmp.byteSize() : texels.size(); }
    // Gives the texels' memory back, keeping the page's size, layout and decodes.
    void releasePixels()
    {
        std::vector<unsigned char>().swap(texels);
        picture = PagePicture();
    }
};

// The channel index (0 red, 1 green, 2 blue, 3 alpha) a glyph's chnl names alone, or -1.
int singleChannelOf(int chnl);

// Where a page's single-channel plane (and its texture) stands among all pages' planes.
inline std::size_t channelPlaneIndex(int page, int channel)
{
    return static_cast<std::size_t>(page) * 4 + static_cast<std::size_t>(channel);
}

// Both fail with a sentence, never with an exception: a shortage of memory is reported as one
// ("Not enough memory for page 2 (8192 x 8192).").
// A page is refused when the roles leave a glyph on it with neither glyph nor outline.
bool prepareFontFile(const std::string& path, const FontLoadOptions& options, PreparedFont& font,
                     std::string& error);
bool prepareFontFile(const std::string& path, PreparedFont& font, std::string& error);
bool preparePage(const PreparedFont& font, std::size_t page, FontPage& prepared,
                 std::string& error);

} // namespace viewer

#endif // VIEWER_TEXT_FONT_PAGES_H
