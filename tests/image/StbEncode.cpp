// stb_image_write compiled for the tests; its functions are static, so they cannot meet
// another copy in the same program.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "StbEncode.h"

namespace
{

void append(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Bytes stbPng(const Bytes& pixels, int width, int height, int channels)
{
    Bytes out;
    stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

Bytes stbJpeg(const Bytes& rgb, int width, int height, int quality)
{
    Bytes out;
    stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), quality);
    return out;
}
