// stb_image, compiled once for the font library's PNG and TGA pages. Its functions are static
// (STB_IMAGE_STATIC), so they cannot meet another copy linked into the same program, and only
// the two formats pages come in, from memory, are built in. The unit is compiled without
// warnings: they are third-party code's.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include <climits>
#include <string>

#include "FontPages.h"

namespace viewer
{

namespace
{

void freePixels(unsigned char* pixels)
{
    stbi_image_free(pixels);
}

} // namespace

bool decodeStbPage(const unsigned char* bytes, std::size_t size, int width, int height,
                   PagePicture& picture, std::string& error)
{
    if (size > static_cast<std::size_t>(INT_MAX))
    {
        error = "The page file is too large.";
        return false;
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // The size is checked before decoding, so a small file cannot make a large picture.
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels))
    {
        error = "The page is neither a BMP, a PNG nor a TGA picture.";
        return false;
    }
    if (w != width || h != height)
    {
        error = pageSizeMismatch(w, h, width, height);
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!pixels || w != width || h != height)
    {
        if (pixels)
            stbi_image_free(pixels);
        const std::string reason = stbi_failure_reason();
        // Said as the codec says it, so that the loader reports a shortage the same way.
        error = reason == "outofmem" ? "Failed to allocate memory."
                                     : "The page cannot be decoded: " + reason + ".";
        return false;
    }
    picture.width = w;
    picture.height = h;
    picture.stb = {pixels, freePixels};
    picture.hasAlpha = false;
    if (channels == 2 || channels == 4)
    {
        const std::size_t count = std::size_t(w) * std::size_t(h);
        for (std::size_t i = 0; i < count && !picture.hasAlpha; ++i)
            picture.hasAlpha = pixels[i * 4 + 3] != 255;
    }
    return true;
}

} // namespace viewer
