/*
 * Converts runs of stored pixels into 4-byte RGBA: palette indices, 5-5-5 and 5-6-5 words,
 * blue-first 24- and 32-bit pixels, and four-word linear pixels that go through the sRGB curve. It
 * also exchanges red and blue and fills runs. An exported function typically asks the has... tests
 * which vector kernels may run, lets the widest do whole blocks, advances both pointers by the
 * count it returns, and finishes with a plain loop. Both kinds of path must give the same bytes,
 * so a change to one has to be made in the other. The shared state is the processor's feature set,
 * filled at start-up, and the width limit; lookup tables are built beforehand by their
 * constructors and only read here.
 */
#include "BmpPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Image
{

namespace
{

// Exchanges bytes 0 and 2 of a little-endian 4-byte pixel.
inline uint32_t swapWord(uint32_t v)
{
    // Bytes 1 and 3 stay where they are while bytes 0 and 2 cross over: 0x44332211 becomes
    // 0x44112233.
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

// Set only by tests, before they decode anything.
KernelWidth widthLimit = KernelWidth::Widest;

// Records features in the combinations the kernels are compiled for, so a flag that is set means
// its kernel's whole target list is present. Without IMAGE_X86 the set stays as
// default-constructed.
KernelSet processorSet()
{
    KernelSet k;
#if IMAGE_X86
    __builtin_cpu_init(); // the answers below are good even before other constructors ran
    k.ssse3 = __builtin_cpu_supports("ssse3");
    k.sse41 = __builtin_cpu_supports("sse4.1");
    k.avx2 = __builtin_cpu_supports("avx2");
    // The 512-bit kernels use byte and word instructions as well as the foundation set, so one
    // without the other does not count.
    k.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    // Built on k.avx512, so hasVbmi() alone is enough to enter a kernel that also needs the F and
    // BW sets.
    k.vbmi = k.avx512 && __builtin_cpu_supports("avx512vbmi");
    k.vbmi2 = k.avx512 && __builtin_cpu_supports("avx512vbmi2");
#endif
    return k;
}

// What the processor has, asked once at start-up, so that choosing a kernel for a row costs
// a load. Code run by another file's constructors before this one's sees none of it and
// takes the narrowest kernels, which give the same pixels.
const KernelSet processor = processorSet();

#if IMAGE_X86
// The comparison relies on KernelWidth's enumerators rising with register width. Inserting a new
// one out of order would switch kernels on or off wrongly in these tests.
bool hasSsse3()
{
    return processor.ssse3 && widthLimit >= KernelWidth::Ssse3;
}

bool hasSse41()
{
    return processor.sse41 && widthLimit >= KernelWidth::Sse41;
}

bool hasAvx2()
{
    return processor.avx2 && widthLimit >= KernelWidth::Avx2;
}

// The three AVX-512 tests share the Widest step, so a limit below Widest turns them off together
// and leaves the AVX2 and narrower kernels to do the work.
bool hasAvx512()
{
    return processor.avx512 && widthLimit >= KernelWidth::Widest;
}

bool hasVbmi()
{
    return processor.vbmi && widthLimit >= KernelWidth::Widest;
}

bool hasVbmi2()
{
    return processor.vbmi2 && widthLimit >= KernelWidth::Widest;
}

// Each kernel handles what whole 16-byte (32-byte) loads can reach inside its
// input and returns how many pixels it did; the caller finishes the rest
// with the narrower kernels and then byte-wise.

// The byte order of four 4-byte pixels with bytes 0 and 2 exchanged, in both
// halves of a 32-byte register.
#define IMAGE_SWAP32_SHUFFLE 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15

// The same a 64-byte register at a time, for bgraToRgba.
__attribute__((target("avx512f,avx512bw"))) size_t swap32Avx512(unsigned char* dst,
                                                                const unsigned char* src,
                                                                size_t count, uint32_t forcedBits,
                                                                unsigned* alphaAnd)
{
    // The byte shuffle works inside 16-byte lanes, hence the same 16-entry order four times over.
    // The array is aligned because the load below requires a 64-byte boundary.
    alignas(64) static const unsigned char ORDER[64] = {IMAGE_SWAP32_SHUFFLE, IMAGE_SWAP32_SHUFFLE,
                                                        IMAGE_SWAP32_SHUFFLE, IMAGE_SWAP32_SHUFFLE};
    const __m512i shuffle = _mm512_load_si512(ORDER);
    // OR-ing 0xFF000000 makes alpha 255 whatever was stored; OR-ing 0 keeps it.
    const __m512i forced = _mm512_set1_epi32(int(forcedBits));
    // All ones is the neutral start for an AND: if the loop does not run, the caller's alphaAnd is
    // left unchanged.
    __m512i all = _mm512_set1_epi32(-1);
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        // Both loads come before both stores, so a step also works when dst and src are the same
        // address.
        const __m512i a = _mm512_loadu_si512(src + i * 4);
        const __m512i b = _mm512_loadu_si512(src + i * 4 + 64);
        const __m512i outA = _mm512_or_si512(_mm512_shuffle_epi8(a, shuffle), forced);
        const __m512i outB = _mm512_or_si512(_mm512_shuffle_epi8(b, shuffle), forced);
        all = _mm512_and_si512(all, _mm512_and_si512(outA, outB));
        _mm512_storeu_si512(dst + i * 4, outA);
        _mm512_storeu_si512(dst + i * 4 + 64, outB);
    }
    // The running AND covers whole pixels in 16 lanes. Folding the lanes together and keeping the
    // top byte leaves the AND of the alphas written. alphaAnd must not be null here, unlike in
    // swap32Avx2.
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, all);
    uint32_t both = ~0u;
    for (uint32_t lane : lanes)
        both &= lane;
    *alphaAnd &= both >> 24;
    return i;
}

// Serves two callers: swapRedBlue32 passes forcedBits 0 and a null alphaAnd, as it only moves
// bytes, while bgraToRgba may force alpha and wants the AND of the alphas.
__attribute__((target("avx2"))) size_t swap32Avx2(unsigned char* dst, const unsigned char* src,
                                                  size_t count, uint32_t forcedBits,
                                                  unsigned* alphaAnd)
{
    const __m256i shuffle = _mm256_setr_epi8(IMAGE_SWAP32_SHUFFLE, IMAGE_SWAP32_SHUFFLE);
    const __m256i forced = _mm256_set1_epi32(int(forcedBits));
    __m256i all = _mm256_set1_epi32(-1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4 + 32));
        const __m256i outA = _mm256_or_si256(_mm256_shuffle_epi8(a, shuffle), forced);
        const __m256i outB = _mm256_or_si256(_mm256_shuffle_epi8(b, shuffle), forced);
        all = _mm256_and_si256(all, _mm256_and_si256(outA, outB));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), outA);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4 + 32), outB);
    }
    // The accumulator is kept up in the loop either way; a null pointer just skips folding it
    // down.
    if (alphaAnd)
    {
        alignas(32) uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), all);
        uint32_t both = ~0u;
        for (uint32_t lane : lanes)
            both &= lane;
        *alphaAnd &= both >> 24;
    }
    return i;
}

