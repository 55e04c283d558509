// Writes the seed corpus of fuzz_picture_decode: a few tiny pictures of each format it reads,
// the PNG, JPEG and TGA ones by stb_image_write, the others byte by byte.
//
// Usage: make_picture_seeds SEEDS_DIR   (writes SEEDS_DIR/fuzz_picture_decode/<seed>)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// The stb writers may hand over one picture in several pieces, so each call adds to the end of the
// Bytes that context points to. The callers pass an empty one and read it after the writer
// returns.
void append(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// 5 x 3 pixels of `channels` channels, each value different.
Bytes pixels(int channels)
{
    Bytes b;
    // 37 is odd, so modulo 256 the values repeat only after 256 steps, and four channels need just
    // 60.
    for (int i = 0; i < 5 * 3 * channels; ++i)
        b.push_back((unsigned char)(i * 37 + 11));
    return b;
}

Bytes png(int channels)
{
    Bytes out;
    const Bytes p = pixels(channels);
    // The last argument is the row stride in bytes; 5 * channels means rows packed without
    // padding, as pixels() lays them out.
    stbi_write_png_to_func(append, &out, 5, 3, channels, p.data(), 5 * channels);
    return out;
}

Bytes jpeg(int channels)
{
    Bytes out;
    const Bytes p = pixels(channels);
    stbi_write_jpg_to_func(append, &out, 5, 3, channels, p.data(), 90);
    return out;
}

Bytes tga(int channels, bool rle)
{
    Bytes out;
    // This switch is a global of stb_image_write and keeps its value between calls, so it is set
    // for both cases, not just for RLE.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    const Bytes p = pixels(channels);
    stbi_write_tga_to_func(append, &out, 5, 3, channels, p.data());
    return out;
}

// Joins a readable header to binary samples, which may hold zero bytes. With a maximum of 65535 a
// sample takes two bytes, so the one RGB pixel of rgb16.ppm needs a tail of six.
Bytes text(const std::string& s, const Bytes& tail)
{
    Bytes b(s.begin(), s.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Two by one, a four-colour table, one frame whose codes are literals with a clear code after
// every two, and a transparent index.
Bytes gif()
{
    return {'G', 'I', 'F', '8', '9', 'a', 2,   0,   1,    0,    0x81, 0,    0,    255, 0,  0, 0,
            255, 0,   0,   0,   255, 255, 255, 255, 0x21, 0xF9, 4,    1,    0,    0,   2,  0, ',',
            0,   0,   0,   0,   2,   0,   1,   0,   0x40, 2,    2,    0x8C, 0x58, 0,   ';'};
}

// Numbers in a PSD are big-endian and the channels lie one after another, not interleaved. The
// size is fixed at 2 x 1, so raw data must hold channels * 2 * depth / 8 bytes: 6 for raw.psd, 16
// for alpha16.psd.
Bytes psd(int channels, int depth, int compression, const Bytes& data)
{
    Bytes b = {'8', 'B',
               'P', 'S',
               0,   1,
               0,   0,
               0,   0,
               0,   0,
               0,   (unsigned char)channels,
               0,   0,
               0,   1,
               0,   0,
               0,   2,
               0,   (unsigned char)depth,
               0,   3};
    // Three four-byte section lengths of zero, so the compression word follows at once.
    for (int i = 0; i < 12; ++i)
        b.push_back(0);
    b.push_back(0);
    b.push_back((unsigned char)compression);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

bool write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf("usage: %s SEEDS_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_picture_decode";
    std::error_code error;
    // The error code keeps this from throwing and is not looked at: a directory that could not be
    // made shows up as a failed write below.
    std::filesystem::create_directories(dir, error);
    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"grey.png", png(1)},
        {"rgb.png", png(3)},
        {"rgba.png", png(4)},
        {"grey.jpg", jpeg(1)},
        {"rgb.jpg", jpeg(3)},
        {"rgb.tga", tga(3, false)},
        {"rgba_rle.tga", tga(4, true)},
        {"grey_rle.tga", tga(1, true)},
        {"transparent.gif", gif()},
        {"grey.pgm", text("P5 2 1 255\n", {0, 200})},
        {"rgb16.ppm", text("P6\n# c\n1 1\n65535\n", {1, 2, 3, 4, 5, 6})},
        {"maxval.ppm", text("P6 1 1 15\n", {1, 7, 15})},
        {"raw.psd", psd(3, 8, 0, {1, 2, 3, 4, 5, 6})},
        {"alpha16.psd", psd(4, 16, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"packbits.psd", psd(3, 8, 1, {0, 2, 0, 2, 0, 2, 0xFF, 9, 0xFF, 8, 1, 3, 4})},
        {"rgb24.bmp", {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                       0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0, 0, 0, 0,
                       0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 1,  2, 3, 0}},
    };
    for (const auto& [name, bytes] : seeds)
    {
        if (!write(dir / name, bytes))
        {
            std::printf("cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
