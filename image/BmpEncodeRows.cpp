#include "BmpEncodeRows.h"

#include "BmpPixels.h"

#include <cstring>

namespace Image
{

namespace
{

// round(v * 31 / 255) and round(v * 63 / 255), as the wide kernels compute them.
inline unsigned level5(unsigned v)
{
    return ((v * 249 >> 8) + 4) >> 3;
}

inline unsigned level6(unsigned v)
{
    return ((v * 253 >> 8) + 2) >> 2;
}

inline uint16_t rgb16Of(uint32_t pixel, bool green6)
{
    const unsigned r = level5(pixel & 255), b = level5((pixel >> 16) & 255);
    const unsigned g = (pixel >> 8) & 255;
    return uint16_t(green6 ? r << 11 | level6(g) << 5 | b : r << 10 | level5(g) << 5 | b);
}

// The cuckoo tables' multipliers: odd, a different set for each rebuild.
uint32_t cuckooMultiplier(unsigned seed, int t)
{
    uint32_t x = 2654435761u * (seed * 3 + unsigned(t) + 1);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x | 1;
}

inline unsigned cuckooSlot(uint32_t rgb, uint32_t multiplier)
{
    return (rgb * multiplier) >> 24;
}

#if IMAGE_X86

// Each kernel does what whole loads and stores can inside its input and output and returns
// the pixels done; the caller finishes the rest with a narrower kernel and then plainly.

__attribute__((target("avx2"))) size_t bgrAvx2(const unsigned char* src, unsigned char* dst,
                                               size_t count)
{
    // Each 16-byte half packs its four pixels into its first 12 bytes; the halves are then
    // joined into 24 bytes, and the store's last 8 are rewritten by the next.
    const __m256i shuffle =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    size_t i = 0;
    for (; (i + 8) * 3 + 8 <= count * 3; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        const __m256i out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, shuffle), join);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 3), out);
    }
    return i;
}

__attribute__((target("ssse3"))) size_t bgrSsse3(const unsigned char* src, unsigned char* dst,
                                                 size_t count)
{
    // Four pixels a step; the store's last 4 bytes are rewritten by the next.
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    size_t i = 0;
    for (; (i + 4) * 3 + 4 <= count * 3; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 3), _mm_shuffle_epi8(v, shuffle));
    }
    return i;
}

// Four (eight, sixteen) pixels' 16-bit words, each in the low half of a 32-bit lane: red and
// blue levels meet in one word by a multiply-add, green's lane pairs with 0 in another.
// A level is computed from the channel's byte at the top of a 16-bit lane: round(v * 31 / 255)
// is (((v << 8) * 249 >> 16) + 4) >> 3 for every 8-bit v, round(v * 63 / 255) is
// (((v << 8) * 253 >> 16) + 2) >> 2, and a multiply's high half needs no further instruction.
struct Rgb16Constants
{
    int16_t mulGreen, addGreen;
    int shiftGreen;
    int32_t redBlue; // the multipliers of red's and blue's levels, as 16-bit pairs
    explicit Rgb16Constants(bool green6)
        : mulGreen(green6 ? 253 : 249), addGreen(green6 ? 2 : 4), shiftGreen(green6 ? 2 : 3),
          redBlue(green6 ? 0x00010800 : 0x00010400)
    {
    }
};

__attribute__((target("avx512f,avx512bw"))) inline __m512i rgb16Words512(__m512i v,
                                                                         const Rgb16Constants& c)
{
    const __m512i rb = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(v, 8), _mm512_set1_epi16(249)),
                         _mm512_set1_epi16(4)),
        3);
    const __m512i gv = _mm512_and_si512(v, _mm512_set1_epi16(short(0xFF00)));
    const __m512i g =
        _mm512_srl_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(gv, _mm512_set1_epi16(c.mulGreen)),
                                          _mm512_set1_epi16(c.addGreen)),
                         _mm_cvtsi32_si128(c.shiftGreen));
    return _mm512_add_epi32(_mm512_madd_epi16(rb, _mm512_set1_epi32(c.redBlue)),
                            _mm512_madd_epi16(g, _mm512_set1_epi32(32)));
}

__attribute__((target("avx2"))) inline __m256i rgb16Words256(__m256i v, const Rgb16Constants& c)
{
    const __m256i rb = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(v, 8), _mm256_set1_epi16(249)),
                         _mm256_set1_epi16(4)),
        3);
    const __m256i gv = _mm256_and_si256(v, _mm256_set1_epi16(short(0xFF00)));
    const __m256i g =
        _mm256_srl_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(gv, _mm256_set1_epi16(c.mulGreen)),
                                          _mm256_set1_epi16(c.addGreen)),
                         _mm_cvtsi32_si128(c.shiftGreen));
    return _mm256_add_epi32(_mm256_madd_epi16(rb, _mm256_set1_epi32(c.redBlue)),
                            _mm256_madd_epi16(g, _mm256_set1_epi32(32)));
}

inline __m128i rgb16Words128(__m128i v, const Rgb16Constants& c)
{
    const __m128i rb =
        _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(v, 8), _mm_set1_epi16(249)),
                                     _mm_set1_epi16(4)),
                       3);
    const __m128i gv = _mm_and_si128(v, _mm_set1_epi16(short(0xFF00)));
    const __m128i g = _mm_srl_epi16(
        _mm_add_epi16(_mm_mulhi_epu16(gv, _mm_set1_epi16(c.mulGreen)), _mm_set1_epi16(c.addGreen)),
        _mm_cvtsi32_si128(c.shiftGreen));
    return _mm_add_epi32(_mm_madd_epi16(rb, _mm_set1_epi32(c.redBlue)),
                         _mm_madd_epi16(g, _mm_set1_epi32(32)));
}