__attribute__((target("avx2"))) size_t bgrToRgbaAvx2(const unsigned char* src, unsigned char* dst,
                                                     size_t count)
{
    // Eight pixels from 24 bytes: the upper half gets bytes 12 to 27.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    // An index of -1 makes the shuffle write zero, which leaves the alpha byte empty for the OR
    // with `opaque` to fill.
    const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,
                                             2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    const size_t bytes = count * 3;
    size_t i = 0;
    // A step uses 24 bytes but loads 32, so the test is on the bytes the load touches. With 11
    // pixels (33 bytes) one step runs; a second would read up to byte 56, so three pixels are left
    // to the caller.
    for (; i * 3 + 32 <= bytes; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 3));
        const __m256i out = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), shuffle);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), _mm256_or_si256(out, opaque));
    }
    return i;
}

// Widens 5- and 6-bit channels with a multiply, an add and a shift inside 16-bit lanes. The
// largest products, 31 * 527 + 23 = 16360 and 63 * 259 + 33 = 16350, fit a lane, and both shift
// down to 255. New constants must keep within 16 bits too.
__attribute__((target("avx2"))) size_t rgb16Avx2(const unsigned char* src, unsigned char* dst,
                                                 size_t count, bool green6)
{
    const __m256i five = _mm256_set1_epi16(31);
    const __m256i six = _mm256_set1_epi16(63);
    const __m256i mul5 = _mm256_set1_epi16(527), add5 = _mm256_set1_epi16(23);
    const __m256i mul6 = _mm256_set1_epi16(259), add6 = _mm256_set1_epi16(33);
    // As the high byte of the blue word this becomes alpha 255, because these formats are written
    // out opaque.
    const __m256i opaque = _mm256_set1_epi16(short(0xFF00));
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 2));
        __m256i r, g;
        if (green6)
        {
            // In 5-6-5 the shift by 11 leaves just the five red bits, so no mask is needed. In
            // 5-5-5 the shift is 10 and the unused top bit must be masked off.
            r = _mm256_srli_epi16(v, 11);
            g = _mm256_and_si256(_mm256_srli_epi16(v, 5), six);
            g = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, mul6), add6), 6);
        }
        else
        {
            r = _mm256_and_si256(_mm256_srli_epi16(v, 10), five);
            g = _mm256_and_si256(_mm256_srli_epi16(v, 5), five);
            g = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, mul5), add5), 6);
        }
        r = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, mul5), add5), 6);
        __m256i b = _mm256_and_si256(v, five);
        b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, mul5), add5), 6);
        // Red goes in the low byte and green in the high byte of one word, blue and alpha likewise
        // in another. Interleaving the words then gives red, green, blue, alpha in memory.
        const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
        const __m256i ba = _mm256_or_si256(b, opaque);
        // The unpacks work within each 16-byte half: pixels 0-3 and 8-11, 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(rg, ba);
        const __m256i high = _mm256_unpackhi_epi16(rg, ba);
        // Selector 0x20 joins the lower halves, which are pixels 0 to 7, and 0x31 the upper
        // halves, pixels 8 to 15. Storing `low` and `high` directly would put pixels 8 to 11
        // straight after 0 to 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4 + 32),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    return i;
}

// The AVX2 kernel's arithmetic on 32 pixels a step. The unpacks work within
// 16-byte lanes, so the pixels are first put in the order they need: lane L
// takes pixels 4L to 4L + 3 in its low half and 16 + 4L to 16 + 4L + 3 in
// its high half, and each store then holds 16 consecutive pixels.
__attribute__((target("avx512f,avx512bw"))) size_t
rgb16Avx512(const unsigned char* src, unsigned char* dst, size_t count, bool green6)
{
    const __m512i five = _mm512_set1_epi16(31);
    const __m512i six = _mm512_set1_epi16(63);
    const __m512i mul5 = _mm512_set1_epi16(527), add5 = _mm512_set1_epi16(23);
    const __m512i mul6 = _mm512_set1_epi16(259), add6 = _mm512_set1_epi16(33);
    const __m512i opaque = _mm512_set1_epi16(short(0xFF00));
    // Lane 1, for example, receives source pixels 4, 5, 6, 7, 20, 21, 22, 23. Its low unpack then
    // belongs to the first store and its high unpack to the second.
    alignas(64) uint16_t order[32];
    for (int lane = 0; lane < 4; ++lane)
        for (int j = 0; j < 8; ++j)
            order[8 * lane + j] = uint16_t(j < 4 ? 4 * lane + j : 16 + 4 * lane + j - 4);
    const __m512i spread = _mm512_load_si512(order);
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        // The zero-masking form: the plain one starts from an undefined
        // register, which GCC then warns of.
        const __m512i v =
            _mm512_maskz_permutexvar_epi16(~__mmask32(0), spread, _mm512_loadu_si512(src + i * 2));
        __m512i r, g;
        if (green6)
        {
            r = _mm512_srli_epi16(v, 11);
            g = _mm512_and_si512(_mm512_srli_epi16(v, 5), six);
            g = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(g, mul6), add6), 6);
        }
        else
        {
            r = _mm512_and_si512(_mm512_srli_epi16(v, 10), five);
            g = _mm512_and_si512(_mm512_srli_epi16(v, 5), five);
            g = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(g, mul5), add5), 6);
        }
        r = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(r, mul5), add5), 6);
        __m512i b = _mm512_and_si512(v, five);
        b = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(b, mul5), add5), 6);
        const __m512i rg = _mm512_or_si512(r, _mm512_slli_epi16(g, 8));
        const __m512i ba = _mm512_or_si512(b, opaque);
        // After the reordering above, the low unpack holds pixels 0 to 15 and the high one 16 to
        // 31, so no cross-lane permute is needed as in the AVX2 kernel.
        _mm512_storeu_si512(dst + i * 4, _mm512_unpacklo_epi16(rg, ba));
        _mm512_storeu_si512(dst + i * 4 + 64, _mm512_unpackhi_epi16(rg, ba));
    }
    return i;
}

