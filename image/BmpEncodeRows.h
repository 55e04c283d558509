// Row kernels of the encoder: red-first RGBA pixels turned into the bytes of a file row, colour
// indices packed and renumbered, with wide loads and stores where the processor has them. Each
// routine writes exactly the bytes it is asked for and reads only the bytes it is given.
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_BMP_ENCODE_ROWS_H
#define IMAGE_BMP_ENCODE_ROWS_H

#include <cstddef>
#include <cstdint>

#include "BmpSimd.h"

namespace Image
{

// The instruction sets an encoding uses, chosen once for it.
using EncodeKernels = KernelSet;

// `count` pixels as blue, green, red: 3 bytes each.
void rgbaToBgr(const unsigned char* src, unsigned char* dst, size_t count,
               const EncodeKernels& kernels);

// `count` pixels as blue, green, red, alpha.
void rgbaToBgra(const unsigned char* src, unsigned char* dst, size_t count,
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

// A colour table of up to 256 colours as an open-addressed hash table of 2^bits slots: words
// red | green << 8 | blue << 16 | index << 24, and a byte each saying whether it is in use. A
// colour looks first in its home slot, then in the slots after it; a slot not in use holds a
// colour whose home is neither it nor the slot before, so that a look-up of the first two
// needs no test of use.
struct ColourSlots
{
    uint32_t* words;
    unsigned char* used;
    unsigned bits;

    size_t home(uint32_t rgb) const { return (rgb * 2654435761u) >> (32 - bits); }
    size_t next(size_t slot) const { return (slot + 1) & ((size_t(1) << bits) - 1); }
};

// The indices of `count` pixels from such a table, one a byte, for as long as every colour is
// in it; a block of pixels all of the colour before them (`last`, whose index is
// `lastIndex`, before the first) takes that without a look-up. Stops at the first block of
// pixels with a colour the table lacks, returning the pixels done, with `last` and
// `lastIndex` those of the last pixel done and the words of the pixels done ANDed into
// `wordAnd`; 0 where the processor has no gathers.
size_t indexKnownColours(const unsigned char* src, size_t count, const ColourSlots& slots,
                         uint32_t& last, unsigned char& lastIndex, uint32_t& wordAnd,
                         const EncodeKernels& kernels, unsigned char* dst);

// The same from at most 16 colours (`colours`, red | green << 8 | blue << 16, each its own
// index), each pixel compared with every one.
size_t indexFewColours(const unsigned char* src, size_t count, const uint32_t* colours,
                       size_t colourCount, uint32_t& last, unsigned char& lastIndex,
                       uint32_t& wordAnd, const EncodeKernels& kernels, unsigned char* dst);

// A table of at most 16 colours that two-register permutes look up: 64 slot words (red |
// green << 8 | blue << 16 | index << 24), each colour in the slot of the top 6 bits of
// rgb * multiplier, no two in one; a slot not in use holds a colour whose slot it is not.
// Build fails (false) only when no multiplier tried parts the colours.
struct PermuteTable
{
    alignas(64) uint32_t words[64];
    uint32_t multiplier = 0;
    bool build(const uint32_t* colours, size_t count);
};

// The same from such a table (through AVX-512 alone; 0 elsewhere).
size_t indexByPermute(const unsigned char* src, size_t count, const PermuteTable& table,
                      uint32_t& last, unsigned char& lastIndex, uint32_t& wordAnd,
                      const EncodeKernels& kernels, unsigned char* dst);

// A table of up to 256 colours that byte permutes look up, 64 pixels at a time and with no
// load a pixel: three tables of 256 slots, each colour in one of its three slots (cuckoo
// hashing; its slot in table t is the top byte of rgb * multipliers[t]), each table held as four
// byte planes (red, green, blue and the colour's index). A slot not in use holds a colour whose
// slot it is not, so that no pixel can match it. add() fails (false) only when no multipliers
// tried place every colour.
struct CuckooTable
{
    alignas(64) unsigned char planes[3][4][256];
    uint32_t multipliers[3] = {};
    CuckooTable() { rebuild(); }
    bool add(uint32_t rgb, unsigned char index);

private:
    bool place(uint32_t rgb, unsigned char index);
    bool rebuild();
    void clear();
    unsigned char used[3][256] = {};
    uint32_t colours[256] = {};
    unsigned char indices[256] = {};
    size_t count = 0;
    unsigned seed = 0;
};

// The same from such a table (through AVX-512 VBMI alone; 0 elsewhere).
size_t indexByCuckoo(const unsigned char* src, size_t count, const CuckooTable& table,
                     uint32_t& last, unsigned char& lastIndex, uint32_t& wordAnd,
                     const EncodeKernels& kernels, unsigned char* dst);

// Bit x of `bits` ((width / 64 + 2) words): whether byte x of the row differs from the one
// `distance` (1 or 2) before it; the bits of the first `distance` bytes and from the row's end
// on are set.
void rowDifferences(const unsigned char* row, size_t width, size_t distance, uint64_t* bits);

// The places of the bits set in `count` words (bit i of word k is place k * 64 + i), in order,
// into `places`; returns how many. May write up to 32 entries past the last one listed.
size_t listSetBits(const uint64_t* bits, size_t count, const EncodeKernels& kernels,
                   uint32_t* places);

// The AND of the alpha bytes of `count` pixels: 255 when all are opaque.
unsigned alphaAnd(const unsigned char* rgba, size_t count);

} // namespace Image

#endif
