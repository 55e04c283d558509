// Every replaceable form that the program or its libraries may pair up (the
// GL driver's LLVM uses the nothrow ones), so that each new meets its own
// delete.
#include <atomic>
#include <cstdlib>
#include <new>

#include "CountingNew.h"

namespace
{
std::atomic<long> allocations{0};
std::atomic<long> untilFailure{0}; // allocations left until the one that fails; 0 for none

void* allocate(std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (untilFailure.load(std::memory_order_relaxed) > 0 &&
        untilFailure.fetch_sub(1, std::memory_order_relaxed) == 1)
        return nullptr;
    return std::malloc(size ? size : 1);
}
} // namespace

long allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

void failAllocation(long n)
{
    untilFailure.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