__attribute__((target("ssse3"))) size_t swap24Ssse3(unsigned char* dst, const unsigned char* src,
                                                    size_t count)
{
    // Five pixels per load; byte 15 is passed through and redone by the next.
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const size_t bytes = count * 3;
    size_t i = 0;
    // Here i counts bytes, not pixels. Passing byte 15 through unchanged matters when dst equals
    // src: the next load starts on that byte and must still find its original value. With 6 pixels
    // (18 bytes) one step runs and the sixth is left to the caller, which also rewrites byte 15.
    for (; i + 16 <= bytes; i += 15)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi8(v, shuffle));
    }
    // Exact, since i moves in steps of 15 bytes, or five pixels.
    return i / 3;
}

__attribute__((target("ssse3"))) size_t swap32Ssse3(unsigned char* dst, const unsigned char* src,
                                                    size_t count)
{
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    size_t i = 0;
    // Input and output pixels are the same size here, so a plain pixel count keeps both the load
    // and the store in range.
    for (; i + 4 <= count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_shuffle_epi8(v, shuffle));
    }
    return i;
}

__attribute__((target("ssse3"))) size_t bgrToRgbaSsse3(const unsigned char* src, unsigned char* dst,
                                                       size_t count)
{
    // Four pixels from the first 12 bytes of each load.
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const size_t bytes = count * 3;
    size_t i = 0; // pixels done
    // Four loads 12 bytes apart, the last reaching byte 36 + 16 = 52 of the block. That is 4 past
    // the 48 bytes used, which is where the + 4 comes from.
    for (; (i + 16) * 3 + 4 <= bytes; i += 16)
    {
        const unsigned char* s = src + i * 3;
        __m128i* d = reinterpret_cast<__m128i*>(dst + i * 4);
        for (int k = 0; k < 4; ++k)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12 * k));
            _mm_storeu_si128(d + k, _mm_or_si128(_mm_shuffle_epi8(v, shuffle), opaque));
        }
    }
    // Picks up what the 16-pixel loop could not take, four pixels at a time. A load still reads 4
    // bytes more than it uses, so the final pixels of the input are left to the caller.
    for (; i * 3 + 16 <= bytes; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4),
                         _mm_or_si128(_mm_shuffle_epi8(v, shuffle), opaque));
    }
    return i;
}

// The counterpart of the wider swap32 kernels for bgraToRgba. It takes keepAlpha rather than the
// bits to force, and writes through alphaAnd without a null test.
__attribute__((target("ssse3"))) size_t bgraToRgbaSsse3(const unsigned char* src,
                                                        unsigned char* dst, size_t count,
                                                        bool keepAlpha, unsigned* alphaAnd)
{
    const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i forced = _mm_set1_epi32(keepAlpha ? 0 : int(0xFF000000u));
    __m128i all = _mm_set1_epi32(-1);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i out = _mm_or_si128(_mm_shuffle_epi8(v, shuffle), forced);
        all = _mm_and_si128(all, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), out);
    }
    // The top byte of the four lanes AND-ed together is the AND of the alphas. With fewer than
    // four pixels the lanes are still all ones and the caller's value stands.
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), all);
    *alphaAnd &= (lanes[0] & lanes[1] & lanes[2] & lanes[3]) >> 24;
    return i;
}
#endif

} // namespace

// Takes effect at the next has... test; the processor's recorded features are untouched, so
// raising the limit again restores the wider kernels. It does not govern the 128-bit loops in
// expand1, rgb16ToRgba, fillAlternating and fillBytes, which run without a test. The variable is a
// plain one, so it must not be changed while another thread converts.
void limitKernelWidth(KernelWidth width)
{
    widthLimit = width;
}

KernelWidth kernelWidthLimit()
{
    return widthLimit;
}

// Gives the processor's features already cut down by the width limit. The result is a copy: a
// later limitKernelWidth does not alter a set handed out earlier.
KernelSet KernelSet::choose()
{
    KernelSet k;
#if IMAGE_X86
    k.ssse3 = hasSsse3();
    k.sse41 = hasSse41();
    k.avx2 = hasAvx2();
    k.avx512 = hasAvx512();
    k.vbmi = hasVbmi();
    k.vbmi2 = hasVbmi2();
#endif
    return k;
}

void swapRedBlue24(unsigned char* dst, const unsigned char* src, size_t count)
{
    size_t i = 0;
#if IMAGE_X86
    if (hasSsse3())
        i = swap24Ssse3(dst, src, count);
#endif
    for (; i < count; ++i)
    {
        // First and middle are read before anything is stored, so the exchange also works when dst
        // equals src.
        const unsigned char first = src[i * 3];
        const unsigned char middle = src[i * 3 + 1];
        dst[i * 3] = src[i * 3 + 2];
        dst[i * 3 + 1] = middle;
        dst[i * 3 + 2] = first;
    }
}

void swapRedBlue32(unsigned char* dst, const unsigned char* src, size_t count)
{
    size_t i = 0;
#if IMAGE_X86
    // Alpha passes through unchanged here: no bits are forced and no AND is asked for. Of 23
    // pixels, AVX2 takes 16, SSSE3 the next 4 and the plain loop the last 3.
    if (hasAvx2())
        i = swap32Avx2(dst, src, count, 0, nullptr);
    if (hasSsse3())
        i += swap32Ssse3(dst + i * 4, src + i * 4, count - i);
#endif
    for (; i < count; ++i)
        store32(dst + i * 4, swapWord(load32(src + i * 4)));
}

