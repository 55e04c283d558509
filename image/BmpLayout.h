// What decodeBmp, decodeDib and decodeIco share once a bitmap's headers are read: where the
// pixels are and how they are coded, and the decoders of the kinds that live in files of
// their own (Huffman 1D, the PNG and JPEG payloads, the colour conversion).
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_BMP_LAYOUT_H
#define IMAGE_BMP_LAYOUT_H

#include "Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Image
{

enum class HeaderKind
{
    Core,    // OS/2 1.x: 16-bit sizes, 3-byte colour entries
    Os2,     // OS/2 2.x: compression 3 and 4 mean Huffman and RLE24
    Windows, // 40 bytes and up
};

// How the pixels are stored.
enum class Coding
{
    Rows,   // uncompressed rows of 1 to 32 bits, bit fields included
    Rows64, // uncompressed rows of four 16-bit words
    Rle8,
    Rle4,
    Rle24,   // OS/2
    Huffman, // OS/2, modified Huffman 1D
    Jpeg,
    Png,
};

// The colour fields of a V4 or V5 header.
struct ColourFields
{
    int space = NO_COLOUR_SPACE;
    int32_t endpoints[9] = {}; // red, green, blue X, Y, Z in 2.30 fixed point
    uint32_t gamma[3] = {};    // red, green, blue in 16.16 fixed point
    uint32_t intent = 0;       // bV5Intent, 0 when the header has none
    size_t profileAt = 0;      // where the profile's bytes start, from the start of the bytes
    uint32_t profileSize = 0;
};

// Everything the pixel decoders need, found and checked.
struct Layout
{
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    Coding coding = Coding::Rows;
    uint32_t sizeImage = 0; // biSizeImage, as stored
    uint32_t masks[4] = {}; // red, green, blue, alpha; for 16 and 32 bits
    uint32_t table[256] = {};
    size_t pixelOffset = 0;
    ColourFields colour;
};

// Reads and checks the headers of a bitmap whose info header starts at `infoAt` in `bytes`.
// `offBits` is the file header's pixel offset, from the start of the bytes (0 without a file
// header: the pixels then follow the colour table). Returns the reason for a refusal, or null.
const char* parseLayout(const unsigned char* bytes, size_t size, size_t infoAt, uint32_t offBits,
                        Layout& layout);

// The pixels the layout describes, into `picture` (allocated here). Returns the reason for a
// refusal, or null.
const char* decodePixels(const unsigned char* bytes, size_t size, const Layout& layout,
                         Picture& picture, bool keep16Bit);

// Modified Huffman 1D rows of 1-bit pixels into width * height RGBA pixels of a picture
// already allocated; the colours are table entries 0 (white) and 1 (black).
const char* decodeHuffman(const unsigned char* in, size_t size, const Layout& layout,
                          unsigned char* rgba);

// A PNG or JPEG held in `size` bytes, into `picture`. `expectWidth` and `expectHeight`, when
// positive, are the only size accepted; a picture of more pixels than MAX_PICTURE_PIXELS, or
// more than its data could hold, is refused before anything is allocated.
const char* decodePngPayload(const unsigned char* bytes, size_t size, int expectWidth,
                             int expectHeight, Picture& picture);
const char* decodeJpegPayload(const unsigned char* bytes, size_t size, int expectWidth,
                              int expectHeight, Picture& picture);

// The size a PNG's header declares, and its bits a pixel; false when it is no PNG.
bool pngSize(const unsigned char* bytes, size_t size, int& width, int& height, int& bitDepth);
bool hasPngSignature(const unsigned char* bytes, size_t size);

// The picture decoded from the layout, converted from the file's colour space to sRGB. True
// when converted or when there was nothing to convert; false, with the sentence saying why in
// `note`, when the pixels stay as stored.
bool convertToSrgb(const unsigned char* bytes, size_t size, const Layout& layout,
                   bool allowLinkedProfile, Picture& picture, std::string& note);

} // namespace Image

#endif
