// What the codec's pixel kernels, decoding and encoding, share: which instruction sets they may
// use (the processor's, within a limit the tests and benchmarks set) and unaligned 32-bit
// words.
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_BMP_SIMD_H
#define IMAGE_BMP_SIMD_H

#include <cstdint>
#include <cstring>

// Byte shuffles need SSSE3, which x86-64's baseline lacks: kernels that use more than SSE2
// are compiled for their set separately (target attributes) and chosen at run time.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IMAGE_X86 1
#else
#define IMAGE_X86 0
#endif

namespace Image
{

// The widest instruction sets the kernels may use; the processor's own set is
// the limit in any case. For tests, which run every kernel table again with
// the narrower paths that other machines take.
enum class KernelWidth
{
    Portable, // no SIMD beyond the baseline SSE2
    Ssse3,
    Sse41,
    Avx2,
    Widest, // whatever the processor has, AVX-512 included (the default)
};
void limitKernelWidth(KernelWidth width);
// The limit set, for kernels in other files that choose their paths the same way.
KernelWidth kernelWidthLimit();

// The sets the kernels may use now: the processor's (asked once) within the limit.
struct KernelSet
{
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    bool avx512 = false; // F and BW
    bool vbmi = false;   // byte permutes across a 64-byte register
    bool vbmi2 = false;  // byte compresses and expands
    static KernelSet choose();
};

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

} // namespace Image

#endif