__attribute__((target("avx512f,avx512bw"))) size_t
rgb16Avx512(const unsigned char* src, unsigned char* dst, size_t count, bool green6)
{
    const Rgb16Constants c(green6);
    // The packs work within 16-byte lanes: 64-bit pieces 0, 2, 4, 6 hold the first load's
    // pixels, 1, 3, 5, 7 the second's.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        const __m512i a = rgb16Words512(_mm512_loadu_si512(src + i * 4), c);
        const __m512i b = rgb16Words512(_mm512_loadu_si512(src + i * 4 + 64), c);
        // The zero-masking form: the plain one starts from an undefined register, which GCC
        // then warns of.
        _mm512_storeu_si512(dst + i * 2,
                            _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi32(a, b)));
    }
    return i;
}

__attribute__((target("avx2"))) size_t rgb16Avx2(const unsigned char* src, unsigned char* dst,
                                                 size_t count, bool green6)
{
    const Rgb16Constants c(green6);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256i a =
            rgb16Words256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4)), c);
        const __m256i b = rgb16Words256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4 + 32)), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 2),
                            _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
    return i;
}

// SSE2 has no unsigned pack of 32-bit lanes: each word is sign-extended from its low half
// and packed signed, which keeps every 16-bit value as it is.
size_t rgb16Sse2(const unsigned char* src, unsigned char* dst, size_t count, bool green6)
{
    const Rgb16Constants c(green6);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128i a =
            rgb16Words128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4)), c);
        const __m128i b =
            rgb16Words128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4 + 16)), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 2),
                         _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
    }
    return i;
}

// 64 bytes a step, each looked up in the table's lower or upper 128 bytes by a two-register
// permute, chosen between by the byte's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t
remapVbmi(const unsigned char* src, size_t count, const unsigned char* table, unsigned char* dst)
{
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
    {
        const __m512i v = _mm512_loadu_si512(src + i);
        const __m512i lower = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i upper = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(dst + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lower, upper));
    }
    return i;
}

// The slot words of the lanes in `missed` (bit k: lane k) that two gathers did not find,
// looked for from the third slot on, into `words`; false when a colour is not in the table.
bool findFarColours(const unsigned char* src, unsigned missed, const ColourSlots& slots,
                    uint32_t* words)
{
    for (; missed != 0; missed &= missed - 1)
    {
        const unsigned lane = unsigned(__builtin_ctz(missed));
        const uint32_t rgb = load32(src + lane * 4) & 0x00FFFFFF;
        size_t slot = slots.next(slots.next(slots.home(rgb)));
        while (slots.used[slot] && ((slots.words[slot] ^ rgb) & 0x00FFFFFF) != 0)
            slot = slots.next(slot);
        if (!slots.used[slot])
            return false;
        words[lane] = slots.words[slot];
    }
    return true;
}

// The slot word of one colour in `word`; false when the table lacks it.
inline bool findColour(uint32_t rgb, const ColourSlots& slots, uint32_t& word)
{
    size_t slot = slots.home(rgb);
    for (int k = 0; k < 2; ++k, slot = slots.next(slot))
        if (((slots.words[slot] ^ rgb) & 0x00FFFFFF) == 0)
        {
            word = slots.words[slot];
            return true;
        }
    while (slots.used[slot] && ((slots.words[slot] ^ rgb) & 0x00FFFFFF) != 0)
        slot = slots.next(slot);
    word = slots.words[slot];
    return slots.used[slot] != 0;
}

// The indices of 16 pixels (their colours `rgb`) from their home slots, gathered, then from
// the next slots of the lanes not found there, then one by one; false when a colour is not in
// the table.
__attribute__((target("avx512f,avx512bw"))) inline bool
gatherIndices(const unsigned char* src, __m512i rgb, const ColourSlots& slots, __m128i& indices)
{
    const __m512i rgbBits = _mm512_set1_epi32(0x00FFFFFF);
    const uint32_t* const table = slots.words;
    // The masked forms: the plain ones start from an undefined register, which GCC then warns
    // of.
    const __m512i slot =
        _mm512_maskz_srl_epi32(0xFFFF, _mm512_mullo_epi32(rgb, _mm512_set1_epi32(int(2654435761u))),
                               _mm_cvtsi32_si128(int(32 - slots.bits)));
    __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, slot, table, 4);
    __mmask16 missed = _mm512_test_epi32_mask(_mm512_xor_si512(word, rgb), rgbBits);
    if (missed)
    {
        const __m512i next = _mm512_and_si512(_mm512_add_epi32(slot, _mm512_set1_epi32(1)),
                                              _mm512_set1_epi32(int((1u << slots.bits) - 1)));
        word = _mm512_mask_i32gather_epi32(word, missed, next, table, 4);
        missed = _mm512_test_epi32_mask(_mm512_xor_si512(word, rgb), rgbBits);
    }
    if (missed)
    {
        alignas(64) uint32_t words[16];
        _mm512_store_si512(words, word);
        if (!findFarColours(src, missed, slots, words))
            return false;
        word = _mm512_load_si512(words);
    }
    indices = _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, word, 24));
    return true;
}

