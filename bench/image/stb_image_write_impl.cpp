// stb_image_write compiled once for the benchmarks' PNG payloads.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "BenchPictures.h"

namespace
{

// The PNG writer may hand over its output in pieces, so each call adds at the end and keeps what
// came before; context is the Bytes that pngOf passes.
void append(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Bytes pngOf(const unsigned char* rgba, int width, int height)
{
    Bytes out;
    // The stride leaves no padding between rows: 3 pixels of 4 channels take 12 bytes.
    stbi_write_png_to_func(append, &out, width, height, 4, rgba, width * 4);
    return out;
}