void bgrToRgba(const unsigned char* src, unsigned char* dst, size_t count)
{
    size_t i = 0;
#if IMAGE_X86
    if (hasAvx2())
        i = bgrToRgbaAvx2(src, dst, count);
    if (hasSsse3())
        i += bgrToRgbaSsse3(src + i * 3, dst + i * 4, count - i);
#endif
    // With SSSE3 in use and at least two pixels to convert, at least the last two arrive here,
    // because that kernel's loads read past the pixels they convert. This loop touches exactly
    // three source bytes a pixel.
    for (; i < count; ++i)
        store32(dst + i * 4, rgbaWord(src[i * 3 + 2], src[i * 3 + 1], src[i * 3], 255));
}

// Returns the bitwise AND of the alphas written: 255 exactly when each of them is 255, which
// includes forced alpha and a count of 0. Other results are not an alpha level, since 0xF0 and
// 0x0F give 0, so the useful test is against 255.
unsigned bgraToRgba(const unsigned char* src, unsigned char* dst, size_t count, bool keepAlpha)
{
    unsigned alphaAnd = 255;
    size_t i = 0;
#if IMAGE_X86
    if (hasAvx512())
        i = swap32Avx512(dst, src, count, keepAlpha ? 0 : 0xFF000000u, &alphaAnd);
    // Adds to i rather than setting it, because the AVX-512 kernel may already have done a part.
    // The same alphaAnd goes through the whole chain, so each stage narrows it further.
    if (hasAvx2())
        i +=
            swap32Avx2(dst + i * 4, src + i * 4, count - i, keepAlpha ? 0 : 0xFF000000u, &alphaAnd);
    if (hasSsse3())
        i += bgraToRgbaSsse3(src + i * 4, dst + i * 4, count - i, keepAlpha, &alphaAnd);
#endif
    const uint32_t forced = keepAlpha ? 0 : 0xFF000000u;
    for (; i < count; ++i)
    {
        const uint32_t out = swapWord(load32(src + i * 4)) | forced;
        alphaAnd &= out >> 24;
        store32(dst + i * 4, out);
    }
    return alphaAnd;
}

namespace
{

#if IMAGE_X86
// Eight indices a step, the entries gathered into two registers by inserts,
// which take the load ports where plain 4-byte stores would crowd the store
// port. Returns the pixels done.
__attribute__((target("sse4.1"))) size_t expand8Sse41(const unsigned char* src, size_t count,
                                                      const uint32_t* table, unsigned char* dst)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t v;
        // memcpy reads eight indices from an address that need not be aligned. The first index
        // lands in the lowest byte, so rising shifts give the pixels in order.
        std::memcpy(&v, src + i, 8);
        __m128i low = _mm_cvtsi32_si128(int(table[v & 255]));
        low = _mm_insert_epi32(low, int(table[(v >> 8) & 255]), 1);
        low = _mm_insert_epi32(low, int(table[(v >> 16) & 255]), 2);
        low = _mm_insert_epi32(low, int(table[(v >> 24) & 255]), 3);
        __m128i high = _mm_cvtsi32_si128(int(table[(v >> 32) & 255]));
        high = _mm_insert_epi32(high, int(table[(v >> 40) & 255]), 1);
        high = _mm_insert_epi32(high, int(table[(v >> 48) & 255]), 2);
        // The shift by 56 leaves a single byte, so no mask is needed for the last index.
        high = _mm_insert_epi32(high, int(table[v >> 56]), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), high);
    }
    return i;
}

// 64 indices a step: each channel byte is looked up in its 256-byte plane
// by two 128-byte permutes, chosen between by the index's top bit, and the
// four channels are interleaved into pixels. The indices are first put in the
// order the interleaving unpacks (within 16-byte lanes) need, so that each
// store holds 16 consecutive pixels. Returns the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t
expand8Vbmi(const unsigned char* src, size_t count, const ByteTable& table, unsigned char* dst)
{
    __m512i low[4][2], high[4][2];
    for (int c = 0; c < 4; ++c)
    {
        // These are aligned loads, so the planes of a ByteTable must lie on 64-byte boundaries.
        low[c][0] = _mm512_load_si512(table.planes[c]);
        low[c][1] = _mm512_load_si512(table.planes[c] + 64);
        high[c][0] = _mm512_load_si512(table.planes[c] + 128);
        high[c][1] = _mm512_load_si512(table.planes[c] + 192);
    }
    // Byte 4j + k of lane L takes the index of pixel 16j + 4L + k.
    alignas(64) unsigned char order[64];
    // Lane 1 receives pixels 4 to 7, 20 to 23, 36 to 39 and 52 to 55, that is, one group of four
    // for each of the four stores below.
    for (int lane = 0; lane < 4; ++lane)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                order[16 * lane + 4 * j + k] = (unsigned char)(16 * j + 4 * lane + k);
    const __m512i spread = _mm512_load_si512(order);
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
    {
        // The zero-masking form: the plain one starts from an undefined
        // register, which GCC then warns of.
        const __m512i index =
            _mm512_maskz_permutexvar_epi8(~__mmask64(0), spread, _mm512_loadu_si512(src + i));
        // The permutes look at an index's low seven bits and ignore the eighth. Index 200 reads
        // position 72 of both halves, and its set top bit picks the upper half, entry 128 + 72.
        const __mmask64 upper = _mm512_movepi8_mask(index);
        __m512i channel[4];
        for (int c = 0; c < 4; ++c)
            channel[c] =
                _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(low[c][0], index, low[c][1]),
                                       _mm512_permutex2var_epi8(high[c][0], index, high[c][1]));
        // Two rounds of interleaving: bytes into red-green and blue-alpha pairs, then pairs into
        // pixels. The four results hold pixels 0 to 15, 16 to 31, 32 to 47 and 48 to 63, and must
        // be stored in that order.
        const __m512i rgLow = _mm512_unpacklo_epi8(channel[0], channel[1]);
        const __m512i rgHigh = _mm512_unpackhi_epi8(channel[0], channel[1]);
        const __m512i baLow = _mm512_unpacklo_epi8(channel[2], channel[3]);
        const __m512i baHigh = _mm512_unpackhi_epi8(channel[2], channel[3]);
        _mm512_storeu_si512(dst + i * 4, _mm512_unpacklo_epi16(rgLow, baLow));
        _mm512_storeu_si512(dst + i * 4 + 64, _mm512_unpackhi_epi16(rgLow, baLow));
        _mm512_storeu_si512(dst + i * 4 + 128, _mm512_unpacklo_epi16(rgHigh, baHigh));
        _mm512_storeu_si512(dst + i * 4 + 192, _mm512_unpackhi_epi16(rgHigh, baHigh));
    }
    return i;
}

