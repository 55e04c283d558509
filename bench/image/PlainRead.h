#ifndef BENCH_PLAIN_READ_H
#define BENCH_PLAIN_READ_H

#include <cstddef>

// The `size` bytes of the file at `path` in a new malloc'd array (release
// with free), or null.
unsigned char* freadWholeFile(const char* path, size_t size);

#endif
