// Feeds arbitrary RLE4 streams to Image::decodeBmp inside a bitmap of a size
// taken from the input, and compares the picture with a plain nibble-at-a-
// time decoder of the same rules: runs alternate the byte's two nibbles and
// are clipped at the row end, end of line and delta move the cursor, absolute
// runs are padded to 2 bytes, and what the stream does not reach (or all of
// it after an early end) is transparent black.
#include <viewer/image/Picture.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const int CLEAR = -1;

void put(std::vector<unsigned char>& b, size_t at, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + size_t(i)] = (unsigned char)(v >> (8 * i));
}

// Colour index per pixel in file row order, CLEAR where nothing was written.
std::vector<int> referenceDecode(const uint8_t* in, size_t n, int width, int height)
{
    std::vector<int> out(size_t(width) * size_t(height), CLEAR);
    int x = 0;
    int y = 0;
    auto plot = [&](int index)
    {
        if (x < width && y < height)
            out[size_t(y) * size_t(width) + size_t(x)] = index;
        ++x;
    };
    size_t i = 0;
    while (i + 1 < n && y < height)
    {
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        i += 2;
        if (count > 0)
        {
            for (unsigned k = 0; k < count; ++k)
                plot(int(k % 2 ? code & 15 : code >> 4));
        }
        else if (code == 0)
        {
            x = 0;
            ++y;
        }
        else if (code == 1)
        {
            break;
        }
        else if (code == 2)
        {
            if (i + 1 >= n)
                break;
            x += in[i];
            y += in[i + 1];
            i += 2;
        }
        else
        {
            const size_t bytes = (code + 1) / 2;
            for (unsigned k = 0; k < code; ++k)
            {
                if (i + k / 2 >= n)
                    return out;
                const unsigned byte = in[i + k / 2];
                plot(int(k % 2 ? byte & 15 : byte >> 4));
            }
            i += bytes + (bytes & 1);
        }
        if (x > width)
            x = width;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Width 1 to 64, height 1 to 64 and a colour table of 1 to 16 entries
    // from the first three bytes; the rest is the stream.
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    const unsigned entries = 1 + data[2] % 16;
    const uint8_t* stream = data + 3;
    const size_t streamSize = size - 3;

    const size_t offBits = 54 + entries * 4;
    std::vector<unsigned char> file(offBits + streamSize, 0);
    file[0] = 'B';
    file[1] = 'M';
    put(file, 2, uint32_t(file.size()), 4);
    put(file, 10, uint32_t(offBits), 4);
    put(file, 14, 40, 4);
    put(file, 18, uint32_t(width), 4);
    put(file, 22, uint32_t(height), 4);
    put(file, 26, 1, 2);
    put(file, 28, 4, 2);
    put(file, 30, 2, 4); // BI_RLE4
    put(file, 46, entries, 4);
    for (unsigned e = 0; e < entries; ++e)
    {
        file[54 + e * 4] = (unsigned char)(e * 16);      // blue
        file[54 + e * 4 + 1] = (unsigned char)(e * 7);   // green
        file[54 + e * 4 + 2] = (unsigned char)(255 - e); // red
    }
    std::memcpy(file.data() + offBits, stream, streamSize);

    Image::Picture picture;
    std::string error;
    check(Image::decodeBmp(file.data(), file.size(), picture, &error));
    check(picture.width == width && picture.height == height);

    const std::vector<int> expected = referenceDecode(stream, streamSize, width, height);
    bool anyClear = false;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const int index = expected[size_t(y) * size_t(width) + size_t(x)];
            // Bottom-up: file row y is picture row height - 1 - y.
            const unsigned char* p =
                picture.rgba() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            unsigned char want[4] = {0, 0, 0, 0};
            if (index >= int(entries))
                want[3] = 255; // past the table: opaque black
            else if (index >= 0)
            {
                want[0] = (unsigned char)(255 - index);
                want[1] = (unsigned char)(index * 7);
                want[2] = (unsigned char)(index * 16);
                want[3] = 255;
            }
            anyClear = anyClear || index == CLEAR;
            check(std::memcmp(p, want, 4) == 0);
        }
    }
    check(picture.hasAlpha == anyClear);
    return 0;
}
