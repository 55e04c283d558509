// decodeBmp on the kinds beyond the core ones, each beside what it must keep up with, in the
// same run: RLE8 and RLE4 of a photo dithered to 256 and 16 colours beside the same picture
// as plain 8-bit and 4-bit rows (limit 2x), also with the kernels held to AVX2; 64-bit, OS/2 RLE24,
// a headerless DIB, an OS/2 bitmap array's image and a 256 x 256 icon beside a warm memcpy of their
// output (limit 3x); BI_PNG and BI_JPEG beside decodePng and decodeJpeg on the bare payload
// (limit 1.25x); and the cost per pixel of OS/2 Huffman 1D and of the conversion to sRGB through an
// embedded ICC profile, which have no limit.
#ifndef BENCH_KINDS_BENCH_H
#define BENCH_KINDS_BENCH_H

#include "RatioReporter.h"

// Makes the files in memory and registers the benchmarks; false when one cannot be made.
bool registerKindsBenchmarks();

// The ratios with their limits, and the costs per pixel.
void printKindsResults(const RatioReporter& reporter);

#endif
