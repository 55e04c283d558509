// encodeBmp side by side with a memcpy of its input picture (1024 x 1024 RGBA, 4 MiB, warm),
// for every kind: true colour from noise, palettes of noise in as many colours as the depth
// holds, and RLE of runs of 8 to 64 pixels and of 1 to 4. Each kind runs with the kernels as
// wide as this processor allows and again held to AVX2, SSE4.1, SSSE3 and SSE2, as machines
// without the wider registers run them. The output vector is kept from one call to the next,
// as a program saving pictures of one size over and over keeps it.
#ifndef BENCH_ENCODE_BENCH_H
#define BENCH_ENCODE_BENCH_H

#include "RatioReporter.h"

// Makes the pictures and registers the benchmarks; false when a picture cannot be made or
// encoded.
bool registerEncodeBenchmarks();

// The ratios encodeBmp / memcpy with each kind's limit.
void printEncodeResults(const RatioReporter& reporter);

#endif
