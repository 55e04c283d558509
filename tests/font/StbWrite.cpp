/*
 * Compiles stb_image_write into this unit with internal linkage and turns its int results into
 * bool.
 */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "StbWrite.h"

bool writePng(const std::string& path, int width, int height, int channels,
              const unsigned char* pixels)
{
    return stbi_write_png(path.c_str(), width, height, channels, pixels, width * channels) != 0;
}

bool writeTga(const std::string& path, int width, int height, int channels,
              const unsigned char* pixels)
{
    // A global of stb's, on by default; zero writes the pixels uncompressed.
    stbi_write_tga_with_rle = 0;
    return stbi_write_tga(path.c_str(), width, height, channels, pixels) != 0;
}