// 64 pixels a step, in four registers of 16. Where the pixels change colour is found first: a
// step of at most four runs looks up each run's colour once, one of more runs gathers every
// pixel's. Steps are independent of each other but for the last index, carried in a register
// (read back from dst, it would make each step wait for the last one's store).
__attribute__((target("avx512f,avx512bw"))) size_t
indexAvx512(const unsigned char* src, size_t count, const ColourSlots& slots, uint32_t& last,
            unsigned char& lastIndex, uint32_t& wordAnd, unsigned char* dst)
{
    const __m512i rgbBits = _mm512_set1_epi32(0x00FFFFFF);
    __m512i all = _mm512_set1_epi32(-1);
    unsigned char index = lastIndex;
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
    {
        const unsigned char* const block = src + i * 4;
        __m512i rgb[4];
        uint64_t starts = 0; // bit k: pixel k differs from the one before it
        // The pixel before the step is read where it lies, not carried from the last step.
        __m512i before = _mm512_set1_epi32(int(i > 0 ? load32(block - 4) & 0x00FFFFFF : last));
        for (int k = 0; k < 4; ++k)
        {
            const __m512i v = _mm512_loadu_si512(block + 64 * k);
            all = _mm512_and_si512(all, v);
            rgb[k] = _mm512_and_si512(v, rgbBits);
            const __m512i previous = _mm512_maskz_alignr_epi32(0xFFFF, rgb[k], before, 15);
            starts |= uint64_t(_mm512_cmpneq_epi32_mask(rgb[k], previous)) << (16 * k);
            before = rgb[k];
        }
        const unsigned char indexBefore = index;
        __m512i indices = _mm512_set1_epi8(char(index));
        if (__builtin_popcountll(starts) <= 4)
        {
            bool found = true;
            for (uint64_t left = starts; left != 0 && found; left &= left - 1)
            {
                const unsigned first = unsigned(__builtin_ctzll(left));
                uint32_t word;
                found = findColour(load32(block + first * 4) & 0x00FFFFFF, slots, word);
                index = (unsigned char)(word >> 24);
                indices = _mm512_mask_mov_epi8(indices, ~uint64_t(0) << first,
                                               _mm512_set1_epi8(char(index)));
            }
            if (!found)
            {
                index = indexBefore;
                break;
            }
        }
        else
        {
            __m128i quarter[4];
            bool found = true;
            for (int k = 0; k < 4 && found; ++k)
                found = gatherIndices(block + 64 * k, rgb[k], slots, quarter[k]);
            if (!found)
                break;
            index = (unsigned char)_mm_extract_epi8(quarter[3], 15);
            indices = _mm512_inserti32x4(
                _mm512_inserti32x4(
                    _mm512_inserti32x4(_mm512_castsi128_si512(quarter[0]), quarter[1], 1),
                    quarter[2], 2),
                quarter[3], 3);
        }
        _mm512_storeu_si512(dst + i, indices);
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, all);
    for (uint32_t lane : lanes)
        wordAnd &= lane;
    if (i > 0)
        last = load32(src + i * 4 - 4) & 0x00FFFFFF;
    lastIndex = index;
    return i;
}

// 16 pixels a step, each colour's slot word taken by two two-register permutes, chosen
// between by the slot's top bit.
__attribute__((target("avx512f,avx512bw"))) size_t
permuteAvx512(const unsigned char* src, size_t count, const PermuteTable& table, uint32_t& wordAnd,
              unsigned char* dst)
{
    const __m512i rgbBits = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i multiplier = _mm512_set1_epi32(int(table.multiplier));
    const __m512i upper = _mm512_set1_epi32(32);
    const __m512i w0 = _mm512_load_si512(table.words), w1 = _mm512_load_si512(table.words + 16);
    const __m512i w2 = _mm512_load_si512(table.words + 32);
    const __m512i w3 = _mm512_load_si512(table.words + 48);
    __m512i all = _mm512_set1_epi32(-1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i v = _mm512_loadu_si512(src + i * 4);
        const __m512i rgb = _mm512_and_si512(v, rgbBits);
        // The masked form: the plain one starts from an undefined register, which GCC then
        // warns of.
        const __m512i slot =
            _mm512_maskz_srli_epi32(0xFFFF, _mm512_mullo_epi32(rgb, multiplier), 26);
        const __m512i word = _mm512_mask_blend_epi32(_mm512_test_epi32_mask(slot, upper),
                                                     _mm512_permutex2var_epi32(w0, slot, w1),
                                                     _mm512_permutex2var_epi32(w2, slot, w3));
        if (_mm512_test_epi32_mask(_mm512_xor_si512(word, rgb), rgbBits) != 0)
            break;
        all = _mm512_and_si512(all, v);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + i),
            _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, word, 24)));
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, all);
    for (uint32_t lane : lanes)
        wordAnd &= lane;
    return i;
}

