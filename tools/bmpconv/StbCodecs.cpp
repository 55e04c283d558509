// stb_image and stb_image_write compiled once for bmpconv. Their functions are static, so they
// cannot meet another copy linked into the same program.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_PNM
#define STBI_ONLY_PSD
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include "../StbWriteAllocation.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "StbCodecs.h"

#include <climits>
#include <cstring>
#include <new>

namespace
{

bool sizeOf(const unsigned char* bytes, std::size_t size, int& width, int& height)
{
    int channels = 0;
    return size <= std::size_t(INT_MAX) &&
           stbi_info_from_memory(bytes, int(size), &width, &height, &channels) && width > 0 &&
           height > 0;
}

void append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    try
    {
        out->insert(out->end(), bytes, bytes + size);
    }
    catch (const std::bad_alloc&)
    {
        out->clear();
        out->shrink_to_fit();
        out->push_back(0); // not a PNG signature: the caller sees the failure
    }
}

} // namespace

bool stbRecognises(const unsigned char* bytes, std::size_t size)
{
    int width = 0, height = 0;
    return sizeOf(bytes, size, width, height);
}

bool stbDecode(const unsigned char* bytes, std::size_t size, Image::Picture& picture,
               std::string& reason)
{
    picture.clear();
    int width = 0, height = 0, channels = 0;
    if (!sizeOf(bytes, size, width, height))
    {
        reason = "Not a picture stb_image can read.";
        return false;
    }
    if (int64_t(width) * height > Image::MAX_PICTURE_PIXELS)
    {
        reason = "Image is too large.";
        return false;
    }
    unsigned char* rgba =
        stbi_load_from_memory(bytes, int(size), &width, &height, &channels, STBI_rgb_alpha);
    if (!rgba)
    {
        reason = std::string("Cannot decode the picture: ") + stbi_failure_reason() + ".";
        return false;
    }
    const bool allocated = picture.allocate(width, height);
    if (allocated)
    {
        std::memcpy(picture.rgba(), rgba, picture.byteSize());
        for (std::size_t i = 3; i < picture.byteSize() && !picture.hasAlpha; i += 4)
            picture.hasAlpha = rgba[i] != 255;
    }
    stbi_image_free(rgba);
    if (!allocated)
        reason = "Failed to allocate memory.";
    return allocated;
}

bool stbEncodePng(const Image::Picture& picture, std::vector<unsigned char>& out,
                  std::string& reason)
{
    out.clear();
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Rows of at most INT_MAX bytes, as stb_image_write counts them.
    if (picture.empty() || std::size_t(picture.width) * 4 > std::size_t(INT_MAX))
    {
        reason = "The picture is empty or too wide for PNG output.";
        return false;
    }
    int written = 0;
    try
    {
        written = stbi_write_png_to_func(append, &out, picture.width, picture.height, 4,
                                         picture.rgba(), picture.width * 4);
    }
    catch (const std::bad_alloc&)
    {
        written = 0;
    }
    if (!written || out.size() < sizeof SIGNATURE ||
        std::memcmp(out.data(), SIGNATURE, sizeof SIGNATURE) != 0)
    {
        out.clear();
        reason = "Failed to allocate memory.";
        return false;
    }
    return true;
}
