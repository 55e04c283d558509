// Image::Picture, Image::decodeBmp and Image::encodeBmp: any Windows or OS/2
// bitmap decoded to red, green, blue, alpha bytes, from a file or from bytes in
// memory, and a picture written as any common kind of bitmap.
//
// Typical use:
//     Image::Picture picture;
//     std::string error;
//     if (Image::decodeBmp("page0.bmp", picture, &error))
//         upload(picture.width, picture.height, picture.rgba()); // GL_RGBA, 4 bytes a pixel
//     else
//         std::cout << "[ERROR] " << error << std::endl;
//
//     if (!Image::saveBmp("small.bmp", picture, {Image::BmpFormat::Rle8}, &error))
//         std::cout << "[ERROR] " << error << std::endl; // e.g. too many colours
//
// What it decodes: OS/2 1.x (12-byte), OS/2 2.x (16 to 64 bytes), 40-byte
// (with or without a mask block after it), 52-, 56-, 108- and 124-byte info
// headers; 1, 2, 4 and 8 bits through a colour table, 16, 24 and 32 bits;
// uncompressed, RLE8, RLE4 and bit fields (any contiguous masks of 1 to 32
// bits, an n-bit value v scaled to round(v * 255 / (2^n - 1))); bottom-up and
// top-down rows, RLE included.
//
// Header sizes from 16 to 64 bytes other than 40, 52 and 56 are OS/2 2.x:
// only their first 40 bytes are read, and compression 3 and 4 mean its
// Huffman and RLE24. Other sizes above 40 are read as the Windows layout, as
// far as they reach. bfSize is ignored; a bfOffBits that points into the
// headers or the colour table means the pixels follow the table; the last
// row may lack its padding.
//
// Beyond the core kinds:
// - 64 bits (BI_RGB): blue, green, red, alpha words of linear light in s2.13
//   fixed point (8192 is 1.0). rgba() gets each colour clamped to 0 to 1 and
//   encoded with the sRGB curve, alpha clamped and scaled (round(a * 255 /
//   8192)), straight, never premultiplied; with DecodeOptions::keep16Bit,
//   rgba16() keeps the stored words as well, reordered red first.
// - OS/2 RLE24 (compression 4, 24 bits, OS/2 2.x header): RLE8's escapes, with
//   a run's colour and an absolute stretch's pixels as 3 bytes blue first (a
//   stretch padded to 2 bytes). A run past the end of its row is refused;
//   stretches and deltas past it are clipped as in RLE8.
// - OS/2 Huffman 1D (compression 3, 1 bit, OS/2 2.x header): ITU-T T.4
//   modified Huffman runs, most significant bit first, each row starting
//   white (a 0 bit, colour-table entry 0) and runs taking turns; rows follow
//   each other without padding, and an EOL code (with fill bits before it)
//   may stand between rows. An invalid code, a run past its row or a stream
//   that ends before the last row is refused.
// - BI_JPEG and BI_PNG (compression 4 and 5, 40-byte or larger header): the
//   payload at bfOffBits, biSizeImage bytes long (the rest of the file when
//   0), decoded by decodePng or decodeJpeg (Formats.h); its size must be the
//   header's. Rows come as the payload holds them.
// - OS/2 bitmap arrays ("BA"): the image DecodeOptions::arrayIndex names,
//   the first by default; probeBmp counts them.
//
// Conventions:
// - rgba() holds width * height * 4 bytes, red, green, blue, alpha, rows from
//   the top of the picture down, no padding. hasAlpha false means every alpha
//   byte is 255.
// - decodeBmp decodes into the array the picture already holds when it is
//   large enough, so decoding one size over and over allocates once;
//   clear() gives the memory back.
// - A colour index past the file's colour table gives opaque black.
// - The colour table's fourth byte is never alpha. A 32-bit uncompressed file
//   with a 40-byte header is opaque whatever its fourth byte holds; an alpha
//   mask (from a 56-byte or larger header, or a 16-byte mask block) applies
//   at 16 and 32 bits, uncompressed files included.
// - Pixels an RLE stream does not reach (a delta jump, an early end of line or
//   of bitmap, a stream that stops short) are transparent black (0, 0, 0, 0),
//   and hasAlpha is then true.
// - Refused: zero, negative and too large sizes (more than MAX_PICTURE_PIXELS
//   pixels, checked before anything is allocated), an RLE stream too short to
//   fill a large part of its picture (see MIN_RLE_FILL), embedded JPEG or PNG,
//   non-contiguous masks, cut-off pixel data, OS/2 icons and pointers.
//
// Colour (DecodeOptions::colour = ColourHandling::Srgb): a V4 or V5 file whose
// colour space is calibrated RGB (endpoints and gamma), or that embeds or
// links an ICC profile, is converted to sRGB with Little CMS, with the
// rendering intent of a V5 header (perceptual otherwise). A linked profile is
// read only with allowLinkedProfile, and only from a regular file. A profile
// that is malformed, larger than MAX_PROFILE_SIZE, not RGB, or not allowed
// leaves the pixels as stored: decodeBmp still succeeds, and its message says
// why instead of "No error.". Files already in sRGB, or without a colour space,
// are left as they are. rgba16() always holds the stored words.
//
// Writing (encodeBmp, saveBmp): see BmpFormat for the kinds. Every kind but
// Rgba32 has a 40-byte header; rows are bottom-up unless topDown; colour
// tables hold exactly the picture's own colours, sorted (red, green, blue),
// and biClrUsed says how many.
//
// Icons and cursors (decodeIco, probeIco): the directory's BMP entries (an
// info header, the XOR image at twice its height, then its 1-bit AND mask)
// and PNG entries. A 32-bit entry uses its alpha unless every alpha byte is
// 0; any other entry takes alpha from the AND mask (a 1 bit is transparent).
// A directory of more than MAX_ICON_ENTRIES entries, or with entries that
// overlap each other or the directory, or that lie past the end, is refused.
//
// Headerless DIBs (decodeDib): the info header first, as the clipboard holds
// them (CF_DIB, CF_DIBV5); masks, colour table and pixels follow it in that
// order, as the header says.
//
// Failure: decodeBmp and encodeBmp return false, leave the picture (or the
// output bytes) empty and, when asked, set one sentence naming what was wrong
// ("No error." after success). Decoding from a file, every message names it:
// "Cannot open 'a.bmp': ...", "'a.bmp': Pixel data is shorter than the image
// needs.". Nothing here throws or prints.
#ifndef IMAGE_PICTURE_H
#define IMAGE_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Image
{

// The largest picture decodeBmp makes: 2^28 pixels, 1 GiB of RGBA.
const int64_t MAX_PICTURE_PIXELS = int64_t(1) << 28;

// An RLE stream of n bytes can write at most 255 pixels per 2 bytes. A picture
// of more pixels than that is refused, so that a few bytes cannot claim a
// gigabyte; pictures up to MIN_RLE_FILL pixels are always allowed, so that a
// small stream that ends early on purpose still decodes.
const int64_t MIN_RLE_FILL = int64_t(1) << 16;

// The largest ICC profile read, embedded or linked: real profiles, tables
// included, stay well below it.
const std::uint32_t MAX_PROFILE_SIZE = std::uint32_t(4) << 20;

// The most entries an icon directory may have: icon tools write a few dozen.
const int MAX_ICON_ENTRIES = 256;

enum class ColourHandling
{
    AsStored, // the file's values as they are
    Srgb,     // converted from the file's own colour space where it has one
};

struct DecodeOptions
{
    bool keep16Bit = false; // 64-bit files: keep the stored words too (rgba16)
    int arrayIndex = 0;     // OS/2 bitmap arrays: which image
    ColourHandling colour = ColourHandling::AsStored;
    bool allowLinkedProfile = false; // may a linked ICC profile's file be read
};

// The colour spaces a V4 or V5 header names (bV4CSType), and NO_COLOUR_SPACE for
// headers without the field.
const int NO_COLOUR_SPACE = -1;
const int LCS_CALIBRATED_RGB = 0;
const int LCS_SRGB = 0x73524742;                // 'sRGB'
const int LCS_WINDOWS_COLOR_SPACE = 0x57696E20; // 'Win '
const int PROFILE_LINKED = 0x4C494E4B;          // 'LINK'
const int PROFILE_EMBEDDED = 0x4D424544;        // 'MBED'

class Picture
{
public:
    // Set by decodeBmp; treat them as read-only.
    int width = 0;
    int height = 0;
    bool hasAlpha = false;

    // Movable, not copyable: a copy of a large picture is rarely meant, and
    // one that could not be allocated would have no way to say so.
    Picture() = default;
    Picture(Picture&& rhs) noexcept;
    Picture& operator=(Picture&& rhs) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    // width * height * 4 bytes, or null when empty.
    const unsigned char* rgba() const { return pixels; }
    unsigned char* rgba() { return pixels; }

    // width * height * 4 words (red, green, blue, alpha, top row first, as stored), or null
    // unless a 64-bit file was decoded with DecodeOptions::keep16Bit.
    const std::uint16_t* rgba16() const { return wide.get(); }
    std::uint16_t* rgba16() { return wide.get(); }
    std::size_t byteSize() const { return bytes; }
    bool empty() const { return pixels == nullptr; }

    // Back to empty: 0 x 0, no pixels, hasAlpha false; the memory is released.
    void clear();

    // Gives the picture room for rgba16(), left unset; false when memory is short. For the
    // decoder, after allocate.
    bool allocate16();

    // Makes the picture width x height with pixels left unset, for a decoder
    // that writes every byte, and hasAlpha false; false (and empty) when
    // memory is short or the size is not positive or exceeds
    // MAX_PICTURE_PIXELS. The array held is kept when it is large enough, so
    // decoding pictures of one size over and over allocates (and faults in
    // fresh pages) once.
    bool allocate(int width, int height);

private:
    unsigned char* pixels = nullptr;
    std::size_t bytes = 0;
    std::size_t capacity = 0; // of the array held
    std::unique_ptr<std::uint16_t[]> wide;
};

bool decodeBmp(const char* fileName, Picture& picture, std::string* error = nullptr,
               const DecodeOptions& options = DecodeOptions());
bool decodeBmp(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr, const DecodeOptions& options = DecodeOptions());

// The size a bitmap held in memory declares, read from its headers alone: true when decodeBmp
// would get as far as its pixels, so a caller can refuse a picture of the wrong size before
// paying for it. width and height are left alone on failure. An array's first image.
bool probeBmp(const unsigned char* bytes, std::size_t size, int& width, int& height,
              std::string* error = nullptr);

struct BmpInfo
{
    int width = 0;
    int height = 0;
    int imageCount = 0;                // 1, or the images of an OS/2 bitmap array
    int colourSpace = NO_COLOUR_SPACE; // bV4CSType (LCS_SRGB, PROFILE_EMBEDDED, ...)
    std::uint32_t profileSize = 0;     // of an embedded or linked profile, as the header says
};

// The same probe, with what else the headers say (of an array's first image). info is left
// alone on failure.
bool probeBmp(const unsigned char* bytes, std::size_t size, BmpInfo& info,
              std::string* error = nullptr);

// One image of an icon or cursor file, as its own header says.
struct IcoEntry
{
    int width = 0;
    int height = 0;
    int bitDepth = 0; // bits a pixel: the BMP's, or a PNG's channels times bits
    bool isPng = false;
};

// The directory of a .ico or .cur file held in memory, in file order.
bool probeIco(const unsigned char* bytes, std::size_t size, std::vector<IcoEntry>& entries,
              std::string* error = nullptr);

// One image of an icon or cursor: `index` in the directory, or -1 for the largest, and of
// those the deepest (the first of equals).
bool decodeIco(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr, int index = -1);

// A bitmap without its 14-byte file header, as the clipboard holds it.
bool decodeDib(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);

enum class BmpFormat
{
    Auto,   // Rgba32 when some alpha byte is below 255, else Rgb24
    Rgb24,  // alpha dropped
    Rgba32, // 124-byte header, BI_BITFIELDS, masks 0xFF0000, 0xFF00, 0xFF, 0xFF000000
    Rgb565, // BI_BITFIELDS, each channel rounded to the nearest level; alpha dropped
    Rgb555, // BI_RGB, the same rounding
    // Palettes and RLE: refused when the picture has more colours than the
    // depth holds, or any alpha below 255 (no quantising, no dithering).
    Palette8,
    Palette4,
    Palette1,
    // Refused top-down, as most readers refuse such files.
    Rle8,
    Rle4,
};

// RLE rows use runs where they pay and absolute stretches elsewhere, and end
// with end-of-line (the last with end-of-bitmap). A row never takes more than
// rleRowBound(width) bytes beyond the same row in the Palette8 (Rle8) or
// Palette4 (Rle4) file, whose headers and table are the same: a row that
// would is coded all-absolute, which costs at most 2 bytes a 252-pixel piece,
// 4 for the last piece (its padding; RLE4 stretches are kept even, since
// Pillow misreads odd ones) and 2 for the end of line.
inline std::size_t rleRowBound(int width)
{
    return 6 + 2 * (std::size_t(width) / 252);
}

struct BmpEncoding
{
    BmpFormat format = BmpFormat::Auto;
    bool topDown = false; // a negative height; RLE formats refuse it
};

// The whole file in `out` (replaced; empty on failure).
bool encodeBmp(const Picture& picture, const BmpEncoding& encoding, std::vector<unsigned char>& out,
               std::string* error = nullptr);

// The same file written as Bmp::save writes: to a temporary beside fileName,
// renamed over it only when complete, so a failure leaves an existing file as
// it was. An existing file whose folder takes no temporary (not writable) is
// refused, never written over in place; only a deleted file still open,
// reached as /proc/self/fd/N, has no folder and is written in place. A
// temporary left by a save that was killed is removed by the next save of the
// same file. A failure of the system names the file and the system's reason.
bool saveBmp(const char* fileName, const Picture& picture, const BmpEncoding& encoding,
             std::string* error = nullptr);

} // namespace Image

#endif