// 16 indices a step, each channel looked up in its plane by one shuffle, the channels then
// interleaved into pixels. Returns the pixels done.
__attribute__((target("ssse3"))) size_t expandSixteenSsse3(const unsigned char* src, size_t count,
                                                           const SixteenTable& table,
                                                           unsigned char* dst)
{
    // Sixteen entries fit one register per channel, so a single shuffle is the whole lookup. The
    // loads are aligned ones, so the table's planes must lie on 16-byte boundaries.
    __m128i plane[4];
    for (int c = 0; c < 4; ++c)
        plane[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(table.planes[c]));
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // The shuffle uses an index's low four bits but writes zero if its top bit is set. Indices
        // must therefore be below 128 to match the plain loop in expandSixteen, which masks with
        // 15.
        const __m128i r = _mm_shuffle_epi8(plane[0], index);
        const __m128i g = _mm_shuffle_epi8(plane[1], index);
        const __m128i b = _mm_shuffle_epi8(plane[2], index);
        const __m128i a = _mm_shuffle_epi8(plane[3], index);
        const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
        const __m128i baLow = _mm_unpacklo_epi8(b, a), baHigh = _mm_unpackhi_epi8(b, a);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i * 4);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(rgLow, baLow));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rgLow, baLow));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
    }
    return i;
}

// A 256-byte table in four registers, looked up for 64 indices at once: two 128-byte permutes,
// chosen between by each index's top bit.
struct ByteLookup512
{
    __m512i part[4];
};

__attribute__((target("avx512f,avx512bw"))) inline ByteLookup512
loadLookup512(const unsigned char* table)
{
    // Aligned loads: a table passed here needs a 64-byte boundary.
    return {{_mm512_load_si512(table), _mm512_load_si512(table + 64),
             _mm512_load_si512(table + 128), _mm512_load_si512(table + 192)}};
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i
lookUp512(__m512i index, const ByteLookup512& t)
{
    // Both halves are looked up with the low seven bits and the top bit then selects. Index 144
    // reads position 16 in each half and keeps the upper one, table[128 + 16].
    const __m512i low = _mm512_permutex2var_epi8(t.part[0], index, t.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(t.part[2], index, t.part[3]);
    return _mm512_mask_mov_epi8(low, _mm512_movepi8_mask(index), high);
}

// 16 pixels a step, the low bytes of the two registers' words then put in red-first order.
// Returns the pixels done.
// 16 pixels a step. The words are clamped and put in red-first order as bytes of their
// bucket (v / 32, v at most 8191, which encodes as 8192 does) and of their low bits; each colour's
// code is then its bucket's base plus the steps reached, or below 256 the low table's entry.
// Alpha is round(a * 255 / 8192), a rounding high multiply by 1020. Returns the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t
wideToRgbaVbmi(const unsigned char* src, unsigned char* dst, size_t count, const SrgbTable& table,
               unsigned* alphaAnd)
{
    const ByteLookup512 base = loadLookup512(table.base);
    const ByteLookup512 low = loadLookup512(table.low);
    const ByteLookup512 steps[4] = {loadLookup512(table.steps[0]), loadLookup512(table.steps[1]),
                                    loadLookup512(table.steps[2]), loadLookup512(table.steps[3])};
    // Output byte 4p + c (red, green, blue, alpha) is the low byte of word 4p + (2, 1, 0, 3)[c].
    alignas(64) unsigned char order[64];
    // Source words run blue, green, red, alpha, so red is word 2 of a pixel. The factor 2 turns a
    // word number into the position of its low byte: output byte 5, the green of pixel 1, comes
    // from word 5, byte 10.
    static const int WORD[4] = {2, 1, 0, 3};
    for (int k = 0; k < 64; ++k)
        order[k] = (unsigned char)((k / 4 * 4 + WORD[k % 4]) * 2);
    const __m512i pick = _mm512_load_si512(order);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(8191), one = _mm512_set1_epi16(8192);
    const __m512i alphaScale = _mm512_set1_epi16(1020);
    const __m512i offsetBits = _mm512_set1_epi8(31), lowBuckets = _mm512_set1_epi8(8);
    const __m512i step = _mm512_set1_epi8(1);
    // One bit for each output byte, with every fourth set: the alpha positions.
    const __mmask64 alphaBytes = 0x8888888888888888ull;
    __m512i all = _mm512_set1_epi32(-1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        // A signed maximum, so negative words become 0 before the unsigned-style shifts and byte
        // lookups below. One register holds eight pixels of 8 bytes.
        const __m512i a = _mm512_max_epi16(_mm512_loadu_si512(src + i * 8), zero);
        const __m512i b = _mm512_max_epi16(_mm512_loadu_si512(src + i * 8 + 64), zero);
        // Colour stops at 8191 because 8191 >> 5 is 255, the last bucket a byte can number; 8192
        // would give 256 and wrap to bucket 0. Alpha uses the unclipped a and b, as it has its own
        // limit of 8192.
        const __m512i va = _mm512_min_epi16(a, top), vb = _mm512_min_epi16(b, top);
        const __m512i bucket =
            _mm512_permutex2var_epi8(_mm512_srli_epi16(va, 5), pick, _mm512_srli_epi16(vb, 5));
        const __m512i lowByte = _mm512_permutex2var_epi8(va, pick, vb);
        const __m512i offset = _mm512_and_si512(lowByte, offsetBits);
        // Starts from the code at the bucket's first value and adds 1 for each recorded step that
        // the offset has reached. Unused steps hold 32, which an offset of at most 31 cannot
        // reach.
        __m512i code = lookUp512(bucket, base);
        for (const ByteLookup512& s : steps)
            code = _mm512_mask_add_epi8(code, _mm512_cmpge_epu8_mask(offset, lookUp512(bucket, s)),
                                        code, step);
        // Buckets 0 to 7 cover values below 256, where the low byte is the whole value, so `low`
        // gives the code directly. The curve is too steep there for four steps a bucket.
        code = _mm512_mask_mov_epi8(code, _mm512_cmplt_epu8_mask(bucket, lowBuckets),
                                    lookUp512(lowByte, low));
        // The rounding multiply computes (a * 1020 + 16384) >> 15, which equals the plain loop's
        // (a * 255 + 4096) >> 13. Half opacity, 4096, gives exactly 128 both ways.
        const __m512i alpha = _mm512_permutex2var_epi8(
            _mm512_mulhrs_epi16(_mm512_min_epi16(a, one), alphaScale), pick,
            _mm512_mulhrs_epi16(_mm512_min_epi16(b, one), alphaScale));
        const __m512i out = _mm512_mask_mov_epi8(code, alphaBytes, alpha);
        all = _mm512_and_si512(all, out);
        _mm512_storeu_si512(dst + i * 4, out);
    }
    // Colour bytes are in the AND as well, but the final shift drops all but alpha.
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, all);
    uint32_t both = ~0u;
    for (uint32_t lane : lanes)
        both &= lane;
    *alphaAnd &= both >> 24;
    return i;
}
#endif

// Four indices a step, read as one word; the four entries are loaded before
// any is stored.
void expand8(const unsigned char* src, size_t count, const uint32_t* table, unsigned char* dst)
{
    size_t i = 0;
#if IMAGE_X86
    if (hasSse41())
        i = expand8Sse41(src, count, table, dst);
#endif
    for (; i + 4 <= count; i += 4)
    {
        // Relies on load32 putting the first index in the low byte. `v >> 24` needs no mask, as
        // one byte remains.
        const uint32_t v = load32(src + i);
        const uint32_t a = table[v & 255], b = table[(v >> 8) & 255];
        const uint32_t c = table[(v >> 16) & 255], d = table[v >> 24];
        store32(dst + i * 4, a);
        store32(dst + i * 4 + 4, b);
        store32(dst + i * 4 + 8, c);
        store32(dst + i * 4 + 12, d);
    }
    for (; i < count; ++i)
        store32(dst + i * 4, table[src[i]]);
}

// Eight indices (four bytes) a step, high nibble first.
void expand4(const unsigned char* src, size_t count, const uint32_t* table, unsigned char* dst)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const uint32_t v = load32(src + i / 2);
        // Within each byte the high nibble is the left pixel, hence the shift order 4, 0, 12, 8
        // and so on. Bytes 0x12 0x34 load as 0x3412 in the low half and give entries 1, 2, 3, 4.
        const uint32_t p[8] = {table[(v >> 4) & 15],  table[v & 15],         table[(v >> 12) & 15],
                               table[(v >> 8) & 15],  table[(v >> 20) & 15], table[(v >> 16) & 15],
                               table[(v >> 28) & 15], table[(v >> 24) & 15]};
        std::memcpy(dst + i * 4, p, sizeof p);
    }
    for (; i < count; ++i)
    {
        // At most seven pixels remain. Even positions take the high nibble, and with an odd count
        // the last byte's low nibble is ignored.
        const unsigned byte = src[i / 2];
        store32(dst + i * 4, table[(i & 1) ? byte & 15 : byte >> 4]);
    }
}