// 16 pixels a step, each compared with every colour of a table of at most 16.
__attribute__((target("avx512f,avx512bw"))) size_t
fewColoursAvx512(const unsigned char* src, size_t count, const uint32_t* colours,
                 size_t colourCount, uint32_t& wordAnd, unsigned char* dst)
{
    const __m512i rgbBits = _mm512_set1_epi32(0x00FFFFFF);
    __m512i all = _mm512_set1_epi32(-1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i v = _mm512_loadu_si512(src + i * 4);
        const __m512i rgb = _mm512_and_si512(v, rgbBits);
        __m512i indices = _mm512_setzero_si512();
        __mmask16 found = 0;
        for (size_t k = 0; k < colourCount; ++k)
        {
            const __mmask16 same = _mm512_cmpeq_epi32_mask(rgb, _mm512_set1_epi32(int(colours[k])));
            indices = _mm512_mask_mov_epi32(indices, same, _mm512_set1_epi32(int(k)));
            found |= same;
        }
        if (found != 0xFFFF)
            break;
        all = _mm512_and_si512(all, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm512_maskz_cvtepi32_epi8(0xFFFF, indices));
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, all);
    for (uint32_t lane : lanes)
        wordAnd &= lane;
    return i;
}

// 8 pixels a step.
__attribute__((target("avx2"))) size_t fewColoursAvx2(const unsigned char* src, size_t count,
                                                      const uint32_t* colours, size_t colourCount,
                                                      uint32_t& wordAnd, unsigned char* dst)
{
    const __m256i rgbBits = _mm256_set1_epi32(0x00FFFFFF);
    // The low byte of each word gathered into each half's first four bytes.
    const __m256i lows =
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i all = _mm256_set1_epi32(-1);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        const __m256i rgb = _mm256_and_si256(v, rgbBits);
        __m256i indices = _mm256_setzero_si256();
        __m256i found = _mm256_setzero_si256();
        for (size_t k = 0; k < colourCount; ++k)
        {
            const __m256i same = _mm256_cmpeq_epi32(rgb, _mm256_set1_epi32(int(colours[k])));
            indices = _mm256_or_si256(indices, _mm256_and_si256(same, _mm256_set1_epi32(int(k))));
            found = _mm256_or_si256(found, same);
        }
        if (_mm256_movemask_epi8(found) != -1)
            break;
        all = _mm256_and_si256(all, v);
        const __m256i gathered = _mm256_shuffle_epi8(indices, lows);
        const uint64_t bytes =
            uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(gathered))) |
            uint64_t(uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(gathered, 1)))) << 32;
        std::memcpy(dst + i, &bytes, 8);
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), all);
    for (uint32_t lane : lanes)
        wordAnd &= lane;
    return i;
}

// The indices of 8 pixels (their colours `rgb`) as gatherIndices finds those of 16.
__attribute__((target("avx2"))) inline bool
gatherIndices8(const unsigned char* src, __m256i rgb, const ColourSlots& slots, uint64_t& indices)
{
    const __m256i rgbBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i zero = _mm256_setzero_si256();
    const int* const table = reinterpret_cast<const int*>(slots.words);
    const __m256i slot =
        _mm256_srl_epi32(_mm256_mullo_epi32(rgb, _mm256_set1_epi32(int(2654435761u))),
                         _mm_cvtsi32_si128(int(32 - slots.bits)));
    __m256i word = _mm256_i32gather_epi32(table, slot, 4);
    __m256i found =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(word, rgb), rgbBits), zero);
    if (_mm256_movemask_epi8(found) != -1)
    {
        const __m256i next = _mm256_and_si256(_mm256_add_epi32(slot, _mm256_set1_epi32(1)),
                                              _mm256_set1_epi32(int((1u << slots.bits) - 1)));
        word = _mm256_mask_i32gather_epi32(word, table, next, _mm256_xor_si256(found, ones), 4);
        found = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(word, rgb), rgbBits), zero);
    }
    const unsigned missed = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(found))) & 0xFF;
    if (missed)
    {
        alignas(32) uint32_t words[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(words), word);
        if (!findFarColours(src, missed, slots, words))
            return false;
        word = _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
    }
    // The top byte of each word, the index, gathered into each half's first four bytes.
    const __m256i tops =
        _mm256_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 7, 11, 15,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i gathered = _mm256_shuffle_epi8(word, tops);
    indices = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(gathered))) |
              uint64_t(uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(gathered, 1)))) << 32;
    return true;
}

// The same as indexAvx512, 32 pixels a step in four registers of 8.
__attribute__((target("avx2"))) size_t indexAvx2(const unsigned char* src, size_t count,
                                                 const ColourSlots& slots, uint32_t& last,
                                                 unsigned char& lastIndex, uint32_t& wordAnd,
                                                 unsigned char* dst)
{
    const __m256i rgbBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    const __m256i places =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    __m256i all = _mm256_set1_epi32(-1);
    unsigned char index = lastIndex;
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        const unsigned char* const block = src + i * 4;
        __m256i rgb[4];
        uint32_t starts = 0; // bit k: pixel k differs from the one before it
        __m256i before = _mm256_set1_epi32(int(i > 0 ? load32(block - 4) & 0x00FFFFFF : last));
        for (int k = 0; k < 4; ++k)
        {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * k));
            all = _mm256_and_si256(all, v);
            rgb[k] = _mm256_and_si256(v, rgbBits);
            const __m256i previous =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(rgb[k], rotate), before, 1);
            starts |= (~unsigned(_mm256_movemask_ps(
                           _mm256_castsi256_ps(_mm256_cmpeq_epi32(rgb[k], previous)))) &
                       0xFF)
                      << (8 * k);
            before = _mm256_permutevar8x32_epi32(rgb[k], _mm256_set1_epi32(7));
        }
        const unsigned char indexBefore = index;
        if (__builtin_popcount(starts) <= 4)
        {
            __m256i indices = _mm256_set1_epi8(char(index));
            bool found = true;
            for (uint32_t left = starts; left != 0 && found; left &= left - 1)
            {
                const unsigned first = unsigned(__builtin_ctz(left));
                uint32_t word;
                found = findColour(load32(block + first * 4) & 0x00FFFFFF, slots, word);
                index = (unsigned char)(word >> 24);
                const __m256i from = _mm256_cmpgt_epi8(places, _mm256_set1_epi8(char(first - 1)));
                indices = _mm256_blendv_epi8(indices, _mm256_set1_epi8(char(index)), from);
            }
            if (!found)
            {
                index = indexBefore;
                break;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), indices);
        }
        else
        {
            uint64_t quarter[4];
            bool found = true;
            for (int k = 0; k < 4 && found; ++k)
                found = gatherIndices8(block + 32 * k, rgb[k], slots, quarter[k]);
            if (!found)
                break;
            index = (unsigned char)(quarter[3] >> 56);
            std::memcpy(dst + i, quarter, 32);
        }
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), all);
    for (uint32_t lane : lanes)
        wordAnd &= lane;
    if (i > 0)
        last = load32(src + i * 4 - 4) & 0x00FFFFFF;
    lastIndex = index;
    return i;
}

