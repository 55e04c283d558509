// stb_image_write, compiled here alone: its functions are static (STB_IMAGE_WRITE_STATIC), and
// the unit is compiled without warnings, as they are third-party code's.
#include "../StbWriteAllocation.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "PngPage.h"

#include <new>

namespace
{

struct Output
{
    std::string& png;
    bool failed;
};

// Called once with the whole file. No exception may pass through stb's C code.
void append(void* context, void* data, int size)
{
    Output& out = *static_cast<Output*>(context);
    try
    {
        out.png.append(static_cast<const char*>(data), std::size_t(size));
    }
    catch (const std::bad_alloc&)
    {
        out.failed = true;
    }
}

bool encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels,
               std::string& png)
{
    png.clear();
    Output out{png, false};
    // stb returns 0 when some of its allocations fail; the others throw (StbWriteAllocation.h).
    int written = 0;
    try
    {
        written = stbi_write_png_to_func(append, &out, width, height, channels, pixels.data(),
                                         width * channels);
    }
    catch (const std::bad_alloc&)
    {
        written = 0;
    }
    return written != 0 && !out.failed;
}

} // namespace

bool encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png)
{
    return encodePng(pixels, width, height, 1, png);
}

bool encodeRgbaPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png)
{
    return encodePng(pixels, width, height, 4, png);
}
