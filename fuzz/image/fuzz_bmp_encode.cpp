// Builds a picture from arbitrary bytes and encodes it in every format and both row orders,
// checking what encodeBmp promises: a format the picture fits is written, and decodeBmp gives
// the picture back (alpha dropped where the format has none, 16-bit channels at their nearest
// level); RLE rows stay within rleRowBound of the uncompressed rows; a refusal happens only
// for a picture that does not fit (too many colours, alpha below 255 in a palette, RLE
// top-down) and leaves nothing.
//
// Input: width - 1 (two bytes, 9 bits used), height - 1 (4 bits), the number of colours (0:
// each pixel's four bytes taken as they come), then for a palette its colours (4 bytes each)
// followed by one index a pixel; bytes the input lacks repeat from its start.
#include <viewer/image/Picture.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

using Image::BmpFormat;

const BmpFormat FORMATS[] = {BmpFormat::Auto,     BmpFormat::Rgb24,    BmpFormat::Rgba32,
                             BmpFormat::Rgb565,   BmpFormat::Rgb555,   BmpFormat::Palette8,
                             BmpFormat::Palette4, BmpFormat::Palette1, BmpFormat::Rle8,
                             BmpFormat::Rle4};

unsigned widened(unsigned v, unsigned bits)
{
    const unsigned top = (1u << bits) - 1;
    const unsigned level = (v * top * 2 + 255) / 510;
    return (level * 255 * 2 + top) / (top * 2);
}

// Each byte as a 5-bit and as a 6-bit channel keeps it, worked out once.
struct Widened
{
    unsigned char five[256], six[256];
    Widened()
    {
        for (unsigned v = 0; v < 256; ++v)
        {
            five[v] = (unsigned char)widened(v, 5);
            six[v] = (unsigned char)widened(v, 6);
        }
    }
};

// The picture as the format keeps it.
std::vector<unsigned char> kept(const Image::Picture& picture, BmpFormat format, bool alpha)
{
    static const Widened levels;
    std::vector<unsigned char> rgba(picture.rgba(), picture.rgba() + picture.byteSize());
    const bool keepsAlpha = format == BmpFormat::Rgba32 || (format == BmpFormat::Auto && alpha);
    const bool sixteen = format == BmpFormat::Rgb565 || format == BmpFormat::Rgb555;
    const unsigned char* green = format == BmpFormat::Rgb565 ? levels.six : levels.five;
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        if (!keepsAlpha)
            rgba[i + 3] = 255;
        if (sixteen)
        {
            rgba[i] = levels.five[rgba[i]];
            rgba[i + 1] = green[rgba[i + 1]];
            rgba[i + 2] = levels.five[rgba[i + 2]];
        }
    }
    return rgba;
}

size_t maxColours(BmpFormat format)
{
    switch (format)
    {
    case BmpFormat::Palette8:
    case BmpFormat::Rle8:
        return 256;
    case BmpFormat::Palette4:
    case BmpFormat::Rle4:
        return 16;
    case BmpFormat::Palette1:
        return 2;
    default:
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = 1 + (data[0] | (data[1] & 1) << 8);
    const int height = 1 + (data[2] & 15);
    const size_t colours = data[3];
    const uint8_t* rest = data + 4;
    const size_t restSize = size - 4;
    auto at = [&](size_t i) { return restSize ? rest[i % restSize] : uint8_t(i * 37); };

    Image::Picture picture;
    check(picture.allocate(width, height));
    unsigned char* p = picture.rgba();
    const size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; ++i)
    {
        if (colours == 0)
        {
            for (size_t k = 0; k < 4; ++k)
                p[i * 4 + k] = at(i * 4 + k);
            continue;
        }
        const size_t index = at(colours * 4 + i) % colours;
        for (size_t k = 0; k < 4; ++k)
            p[i * 4 + k] = at(index * 4 + k);
    }
    std::set<uint32_t> distinct;
    bool alpha = false;
    for (size_t i = 0; i < pixels; ++i)
    {
        distinct.insert(uint32_t(p[i * 4]) << 16 | p[i * 4 + 1] << 8 | p[i * 4 + 2]);
        alpha = alpha || p[i * 4 + 3] != 255;
    }
    picture.hasAlpha = alpha;

    std::vector<unsigned char> plain8, plain4;
    for (BmpFormat format : FORMATS)
    {
        const std::vector<unsigned char> expected = kept(picture, format, alpha);
        for (bool topDown : {false, true})
        {
            const bool rle = format == BmpFormat::Rle8 || format == BmpFormat::Rle4;
            const size_t most = maxColours(format);
            const bool fits =
                (most == 0 || (!alpha && distinct.size() <= most)) && !(rle && topDown);
            std::vector<unsigned char> file;
            std::string error;
            const bool encoded = Image::encodeBmp(picture, {format, topDown}, file, &error);
            check(encoded == fits);
            if (!encoded)
            {
                check(file.empty() && !error.empty() && error.back() == '.');
                continue;
            }
            check(error == "No error.");
            Image::Picture back;
            check(Image::decodeBmp(file.data(), file.size(), back));
            check(back.width == width && back.height == height);
            check(std::memcmp(back.rgba(), expected.data(), back.byteSize()) == 0);
            if (!topDown && format == BmpFormat::Palette8)
                plain8 = file;
            if (!topDown && format == BmpFormat::Palette4)
                plain4 = file;
            if (format == BmpFormat::Rle8 || format == BmpFormat::Rle4)
            {
                const std::vector<unsigned char>& plain =
                    format == BmpFormat::Rle8 ? plain8 : plain4;
                check(!plain.empty());
                check(file.size() <= plain.size() + size_t(height) * Image::rleRowBound(width));
            }
        }
    }
    return 0;
}