// Byte `picks` chooses (4k + j of 128) of each of 64 words in four registers, in order.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i
bytePlane(__m512i a, __m512i b, __m512i c, __m512i d, __m512i picks)
{
    const __m512i first = _mm512_permutex2var_epi8(a, picks, b);
    const __m512i second = _mm512_permutex2var_epi8(c, picks, d);
    return _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11), second);
}

// 256 bytes looked up by 64 byte indices: two-register permutes of each half, chosen between
// by the index's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i
lookUp256(const unsigned char* table, __m512i at, __mmask64 upper)
{
    const __m512i low =
        _mm512_permutex2var_epi8(_mm512_load_si512(table), at, _mm512_load_si512(table + 64));
    const __m512i high = _mm512_permutex2var_epi8(_mm512_load_si512(table + 128), at,
                                                  _mm512_load_si512(table + 192));
    return _mm512_mask_blend_epi8(upper, low, high);
}

// The pixels (red, green, blue planes) whose colour one table holds in their slot there, and
// the indices it holds.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __mmask64
lookUpCuckoo(const unsigned char (*planes)[256], __m512i slot, __m512i red, __m512i green,
             __m512i blue, __m512i& index)
{
    const __mmask64 upper = _mm512_movepi8_mask(slot);
    index = lookUp256(planes[3], slot, upper);
    return _mm512_cmpeq_epi8_mask(lookUp256(planes[0], slot, upper), red) &
           _mm512_cmpeq_epi8_mask(lookUp256(planes[1], slot, upper), green) &
           _mm512_cmpeq_epi8_mask(lookUp256(planes[2], slot, upper), blue);
}

// 64 pixels a step: their red, green and blue bytes and their three slots as byte planes, each
// table's slot looked up in its four planes, and the index taken from the table whose slot
// holds the pixel's colour.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t
cuckooVbmi(const unsigned char* src, size_t count, const CuckooTable& table, uint32_t& wordAnd,
           unsigned char* dst)
{
    const __m512i rgbBits = _mm512_set1_epi32(0x00FFFFFF);
    // Byte 4k + j of two registers' 128 bytes, for k below 32.
    const __m512i picks0 = _mm512_and_si512(
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                        44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                        25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                        5, 4, 3, 2, 1, 0),
        _mm512_set1_epi8(31));
    const __m512i picks[4] = {_mm512_slli_epi16(picks0, 2), // no carry: each byte is below 32
                              _mm512_add_epi8(_mm512_slli_epi16(picks0, 2), _mm512_set1_epi8(1)),
                              _mm512_add_epi8(_mm512_slli_epi16(picks0, 2), _mm512_set1_epi8(2)),
                              _mm512_add_epi8(_mm512_slli_epi16(picks0, 2), _mm512_set1_epi8(3))};
    const __m512i m0 = _mm512_set1_epi32(int(table.multipliers[0]));
    const __m512i m1 = _mm512_set1_epi32(int(table.multipliers[1]));
    const __m512i m2 = _mm512_set1_epi32(int(table.multipliers[2]));
    __m512i all = _mm512_set1_epi32(-1);
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
    {
        const unsigned char* const block = src + i * 4;
        const __m512i v0 = _mm512_loadu_si512(block), v1 = _mm512_loadu_si512(block + 64);
        const __m512i v2 = _mm512_loadu_si512(block + 128), v3 = _mm512_loadu_si512(block + 192);
        const __m512i red = bytePlane(v0, v1, v2, v3, picks[0]);
        const __m512i green = bytePlane(v0, v1, v2, v3, picks[1]);
        const __m512i blue = bytePlane(v0, v1, v2, v3, picks[2]);
        const __m512i r0 = _mm512_and_si512(v0, rgbBits), r1 = _mm512_and_si512(v1, rgbBits);
        const __m512i r2 = _mm512_and_si512(v2, rgbBits), r3 = _mm512_and_si512(v3, rgbBits);
        __m512i index0, index1, index2;
        const __mmask64 in0 = lookUpCuckoo(
            table.planes[0],
            bytePlane(_mm512_mullo_epi32(r0, m0), _mm512_mullo_epi32(r1, m0),
                      _mm512_mullo_epi32(r2, m0), _mm512_mullo_epi32(r3, m0), picks[3]),
            red, green, blue, index0);
        const __mmask64 in1 = lookUpCuckoo(
            table.planes[1],
            bytePlane(_mm512_mullo_epi32(r0, m1), _mm512_mullo_epi32(r1, m1),
                      _mm512_mullo_epi32(r2, m1), _mm512_mullo_epi32(r3, m1), picks[3]),
            red, green, blue, index1);
        const __mmask64 in2 = lookUpCuckoo(
            table.planes[2],
            bytePlane(_mm512_mullo_epi32(r0, m2), _mm512_mullo_epi32(r1, m2),
                      _mm512_mullo_epi32(r2, m2), _mm512_mullo_epi32(r3, m2), picks[3]),
            red, green, blue, index2);
        if ((in0 | in1 | in2) != ~__mmask64(0))
            break;
        all = _mm512_and_si512(
            all, _mm512_and_si512(_mm512_and_si512(v0, v1), _mm512_and_si512(v2, v3)));
        _mm512_storeu_si512(dst + i, _mm512_mask_blend_epi8(
                                         in0, _mm512_mask_blend_epi8(in1, index2, index1), index0));
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, all);
    for (uint32_t lane : lanes)
        wordAnd &= lane;
    return i;
}

