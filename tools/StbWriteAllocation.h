// Allocation for stb_image_write, included before it by each tool that compiles it. stb grows its
// buffers without looking at what realloc returned, so past a failed allocation it would write
// through a null or stale pointer. These allocate or throw std::bad_alloc, which the caller of
// stb's writer catches: a shortage becomes a refusal, and what stb held by then is not freed
// (the tools report it and end).
#ifndef TOOLS_STB_WRITE_ALLOCATION_H
#define TOOLS_STB_WRITE_ALLOCATION_H

#include <cstdlib>
#include <new>

inline void* stbWriteMalloc(std::size_t size)
{
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

inline void* stbWriteRealloc(void* p, std::size_t size)
{
    void* grown = std::realloc(p, size);
    if (!grown)
        throw std::bad_alloc();
    return grown;
}

#define STBIW_MALLOC(size) stbWriteMalloc(size)
#define STBIW_REALLOC(p, size) stbWriteRealloc(p, size)
#define STBIW_FREE(p) std::free(p)

#endif // TOOLS_STB_WRITE_ALLOCATION_H