// Eight pixels a byte, chosen between the two entries by a mask per bit.
void expand1(const unsigned char* src, size_t count, const uint32_t* table, unsigned char* dst)
{
    size_t i = 0;
#if IMAGE_X86
    // These are baseline SSE2 operations, so the loop runs on x86 without a has... test and is not
    // affected by the width limit.
    const __m128i zero = _mm_set1_epi32(int(table[0]));
    const __m128i one = _mm_set1_epi32(int(table[1]));
    const __m128i high = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
    const __m128i low = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
    for (; i + 8 <= count; i += 8)
    {
        // The byte is copied to four lanes and each lane tests its own bit, the highest bit being
        // the leftmost pixel. A set bit turns the lane to all ones, which keeps `one`; a clear bit
        // keeps `zero`. 0xA0 gives entries 1, 0, 1, 0 and then four 0s.
        const __m128i byte = _mm_set1_epi32(src[i / 8]);
        const __m128i first = _mm_cmpeq_epi32(_mm_and_si128(byte, high), high);
        const __m128i second = _mm_cmpeq_epi32(_mm_and_si128(byte, low), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4),
                         _mm_or_si128(_mm_and_si128(first, one), _mm_andnot_si128(first, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16),
                         _mm_or_si128(_mm_and_si128(second, one), _mm_andnot_si128(second, zero)));
    }
#endif
    for (; i < count; ++i)
        store32(dst + i * 4, table[(src[i / 8] >> (7 - (i & 7))) & 1]);
}

} // namespace

// Widths 8, 4 and 1 have their own routines; the loop below takes widths that divide 8, in
// practice 2. Indices are not checked against the table, so it must hold 1 << bits entries. bits
// must not be 0, as it is a divisor.
void expandIndices(const unsigned char* src, int bits, size_t count, const uint32_t* table,
                   unsigned char* dst)
{
    if (bits == 8)
        return expand8(src, count, table, dst);
    if (bits == 4)
        return expand4(src, count, table, dst);
    if (bits == 1)
        return expand1(src, count, table, dst);
    const unsigned perByte = 8u / unsigned(bits);
    const unsigned mask = (1u << bits) - 1u;
    size_t i = 0;
    for (size_t b = 0; i < count; ++b)
    {
        const unsigned byte = src[b];
        for (unsigned k = 0; k < perByte && i < count; ++k, ++i)
        {
            // The leftmost pixel sits in the highest bits. For 2-bit pixels the shifts are 6, 4,
            // 2, 0, so byte 0x1B gives indices 0, 1, 2, 3.
            const unsigned index = (byte >> (8u - unsigned(bits) * (k + 1))) & mask;
            store32(dst + i * 4, table[index]);
        }
    }
}

