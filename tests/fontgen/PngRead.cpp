// stb_image for the tests' reading of PNG pages, its functions static to this unit, which is
// compiled without warnings: they are third-party code's.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include "FontgenRun.h"

bool readGreyPng(const std::string& path, Page& page, int& channels)
{
    int w = 0, h = 0;
    if (!stbi_info(path.c_str(), &w, &h, &channels))
        return false;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 1);
    if (!pixels)
        return false;
    page.width = w;
    page.height = h;
    page.pixels.assign(pixels, pixels + std::size_t(w) * std::size_t(h));
    stbi_image_free(pixels);
    return true;
}

bool readRgbaPng(const std::string& path, Page& page, int& channels)
{
    int w = 0, h = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels)
        return false;
    page.width = w;
    page.height = h;
    page.pixels.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}