// A word at a time: the places of its bits compressed into the first bytes of a register, 32
// of them widened and stored at once whatever their number (two stores more only for a word
// of more than 32), so that how many there are decides no branch. A byte permute that zeroes
// three bytes of four widens them.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2"))) size_t
listSetBitsVbmi2(const uint64_t* bits, size_t count, uint32_t* places)
{
    const __m512i iota = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __mmask64 lowBytes = 0x1111111111111111ull;
    // Byte 4j of lane j takes byte 16q + j.
    const __m512i widen = _mm512_srli_epi32(_mm512_slli_epi32(iota, 24), 26);
    const __m512i quarter = _mm512_set1_epi32(16);
    size_t n = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const uint64_t word = bits[k];
        const __m512i at = _mm512_maskz_compress_epi8(word, iota);
        const __m512i base = _mm512_set1_epi32(int(k * 64));
        __m512i from = widen;
        for (int q = 0; q < 2; ++q, from = _mm512_add_epi32(from, quarter))
            _mm512_storeu_si512(
                places + n + 16 * q,
                _mm512_add_epi32(base, _mm512_maskz_permutexvar_epi8(lowBytes, from, at)));
        const size_t found = size_t(__builtin_popcountll(word));
        if (found > 32)
            for (int q = 2; q < 4; ++q, from = _mm512_add_epi32(from, quarter))
                _mm512_storeu_si512(
                    places + n + 16 * q,
                    _mm512_add_epi32(base, _mm512_maskz_permutexvar_epi8(lowBytes, from, at)));
        n += found;
    }
    return n;
}

#endif

// What a vector step leaves for the scalar walk's "same as the last pixel" shortcut: the last
// pixel it indexed and that pixel's index; the count it indexed passes through.
size_t rememberLast(const unsigned char* src, const unsigned char* dst, size_t done, uint32_t& last,
                    unsigned char& lastIndex)
{
    if (done > 0)
    {
        last = load32(src + done * 4 - 4) & 0x00FFFFFF;
        lastIndex = dst[done - 1];
    }
    return done;
}

} // namespace

void rgbaToBgr(const unsigned char* src, unsigned char* dst, size_t count,
               const EncodeKernels& kernels)
{
    size_t i = 0;
#if IMAGE_X86
    if (kernels.avx2)
        i = bgrAvx2(src + i * 4, dst + i * 3, count - i);
    if (kernels.ssse3)
        i += bgrSsse3(src + i * 4, dst + i * 3, count - i);
#else
    (void)kernels;
#endif
    // Four pixels make three words.
    for (; i + 4 <= count; i += 4)
    {
        uint32_t bgr[4];
        for (int k = 0; k < 4; ++k)
            bgr[k] = __builtin_bswap32(load32(src + (i + size_t(k)) * 4)) >> 8;
        store32(dst + i * 3, bgr[0] | bgr[1] << 24);
        store32(dst + i * 3 + 4, bgr[1] >> 8 | bgr[2] << 16);
        store32(dst + i * 3 + 8, bgr[2] >> 16 | bgr[3] << 8);
    }
    for (; i < count; ++i)
    {
        dst[i * 3] = src[i * 4 + 2];
        dst[i * 3 + 1] = src[i * 4 + 1];
        dst[i * 3 + 2] = src[i * 4];
    }
}

void rgbaToBgra(const unsigned char* src, unsigned char* dst, size_t count,
                const EncodeKernels& kernels)
{
    if (kernels.ssse3)
        return swapRedBlue32(dst, src, count); // byte shuffles, the decoder's kernel
    size_t i = 0;
#if IMAGE_X86
    // SSE2 has no byte shuffle: red and blue are moved by shifts.
    const __m128i kept = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i third = _mm_set1_epi32(0xFF0000);
    for (; i + 4 <= count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i swapped = _mm_or_si128(
            _mm_and_si128(v, kept), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                 _mm_and_si128(_mm_slli_epi32(v, 16), third)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), swapped);
    }
