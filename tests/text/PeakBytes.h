// PeakBytes: the bytes a program's C++ allocations hold, and their peak, for a test that shows
// what a step costs in memory. Linking PeakBytes.cpp replaces the global operator new and delete
// (in their own file, so that the compiler never sees them inlined beside a new-expression);
// countedAllocate and countedRelease are the same, for a library's own allocator hooks.
#ifndef VIEWER_TESTS_PEAK_BYTES_H
#define VIEWER_TESTS_PEAK_BYTES_H

#include <cstddef>

std::size_t liveBytes();
// Starts a new peak from the bytes live now; peakBytes() is the most held since.
void resetPeakBytes();
std::size_t peakBytes();

void* countedAllocate(std::size_t n);
void countedRelease(void* p);

#endif
