// stb_image_write compiled once for bmpconv. Its functions are static, so they cannot meet
// another copy linked into the same program.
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
