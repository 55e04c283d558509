// Row kernels of the encoder: red-first RGBA pixels turned into the bytes of a file row, colour
// indices packed and renumbered, with wide loads and stores where the processor has them. Each
// routine writes exactly the bytes it is asked for and reads only the bytes it is given.
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_BMP_ENCODE_ROWS_H
#define IMAGE_BMP_ENCODE_ROWS_H

#include <cstddef>
#include <cstdint>

namespace Image
{

// The instruction sets the kernels may use, chosen once an encoding from the processor and
// the tests' limit (limitKernelWidth).
struct EncodeKernels
{
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    bool avx512 = false; // F and BW
    bool vbmi = false;   // byte permutes across a 64-byte register
    static EncodeKernels choose();
};

// `count` pixels as blue, green, red: 3 bytes each.
void rgbaToBgr(const unsigned char* src, unsigned char* dst, size_t count,
               const EncodeKernels& kernels);

// `count` pixels as 16-bit words, each channel at its nearest level, round(v * top / 255):
// 5, 6, 5 bits (green6, masks 0xF800, 0x07E0, 0x001F) or 5, 5, 5 (0x7C00, 0x03E0, 0x001F).
void rgbaToRgb16(const unsigned char* src, unsigned char* dst, size_t count, bool green6,
                 const EncodeKernels& kernels);

// dst[i] = table[src[i]] for `count` bytes; dst may be src (in place) or lie before it, the
// two overlapping (each block is read before it is written).
void remapBytes(const unsigned char* src, size_t count, const unsigned char* table,
                const EncodeKernels& kernels, unsigned char* dst);

// `count` indices below 16, one a byte, two a byte (the first in the high nibble); an odd
// last one leaves the low nibble 0. Writes (count + 1) / 2 bytes.
void packNibbles(const unsigned char* indices, size_t count, unsigned char* dst);

// `count` indices of 0 or 1, eight a byte, the first in the top bit; the bits past the last
// are 0. Writes (count + 7) / 8 bytes.
void packBits(const unsigned char* indices, size_t count, unsigned char* dst);

// The AND of the alpha bytes of `count` pixels: 255 when all are opaque.
unsigned alphaAnd(const unsigned char* rgba, size_t count);

} // namespace Image

#endif
