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
//   RLE24, OS/2 Huffman, 64 bits, non-contiguous masks, cut-off pixel data.
//
// Writing (encodeBmp, saveBmp): see BmpFormat for the kinds. Every kind but
// Rgba32 has a 40-byte header; rows are bottom-up unless topDown; colour
// tables hold exactly the picture's own colours, sorted (red, green, blue),
// and biClrUsed says how many.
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
    std::size_t byteSize() const { return bytes; }
    bool empty() const { return pixels == nullptr; }

    // Back to empty: 0 x 0, no pixels, hasAlpha false; the memory is released.
    void clear();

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
};

bool decodeBmp(const char* fileName, Picture& picture, std::string* error = nullptr);
bool decodeBmp(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);

// The size a bitmap held in memory declares, read from its headers alone: true when decodeBmp
// would get as far as its pixels, so a caller can refuse a picture of the wrong size before
// paying for it. width and height are left alone on failure.
bool probeBmp(const unsigned char* bytes, std::size_t size, int& width, int& height,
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
