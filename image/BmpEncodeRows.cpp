#include "BmpEncodeRows.h"

#include "BmpPixels.h"

#include <cstring>

// Byte shuffles need SSSE3, which x86-64's baseline lacks: those kernels are compiled for it
// separately and chosen at run time; SSE2 is always there.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IMAGE_X86 1
#else
#define IMAGE_X86 0
#endif

namespace Image
{

namespace
{

inline uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(unsigned char* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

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

#endif

} // namespace

EncodeKernels EncodeKernels::choose()
{
    EncodeKernels k;
#if IMAGE_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    static const bool sse41 = __builtin_cpu_supports("sse4.1");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    static const bool vbmi = avx512 && __builtin_cpu_supports("avx512vbmi");
    const KernelWidth limit = kernelWidthLimit();
    k.ssse3 = ssse3 && limit >= KernelWidth::Ssse3;
    k.sse41 = sse41 && limit >= KernelWidth::Sse41;
    k.avx2 = avx2 && limit >= KernelWidth::Avx2;
    k.avx512 = avx512 && limit >= KernelWidth::Widest;
    k.vbmi = vbmi && limit >= KernelWidth::Widest;
#endif
    return k;
}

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
