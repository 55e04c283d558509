// PeakBytes: operator new and delete replaced, counting the bytes they hold.
#include "PeakBytes.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{

// Both counters are set to zero before the program runs its first constructor, so blocks allocated
// while static objects are built are counted as well.
std::size_t live = 0;
std::size_t peak = 0;

} // namespace

std::size_t liveBytes()
{
    return live;
}

void resetPeakBytes()
{
    peak = live;
}

std::size_t peakBytes()
{
    return peak;
}

void* countedAllocate(std::size_t n)
{
    // Each block carries its size in front. The gap is as wide as the strictest standard
    // alignment, so the pointer handed out stays as aligned as malloc's own. With an alignment of
    // 16, a request for 100 bytes takes 116 and counts 100.
    void* block = std::malloc(n + alignof(std::max_align_t));
    if (!block)
        return nullptr;
    *static_cast<std::size_t*>(block) = n;
    live += n;
    peak = std::max(peak, live);
    return static_cast<char*>(block) + alignof(std::max_align_t);
}

void countedRelease(void* p)
{
    if (!p)
        return;
    void* block = static_cast<char*>(p) - alignof(std::max_align_t);
    // The size is read back from the gap, so the pointer must be one that countedAllocate
    // returned.
    live -= *static_cast<std::size_t*>(block);
    std::free(block);
}

void* operator new(std::size_t n)
{
    if (void* p = countedAllocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return countedAllocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return countedAllocate(n);
}
void operator delete(void* p) noexcept
{
    countedRelease(p);
}
void operator delete[](void* p) noexcept
{
    countedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    countedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    countedRelease(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    countedRelease(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    countedRelease(p);
}
