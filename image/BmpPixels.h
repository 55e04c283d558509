// Pixel kernels of the codec: turning file rows into red-first pixels and
// writing runs, with wide loads and stores where the processor has them.
// Every routine writes exactly the bytes it is asked for and reads only the
// bytes it is given.
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_BMP_PIXELS_H
#define IMAGE_BMP_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BmpSimd.h" // KernelWidth, limitKernelWidth

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Image
{

// RGBA pixels are handled as 32-bit words in memory order: red in the low
// byte, alpha in the high byte (the library targets little-endian machines).
inline uint32_t rgbaWord(unsigned red, unsigned green, unsigned blue, unsigned alpha)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
}

// Copies `count` 3-byte pixels with bytes 0 and 2 exchanged; dst may equal src
// (in place) but must not otherwise overlap it.
void swapRedBlue24(unsigned char* dst, const unsigned char* src, size_t count);

// The same for 4-byte pixels; the fourth byte stays.
void swapRedBlue32(unsigned char* dst, const unsigned char* src, size_t count);

// Blue, green, red file pixels to opaque RGBA.
void bgrToRgba(const unsigned char* src, unsigned char* dst, size_t count);

// Blue, green, red, fourth-byte file pixels to RGBA: the fourth byte becomes
// alpha when keepAlpha, else 255. Returns the AND of the alpha bytes written.
unsigned bgraToRgba(const unsigned char* src, unsigned char* dst, size_t count, bool keepAlpha);

// `count` colour indices of `bits` bits (1, 2, 4 or 8), packed from the most
// significant bits of each byte, through a 256-entry table of RGBA words.
void expandIndices(const unsigned char* src, int bits, size_t count, const uint32_t* table,
                   unsigned char* dst);

// The two RGBA pixels of every byte of 4-bit indices (high nibble first), for
// the rows of one colour table: a 4-bit row then costs one load and one
// store a byte.
struct NibblePairs
{
    uint64_t pairs[256];
    explicit NibblePairs(const uint32_t* table);
};

// `count` 4-bit indices, packed as expandIndices takes them.
void expandNibbles(const unsigned char* src, size_t count, const NibblePairs& pairs,
                   unsigned char* dst);

// A colour table of 256 RGBA words, also held as four planes of its red,
// green, blue and alpha bytes, which byte-permuting kernels look up 64
// indices at a time; built once a picture, like NibblePairs.
struct ByteTable
{
    alignas(64) unsigned char planes[4][256];
    uint32_t words[256];
    explicit ByteTable(const uint32_t* table);
};

// `count` 8-bit indices through the table; the same pixels as expandIndices.
void expandBytes(const unsigned char* src, size_t count, const ByteTable& table,
                 unsigned char* dst);

// The first 16 entries of a colour table as four planes of their red, green, blue and alpha
// bytes, which byte shuffles look up 16 indices at a time; built once a picture.
struct SixteenTable
{
    alignas(16) unsigned char planes[4][16];
    uint32_t words[16];
    explicit SixteenTable(const uint32_t* table);
};

// `count` indices below 16, one a byte, through the table.
void expandSixteen(const unsigned char* src, size_t count, const SixteenTable& table,
                   unsigned char* dst);

// The sRGB encoding, to 8 bits, of each linear value from 0 to 8192 (1.0 in s2.13 fixed point),
// and the same in byte tables that byte permutes look up 64 values at a time: a value v from
// 256 on lies in bucket v / 32, whose code is `base` of the bucket plus the number of its
// `steps` (offsets in the bucket where the code rises, 32 for none) that v % 32 reaches;
// below 256 it is `low` of v. `stepsFit` says whether every bucket rises at most 4 times, as
// the tables assume (true of the sRGB curve; checked when they are built).
struct SrgbTable
{
    unsigned char colour[8193];
    // The same for every stored word, read as s2.13 and clamped: one look-up a channel for
    // the plain loop.
    unsigned char byWord[65536];
    alignas(64) unsigned char base[256];
    alignas(64) unsigned char low[256];
    alignas(64) unsigned char steps[4][256];
    bool stepsFit;
    SrgbTable();
};

// `count` 64-bit pixels (blue, green, red and alpha s2.13 words, linear light) to RGBA:
// each channel clamped to 0..8192, the colours encoded through the table, alpha
// round(a * 255 / 8192), straight. Returns the AND of the alpha bytes written.
unsigned wideToRgba(const unsigned char* src, unsigned char* dst, size_t count,
                    const SrgbTable& table);

// `count` 16-bit pixels of the masks 0xF800, 0x07E0, 0x001F (green6) or
// 0x7C00, 0x03E0, 0x001F to opaque RGBA, each channel widened by
// round(v * 255 / (2^n - 1)).
void rgb16ToRgba(const unsigned char* src, unsigned char* dst, size_t count, bool green6);

// `count` RGBA pixels of two colours taking turns (first, second, first...);
// one colour given twice makes a plain run.
void fillAlternating(unsigned char* dst, uint32_t first, uint32_t second, size_t count);

// `count` bytes of one value, in wide stores that never pass the end.
void fillBytes(unsigned char* dst, unsigned char value, size_t count);

// SHORT_RUN bytes of one value in one store, for a run of at most that many
// bytes where what lies past the run is rewritten later. Inline: decoders
// call it once per run and must keep their state in registers.
const size_t SHORT_RUN = 16;
inline void fillShortRun(unsigned char* dst, unsigned char value)
{
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_set1_epi8(char(value)));
#else
    std::memset(dst, value, SHORT_RUN);
#endif
}

} // namespace Image

#endif