#endif
    for (; i < count; ++i)
    {
        const uint32_t v = load32(src + i * 4);
        store32(dst + i * 4, (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16);
    }
}

void rgbaToRgb16(const unsigned char* src, unsigned char* dst, size_t count, bool green6,
                 const EncodeKernels& kernels)
{
    size_t i = 0;
#if IMAGE_X86
    if (kernels.avx512)
        i = rgb16Avx512(src, dst, count, green6);
    if (kernels.avx2)
        i += rgb16Avx2(src + i * 4, dst + i * 2, count - i, green6);
    i += rgb16Sse2(src + i * 4, dst + i * 2, count - i, green6);
#else
    (void)kernels;
#endif
    for (; i < count; ++i)
    {
        const uint16_t v = rgb16Of(load32(src + i * 4), green6);
        dst[i * 2] = (unsigned char)v;
        dst[i * 2 + 1] = (unsigned char)(v >> 8);
    }
}

void remapBytes(const unsigned char* src, size_t count, const unsigned char* table,
                const EncodeKernels& kernels, unsigned char* dst)
{
    size_t i = 0;
#if IMAGE_X86
    if (kernels.vbmi)
        i = remapVbmi(src, count, table, dst);
#else
    (void)kernels;
#endif
    for (; i < count; ++i)
        dst[i] = table[src[i]];
}

void packNibbles(const unsigned char* indices, size_t count, unsigned char* dst)
{
    size_t i = 0;
#if IMAGE_X86
    // Each 16-bit lane holds two indices, the first in its low byte.
    const __m128i first = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= count; i += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        const __m128i pairs =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, first), 4), _mm_srli_epi16(v, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i / 2), _mm_packus_epi16(pairs, pairs));
    }
#endif
    for (; i + 1 < count; i += 2)
        dst[i / 2] = (unsigned char)(indices[i] << 4 | indices[i + 1]);
    if (i < count)
        dst[i / 2] = (unsigned char)(indices[i] << 4);
}

void packBits(const unsigned char* indices, size_t count, unsigned char* dst)
{
    // Eight indices of 0 or 1 read as one word: the multiply gathers byte k's bit at bit 63 - k,
    // and no two of its partial products meet.
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t v;
        std::memcpy(&v, indices + i, 8);
        dst[i / 8] = (unsigned char)((v * 0x8040201008040201ull) >> 56);
    }
    if (i < count)
    {
        unsigned byte = 0;
        for (size_t k = 0; i + k < count; ++k)
            byte |= unsigned(indices[i + k]) << (7 - k);
        dst[i / 8] = (unsigned char)byte;
    }
}

size_t indexKnownColours(const unsigned char* src, size_t count, const ColourSlots& slots,
                         uint32_t& last, unsigned char& lastIndex, uint32_t& wordAnd,
                         const EncodeKernels& kernels, unsigned char* dst)
{
#if IMAGE_X86
    if (kernels.avx512)
        return indexAvx512(src, count, slots, last, lastIndex, wordAnd, dst);
    if (kernels.avx2)
        return indexAvx2(src, count, slots, last, lastIndex, wordAnd, dst);
#else
    (void)src, (void)count, (void)slots, (void)last, (void)lastIndex, (void)wordAnd, (void)dst;
#endif
    (void)kernels;
    return 0;
}

size_t indexFewColours(const unsigned char* src, size_t count, const uint32_t* colours,
                       size_t colourCount, uint32_t& last, unsigned char& lastIndex,
                       uint32_t& wordAnd, const EncodeKernels& kernels, unsigned char* dst)
{
    size_t done = 0;
#if IMAGE_X86
    if (kernels.avx512)
        done = fewColoursAvx512(src, count, colours, colourCount, wordAnd, dst);
    else if (kernels.avx2)
        done = fewColoursAvx2(src, count, colours, colourCount, wordAnd, dst);
#else
    (void)src, (void)colours, (void)colourCount, (void)wordAnd, (void)kernels;
#endif
    return rememberLast(src, dst, done, last, lastIndex);
}

bool PermuteTable::build(const uint32_t* colours, size_t count)
{
    // Odd multipliers of at least 2^26, so that colour 1's slot is never 0 (black's).
    for (uint32_t m = 2654435761u; m != 2654435761u - 64 * 0x04000002u; m -= 0x04000002u)
    {
        uint64_t taken = 0;
        bool parted = true;
        for (size_t k = 0; k < count && parted; ++k)
        {
            const uint64_t bit = uint64_t(1) << ((colours[k] * m) >> 26);
            parted = (taken & bit) == 0;
            taken |= bit;
        }
        if (!parted)
            continue;
        multiplier = m;
        // Black's slot is 0, colour 1's is not.
        for (size_t s = 0; s < 64; ++s)
            words[s] = s == 0 ? 1 : 0;
        for (size_t k = 0; k < count; ++k)
            words[(colours[k] * m) >> 26] = colours[k] | uint32_t(k) << 24;
        return true;
    }
    return false;
}

size_t indexByPermute(const unsigned char* src, size_t count, const PermuteTable& table,
                      uint32_t& last, unsigned char& lastIndex, uint32_t& wordAnd,
                      const EncodeKernels& kernels, unsigned char* dst)
{
    size_t done = 0;
#if IMAGE_X86
    if (kernels.avx512)
        done = permuteAvx512(src, count, table, wordAnd, dst);
#else
    (void)src, (void)count, (void)table, (void)wordAnd, (void)kernels;
#endif
    return rememberLast(src, dst, done, last, lastIndex);
}

