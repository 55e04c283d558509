// Writes the fuzzers' seed corpora: a few tiny bitmap files, valid and broken,
// for fuzz_bmp_read, and a few RLE8 streams for fuzz_bmp_rle8.
//
// Usage: make_seeds SEEDS_DIR   (writes SEEDS_DIR/<fuzzer>/<seed>)
#include "BmpTestFiles.h" // the byte-by-byte bitmap builder of the codec tests
#include <viewer/image/Bmp.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// A bitmap with a colour table of `paletteEntries` made-up entries.
Bytes bitmap(int32_t width, int32_t height, int16_t bitCount, uint32_t compression,
             const std::vector<uint32_t>& masks, size_t paletteEntries, const Bytes& pixels)
{
    BmpFile file;
    file.width = width;
    file.height = height;
    file.bitCount = bitCount;
    file.compression = compression;
    file.masks = masks;
    for (size_t i = 0; i < paletteEntries; ++i)
        file.palette.insert(file.palette.end(), {(unsigned char)i, (unsigned char)(i * 3),
                                                 (unsigned char)(255 - i), 0});
    file.pixels = pixels;
    return file.build();
}

bool write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// An RLE8 seed: two bytes of output size, then the stream.
Bytes rleSeed(uint16_t outputSize, const Bytes& stream)
{
    Bytes b = {(unsigned char)outputSize, (unsigned char)(outputSize >> 8)};
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf("usage: %s SEEDS_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::filesystem::path readDir = root / "fuzz_bmp_read";
    const std::filesystem::path rleDir = root / "fuzz_bmp_rle8";
    std::error_code error;
    std::filesystem::create_directories(readDir, error);
    std::filesystem::create_directories(rleDir, error);

    const Bytes rle = {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 0, 2, 9, 0, 0, 0, 1};
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"rgb24_bottom_up.bmp",
         bitmap(3, 2, 24, 0, {}, 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, //
                                          9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0})},
        {"rgb24_top_down.bmp", bitmap(1, -2, 24, 0, {}, 0, Bytes{1, 2, 3, 0, 4, 5, 6, 0})},
        {"rgb24_58_bytes.bmp", bitmap(1, 1, 24, 0, {}, 0, Bytes{1, 2, 3, 0})},
        {"pal8.bmp", bitmap(3, 2, 8, 0, {}, 4, Bytes{0, 1, 2, 0, 3, 2, 1, 0})},
        {"rle8.bmp", bitmap(3, 3, 8, 1, {}, 4, rle)},
        {"rle8_no_end.bmp", bitmap(4, 4, 8, 1, {}, 2, Bytes{4, 1, 0, 4, 1, 2, 3, 4})},
        {"rgb16.bmp", bitmap(2, 1, 16, 0, {}, 0, Bytes{0x1F, 0xF8, 0xE0, 0x07})},
        {"bitfields16.bmp",
         bitmap(1, 1, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 0, Bytes{0x34, 0x12, 0, 0})},
        {"bitfields32.bmp", bitmap(2, -1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0,
                                   Bytes{1, 2, 3, 4, 5, 6, 7, 8})},
        {"bitfields32_10bit.bmp",
         bitmap(1, 1, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}, 0, Bytes{1, 2, 3, 4})},
        {"rgb32.bmp", bitmap(1, 2, 32, 0, {}, 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8})},
        {"odd12.bmp", bitmap(2, 2, 12, 0, {}, 0, Bytes{1, 2, 3, 0, 4, 5, 6, 0})},
        {"truncated.bmp", bitmap(4, 4, 24, 0, {}, 0, Bytes{1, 2, 3, 4, 5})},
        {"four_bit.bmp", bitmap(2, 1, 4, 2, {}, 16, Bytes{0x12, 0, 0, 0})},
        {"header_only.bmp", bitmap(64, 64, 24, 0, {}, 0, {})},
        {"bad_magic.bmp", Bytes{'B', 'X', 0, 0}},
    };
    for (const auto& [name, bytes] : files)
    {
        if (!write(readDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", (readDir / name).c_str());
            return 1;
        }
    }

    // One file as our own writer makes it, grey colour table included.
    Image::Bmp writer;
    const Bytes grey = {0, 64, 128, 192, 255, 1};
    if (!writer.save((readDir / "saved_grey.bmp").c_str(), 3, 2, 1, grey.data()))
    {
        std::printf("[ERROR] %s\n", writer.getErrorMessage().c_str());
        return 1;
    }

    const std::vector<std::pair<const char*, Bytes>> streams = {
        {"runs", rleSeed(6, {3, 7, 0, 3, 1, 2, 3, 0, 0, 1})},
        {"end_of_line", rleSeed(4, {2, 5, 0, 0, 2, 6, 0, 1})},
        {"delta", rleSeed(1, {0, 2, 4, 4, 1, 9, 0, 1})},
        {"no_end", rleSeed(8, {2, 5, 0, 4, 1, 2, 3, 4})},
        {"overfill", rleSeed(3, {255, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1})},
        // The pixel stream of a real file, so mutations start from one.
        {"from_file", rleSeed(9, rle)},
    };
    for (const auto& [name, bytes] : streams)
    {
        if (!write(rleDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", (rleDir / name).c_str());
            return 1;
        }
    }
    return 0;
}