// Reads 256 entries, so a shorter palette must be padded first. The colours are kept twice: whole
// words for the plain and SSE4.1 lookups, and split by output byte for the kernel that looks up
// one channel at a time.
ByteTable::ByteTable(const uint32_t* table)
{
    for (unsigned i = 0; i < 256; ++i)
    {
        words[i] = table[i];
        for (unsigned c = 0; c < 4; ++c)
            planes[c][i] = (unsigned char)(table[i] >> (8 * c));
    }
}

void expandBytes(const unsigned char* src, size_t count, const ByteTable& table, unsigned char* dst)
{
    size_t i = 0;
#if IMAGE_X86
    if (hasVbmi())
        i = expand8Vbmi(src, count, table, dst);
#endif
    // Does the whole row when the wide kernel is not available, otherwise the fewer than 64
    // indices it left.
    expand8(src + i, count - i, table.words, dst + i * 4);
}

// The same double form as ByteTable, for exactly 16 entries.
SixteenTable::SixteenTable(const uint32_t* table)
{
    for (unsigned i = 0; i < 16; ++i)
    {
        words[i] = table[i];
        for (unsigned c = 0; c < 4; ++c)
            planes[c][i] = (unsigned char)(table[i] >> (8 * c));
    }
}

void expandSixteen(const unsigned char* src, size_t count, const SixteenTable& table,
                   unsigned char* dst)
{
    size_t i = 0;
#if IMAGE_X86
    if (hasSsse3())
        i = expandSixteenSsse3(src, count, table, dst);
#endif
    // The mask keeps the lookup inside the 16 words whatever the byte holds.
    for (; i < count; ++i)
        store32(dst + i * 4, table.words[src[i] & 15]);
}

// Tabulates the sRGB curve for linear values in units of 1/8192 and derives two forms from it:
// byWord for the plain loop, and base, steps and low for the vector kernel. stepsFit records
// whether the compact form reproduces the curve; wideToRgba avoids the kernel if it does not.
SrgbTable::SrgbTable() : base(), low(), steps(), stepsFit(true)
{
    for (unsigned u = 0; u <= 8192; ++u)
    {
        const double v = u / 8192.0;
        // The standard sRGB encoding: a straight line near black and a power curve above it.
        const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        colour[u] = (unsigned char)std::lround(encoded * 255);
    }
    for (unsigned bucket = 0; bucket < 256; ++bucket)
    {
        // The loop counter does double duty: in this line it is a value from 0 to 255, in the next
        // the number of a bucket of 32 values.
        low[bucket] = colour[bucket];
        base[bucket] = colour[bucket * 32];
        unsigned rises = 0;
        // Starts at 1, as the code at offset 0 is already the base.
        for (unsigned offset = 1; offset < 32; ++offset)
        {
            const unsigned at = bucket * 32 + offset;
            // Records one step for each code gained, so a jump of two codes stores the same offset
            // twice. Steps past the fourth are counted but not stored, to keep the write inside
            // the array.
            for (unsigned k = colour[at - 1]; k < colour[at]; ++k, ++rises)
                if (rises < 4)
                    steps[rises][bucket] = (unsigned char)offset;
        }
        for (unsigned k = rises; k < 4; ++k)
            steps[k][bucket] = 32;
        // Buckets 0 to 7 may exceed four steps, because the kernel reads `low` for them. Bucket 0
        // alone climbs from code 0 to 12.
        if (bucket >= 8 && rises > 4)
            stepsFit = false;
    }
    // Covers all 65536 bit patterns as signed words, so the plain loop can look a colour up
    // without clamping: 0xFFFF is -1 and gives the code for 0, while 0x7FFF is held to 8192 and
    // gives 255.
    for (unsigned word = 0; word < 65536; ++word)
    {
        const int v = int16_t(uint16_t(word));
        byWord[word] = colour[v < 0 ? 0 : v > 8192 ? 8192 : v];
    }
    // The kernel takes 8192 (1.0) as 8191, to keep buckets below 256.
    stepsFit = stepsFit && colour[8191] == colour[8192];
}

// Colour goes through the sRGB curve, while alpha is scaled linearly. Returns the AND of the
// alphas written, as bgraToRgba does, and 255 for a count of 0.
unsigned wideToRgba(const unsigned char* src, unsigned char* dst, size_t count,
                    const SrgbTable& table)
{
    unsigned alphaAnd = 255;
    size_t i = 0;
#if IMAGE_X86
    if (hasVbmi() && table.stepsFit)
        i = wideToRgbaVbmi(src, dst, count, table, &alphaAnd);
#endif
    for (; i < count; ++i)
    {
        uint64_t p;
        std::memcpy(&p, src + i * 8, 8); // blue, green, red, alpha words
        // Alpha has no table, so it is clamped here: a negative word becomes 0 and anything over
        // 8192 becomes 8192, which scales to 255.
        const int alpha = std::min(std::max(int(int16_t(uint16_t(p >> 48))), 0), 8192);
        // round(a * 255 / 8192), exactly: halves round up, as lround does for positives.
        const unsigned a = (unsigned(alpha) * 255 + 4096) >> 13;
        alphaAnd &= a;
        store32(dst + i * 4,
                rgbaWord(table.byWord[uint16_t(p >> 32)], table.byWord[uint16_t(p >> 16)],
                         table.byWord[uint16_t(p)], a));
    }
    return alphaAnd;
}

// Holds both pixels of each possible byte in one 64-bit word, the high nibble's colour in the low
// half so that a little-endian store writes it first. Byte 0x2F pairs table[2] with table[15]. All
// 16 palette entries are read.
NibblePairs::NibblePairs(const uint32_t* table)
{
    for (unsigned b = 0; b < 256; ++b)
        pairs[b] = table[b >> 4] | uint64_t(table[b & 15]) << 32;
}

