// The floor the reader is measured against: a file read whole with fread into
// a new array, as the simplest user code would. Kept in its own translation
// unit, like the library's reader, so neither side is inlined into the loop.
#include "PlainRead.h"

#include <cstdio>
#include <cstdlib>

unsigned char* freadWholeFile(const char* path, size_t size)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    const bool ok = bytes && std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    if (!ok)
    {
        std::free(bytes);
        return nullptr;
    }
    return bytes;
}