void rowDifferences(const unsigned char* row, size_t width, size_t distance, uint64_t* bits)
{
    const size_t words = width / 64 + 2;
    std::memset(bits, 0, words * 8);
    size_t x = distance;
#if IMAGE_X86
    // 16 bytes a step from the first multiple of 16 on, so that no step straddles two words.
    for (; x < width && x < 16; ++x)
        bits[0] |= uint64_t(row[x] != row[x - distance]) << x;
    for (; x + 16 <= width; x += 16)
    {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i before =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - distance));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before)));
        bits[x / 64] |= uint64_t(~same & 0xFFFF) << (x % 64);
    }
#endif
    for (; x < width; ++x)
        bits[x / 64] |= uint64_t(row[x] != row[x - distance]) << (x % 64);
    bits[0] |= (uint64_t(1) << distance) - 1;
    bits[width / 64] |= ~uint64_t(0) << (width % 64);
    bits[width / 64 + 1] = ~uint64_t(0);
}

void CuckooTable::clear()
{
    for (int t = 0; t < 3; ++t)
    {
        // Two colours of different slots: each empty slot holds one that is not its own.
        const uint32_t m = multipliers[t];
        uint32_t other = 1;
        while (cuckooSlot(other, m) == cuckooSlot(0, m))
            ++other;
        for (unsigned s = 0; s < 256; ++s)
        {
            const uint32_t filler = cuckooSlot(0, m) == s ? other : 0;
            planes[t][0][s] = (unsigned char)filler;
            planes[t][1][s] = (unsigned char)(filler >> 8);
            planes[t][2][s] = (unsigned char)(filler >> 16);
            planes[t][3][s] = 0;
            used[t][s] = 0;
        }
    }
}

bool CuckooTable::place(uint32_t rgb, unsigned char index)
{
    int t = 0;
    for (int kick = 0; kick < 256; ++kick)
    {
        for (int u = 0; u < 3; ++u)
        {
            const unsigned s = cuckooSlot(rgb, multipliers[u]);
            if (!used[u][s])
            {
                used[u][s] = 1;
                planes[u][0][s] = (unsigned char)rgb;
                planes[u][1][s] = (unsigned char)(rgb >> 8);
                planes[u][2][s] = (unsigned char)(rgb >> 16);
                planes[u][3][s] = index;
                return true;
            }
        }
        // Every slot taken: the colour takes table t's, and the one there moves on.
        const unsigned s = cuckooSlot(rgb, multipliers[t]);
        const uint32_t held = uint32_t(planes[t][0][s]) | uint32_t(planes[t][1][s]) << 8 |
                              uint32_t(planes[t][2][s]) << 16;
        const unsigned char heldIndex = planes[t][3][s];
        planes[t][0][s] = (unsigned char)rgb;
        planes[t][1][s] = (unsigned char)(rgb >> 8);
        planes[t][2][s] = (unsigned char)(rgb >> 16);
        planes[t][3][s] = index;
        rgb = held;
        index = heldIndex;
        t = (t + 1 + int(rgb % 2)) % 3;
    }
    return false;
}

bool CuckooTable::rebuild()
{
    for (int trial = 0; trial < 16; ++trial, ++seed)
    {
        for (int t = 0; t < 3; ++t)
            multipliers[t] = cuckooMultiplier(seed, t);
        clear();
        bool placed = true;
        for (size_t k = 0; k < count && placed; ++k)
            placed = place(colours[k], indices[k]);
        if (placed)
            return true;
    }
    return false;
}

bool CuckooTable::add(uint32_t rgb, unsigned char index)
{
    if (count == 256)
        return false;
    colours[count] = rgb;
    indices[count] = index;
    ++count;
    if (count == 1)
        return rebuild();
    return place(rgb, index) || rebuild();
}

size_t indexByCuckoo(const unsigned char* src, size_t count, const CuckooTable& table,
                     uint32_t& last, unsigned char& lastIndex, uint32_t& wordAnd,
                     const EncodeKernels& kernels, unsigned char* dst)
{
    size_t done = 0;
#if IMAGE_X86
    if (kernels.vbmi)
        done = cuckooVbmi(src, count, table, wordAnd, dst);
#else
    (void)src, (void)count, (void)table, (void)wordAnd, (void)kernels;
#endif
    return rememberLast(src, dst, done, last, lastIndex);
}

size_t listSetBits(const uint64_t* bits, size_t count, const EncodeKernels& kernels,
                   uint32_t* places)
{
#if IMAGE_X86
    if (kernels.vbmi2)
        return listSetBitsVbmi2(bits, count, places);
#else
    (void)kernels;
#endif
    size_t n = 0;
    for (size_t k = 0; k < count; ++k)
        for (uint64_t word = bits[k]; word != 0; word &= word - 1)
            places[n++] = uint32_t(k * 64) + uint32_t(__builtin_ctzll(word));
    return n;
}

unsigned alphaAnd(const unsigned char* rgba, size_t count)
{
    uint64_t all = ~uint64_t(0);
    size_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        uint64_t v;
        std::memcpy(&v, rgba + i * 4, 8);
        all &= v;
    }
    unsigned alpha = unsigned(all >> 56) & unsigned(all >> 24) & 255;
    if (i < count)
        alpha &= rgba[i * 4 + 3];
    return alpha;
}

} // namespace Image
