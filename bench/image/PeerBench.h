// decodeBmp on every kind of bitmap, side by side with wuffs v0.4 (when its release is
// there) and with a warm memcpy of the RGBA output, the floor of any decoder: all 1024 x 1024,
// from bytes in memory, into a picture (and a wuffs buffer) reused from one decode to the
// next. Kinds: 24-bit, 32-bit (40-byte header, and alpha in a 124-byte one), 16-bit 565 and
// 555, 8-, 4- and 1-bit palettes, RLE8 of long runs and of dithered runs of 1 to 4 pixels,
// RLE4.
#ifndef BENCH_PEER_BENCH_H
#define BENCH_PEER_BENCH_H

#include "RatioReporter.h"

// Makes the files in memory and registers the benchmarks; false when one cannot be made.
bool registerPeerBenchmarks();

// Whether the decoders agree on each file, then ours / memcpy, ours / wuffs and
// wuffs / memcpy for each kind.
void printPeerResults(const RatioReporter& reporter);

#endif