void expandNibbles(const unsigned char* src, size_t count, const NibblePairs& pairs,
                   unsigned char* dst)
{
    const uint64_t* pair = pairs.pairs;
    const size_t whole = count / 2; // bytes of two pixels
    size_t b = 0;
    // Four source bytes give eight pixels, or 32 output bytes. All four pairs are fetched before
    // the first store.
    for (; b + 4 <= whole; b += 4)
    {
        const uint32_t v = load32(src + b);
        const uint64_t p0 = pair[v & 255], p1 = pair[(v >> 8) & 255];
        const uint64_t p2 = pair[(v >> 16) & 255], p3 = pair[v >> 24];
        std::memcpy(dst + b * 8, &p0, 8);
        std::memcpy(dst + b * 8 + 8, &p1, 8);
        std::memcpy(dst + b * 8 + 16, &p2, 8);
        std::memcpy(dst + b * 8 + 24, &p3, 8);
    }
    for (; b < whole; ++b)
        std::memcpy(dst + b * 8, &pair[src[b]], 8);
    // An odd count ends on the high nibble of one more byte, which is the low half of its pair.
    // For 5 pixels two bytes are done whole and the fifth comes from src[2]; just 4 bytes are
    // written, so nothing lands past the row.
    if (count & 1)
        store32(dst + whole * 8, uint32_t(pair[src[whole]]));
}

void rgb16ToRgba(const unsigned char* src, unsigned char* dst, size_t count, bool green6)
{
    // round(v * 255 / 31) is (v * 527 + 23) >> 6 for every 5-bit v, and
    // round(v * 255 / 63) is (v * 259 + 33) >> 6 for every 6-bit v.
    size_t i = 0;
#if IMAGE_X86
    // Kernels hand on what they leave: of 61 pixels AVX-512 does 32, AVX2 16, the 128-bit loop
    // below 8 and the plain loop 5.
    if (hasAvx512())
        i = rgb16Avx512(src, dst, count, green6);
    if (hasAvx2())
        i += rgb16Avx2(src + i * 2, dst + i * 4, count - i, green6);
    const __m128i five = _mm_set1_epi16(31);
    const __m128i six = _mm_set1_epi16(63);
    const __m128i mul5 = _mm_set1_epi16(527), add5 = _mm_set1_epi16(23);
    const __m128i mul6 = _mm_set1_epi16(259), add6 = _mm_set1_epi16(33);
    const __m128i opaque = _mm_set1_epi16(short(0xFF00));
    // Same arithmetic as the wider kernels, in baseline SSE2 and so without a test. With a single
    // 16-byte lane the unpacked halves are already in pixel order.
    for (; i + 8 <= count; i += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 2));
        __m128i r, g;
        if (green6)
        {
            r = _mm_srli_epi16(v, 11);
            g = _mm_and_si128(_mm_srli_epi16(v, 5), six);
            g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, mul6), add6), 6);
        }
        else
        {
            r = _mm_and_si128(_mm_srli_epi16(v, 10), five);
            g = _mm_and_si128(_mm_srli_epi16(v, 5), five);
            g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, mul5), add5), 6);
        }
        r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r, mul5), add5), 6);
        __m128i b = _mm_and_si128(v, five);
        b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, mul5), add5), 6);
        const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
        const __m128i ba = _mm_or_si128(b, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), _mm_unpackhi_epi16(rg, ba));
    }
#endif
    for (; i < count; ++i)
    {
        // Builds the little-endian word from bytes, so src needs no alignment.
        const unsigned v = unsigned(src[i * 2]) | unsigned(src[i * 2 + 1]) << 8;
        const unsigned r = green6 ? v >> 11 : (v >> 10) & 31;
        // Here g is the scaled sum before its shift, as the two widths use different constants;
        // the >> 6 follows in the call below.
        const unsigned g = green6 ? ((v >> 5) & 63) * 259 + 33 : ((v >> 5) & 31) * 527 + 23;
        store32(dst + i * 4,
                rgbaWord((r * 527 + 23) >> 6, g >> 6, ((v & 31) * 527 + 23) >> 6, 255));
    }
}

// Alternation starts with `first` at dst itself, not at the row's start. Passing the same colour
// twice, as decodeHuffman does, makes it a solid fill, and a count of 0 writes nothing.
void fillAlternating(unsigned char* dst, uint32_t first, uint32_t second, size_t count)
{
    size_t i = 0;
#if IMAGE_X86
    const __m128i pattern = _mm_setr_epi32(int(first), int(second), int(first), int(second));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), pattern);
#endif
    // The vector loop stops at a multiple of four, so the parity of i still tells which colour is
    // due.
    for (; i < count; ++i)
        store32(dst + i * 4, (i & 1) ? second : first);
}

void fillBytes(unsigned char* dst, unsigned char value, size_t count)
{
    // Short runs, the usual kind, take two overlapping stores of a fixed size.
    const uint64_t v8 = 0x0101010101010101ull * value;
    // The overlapping final store below reaches back 16 bytes from the end, so it must not run for
    // shorter counts.
    if (count >= 16)
    {
#if IMAGE_X86
        const __m128i v = _mm_set1_epi8(char(value));
        size_t i = 0;
        for (; i + 16 <= count; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        // Covers the remainder by rewriting some bytes with the same value: for 20 bytes the loop
        // fills 0 to 15 and this store 4 to 19.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + count - 16), v);
#else
        std::memset(dst, value, count);
#endif
    }
    else if (count >= 8)
    {
        // For 11 bytes the two stores cover 0 to 7 and 3 to 10. They meet or overlap for lengths
        // from 8 to 15, so no loop is needed.
        std::memcpy(dst, &v8, 8);
        std::memcpy(dst + count - 8, &v8, 8);
    }
    else if (count >= 4)
    {
        // The eight bytes of v8 are equal, so copying its first four works in either byte order.
        // For 5 bytes the stores cover 0 to 3 and 1 to 4.
        std::memcpy(dst, &v8, 4);
        std::memcpy(dst + count - 4, &v8, 4);
    }
    else if (count >= 2)
    {
        std::memcpy(dst, &v8, 2);
        std::memcpy(dst + count - 2, &v8, 2);
    }
    else if (count == 1)
    {
        // A count of 0 falls through all branches and leaves dst untouched.
        dst[0] = value;
    }
}

} // namespace Image
