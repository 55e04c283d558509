// wuffs v0.4's BMP decoder as a benchmark peer, built from the single-file release when the
// build found it (VIEWER_WUFFS_SOURCE) and absent otherwise: then available() is false and
// the benchmarks skip this peer.
#ifndef BENCH_WUFFS_PEER_H
#define BENCH_WUFFS_PEER_H

#include <cstddef>
#include <vector>

namespace wuffsPeer
{

bool available();

// Decodes a bitmap to RGBA (not premultiplied), rows top-down, into `rgba`, which keeps its
// memory from one call to the next as a Picture does; false on any failure.
bool decode(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba,
            int& width, int& height);

} // namespace wuffsPeer

#endif
