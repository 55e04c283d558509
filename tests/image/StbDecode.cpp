// stb_image compiled for the tests, its BMP reader alone; its functions are static, so they
// cannot meet another copy in the same program.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "StbDecode.h"

Bytes stbDecodeRgba(const Bytes& file)
{
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if (!pixels)
        return Bytes();
    Bytes rgba(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return rgba;
}
