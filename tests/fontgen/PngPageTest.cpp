// PNG pages as fontgen encodes them: a page large enough to be deflated in pieces on several
// threads is one valid zlib stream (its checksum checked by zlib itself, which stb_image skips)
// that gives back every pixel, and its bytes do not depend on the number of threads.
#include "PngPage.h"
#include "FontgenRun.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Glyph-like pixels: empty space and blocks of ramps, so that deflate finds matches near and far.
std::vector<std::uint8_t> pagePixels(int width, int height, int channels)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) *
                                     std::size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const bool inked = (x / 37 + y / 29) % 3 != 0;
                pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) *
                           std::size_t(channels) +
                       std::size_t(c)] =
                    inked ? std::uint8_t((x * 7 + y * 3 + c * 50 + (x * y) / 97) & 0xFF) : 0;
            }
    return pixels;
}

std::uint32_t bigEndian(const std::string& png, std::size_t at)
{
    return std::uint32_t(std::uint8_t(png[at])) << 24 |
           std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint32_t(std::uint8_t(png[at + 3]));
}

// The IDAT chunks' data, inflated by zlib (which checks the stream's Adler-32); empty when
// zlib refuses it.
std::string inflated(const std::string& png, std::size_t expected)
{
    std::string stream;
    for (std::size_t at = 8; at + 12 <= png.size();)
    {
        const std::uint32_t length = bigEndian(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            stream += png.substr(at + 8, length);
        at += 12 + length;
    }
    std::string out(expected + 1, '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size,
                   reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size())) != Z_OK)
        return std::string();
    out.resize(size);
    return out;
}

struct PageCase
{
    const char* name;
    int width, height, channels;
    bool filtered;
};

TEST(PngPage, PiecesOnAnyNumberOfThreadsMakeOneStreamOfEveryPixel)
{
    const PageCase cases[] = {
        {"small grey page, one piece", 256, 256, 1, false},
        {"large grey page, several pieces", 1900, 1700, 1, false},
        {"large filtered grey page", 1500, 1500, 1, true},
        {"large RGBA page, filtered", 900, 800, 4, true},
        {"one wide row", 3000, 1, 1, false},
    };
    const std::string dir = outputDir();
    for (const PageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> pixels = pagePixels(c.width, c.height, c.channels);
        std::string alone, shared;
        if (c.channels == 4)
        {
            ASSERT_TRUE(encodeRgbaPng(pixels, c.width, c.height, alone, 1));
            ASSERT_TRUE(encodeRgbaPng(pixels, c.width, c.height, shared, 7));
        }
        else
        {
            ASSERT_TRUE(encodeGreyPng(pixels, c.width, c.height, alone, c.filtered, 1));
            ASSERT_TRUE(encodeGreyPng(pixels, c.width, c.height, shared, c.filtered, 7));
        }
        EXPECT_TRUE(alone == shared);
        const std::size_t lines =
            (std::size_t(c.width) * std::size_t(c.channels) + 1) * std::size_t(c.height);
        EXPECT_EQ(inflated(shared, lines).size(), lines);

        const std::string path = dir + "/page.png";
        std::ofstream(path, std::ios::binary) << shared;
        Page page;
        int channels = 0;
        if (c.channels == 4)
            ASSERT_TRUE(readRgbaPng(path, page, channels));
        else
            ASSERT_TRUE(readGreyPng(path, page, channels));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_TRUE(page.pixels == pixels);
    }
}

} // namespace
