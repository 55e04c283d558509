// decodeBmp side by side with stb_image forced to 4 channels, on the same
// files: 512 x 512 24-bit, 2048 x 2048 32-bit, 1024 x 1024 8-bit with a colour
// table, and 2048 x 2048 RLE8 of long runs and of dithered runs of 1 to 4
// pixels (stb_image, which has no RLE, reads the same pictures stored
// uncompressed); each from bytes in memory and from the file.
// Also decodeBmp's RLE8 and RLE4 output speed in GB/s of RGBA.
#ifndef BENCH_DECODE_BENCH_H
#define BENCH_DECODE_BENCH_H

#include "RatioReporter.h"

// Writes the files (to a temporary directory of their own) and registers the
// benchmarks; false when the files cannot be written.
bool registerDecodeBenchmarks();

// Prints whether both decoders give the same pixels, the ratios
// decodeBmp / stb_image, and the RLE speeds; then removes the files.
void printDecodeResults(const RatioReporter& reporter);

#endif
