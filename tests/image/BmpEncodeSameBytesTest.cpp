// encodeBmp gives the same bytes as the plain reference encoder (its first form) for every
// kind and row order, on pictures of every width a wide kernel's tail can meet, runs short and
// long, as many colours as a depth holds and one more, and alpha; refusals too, with the same
// message. Also run with the kernels held narrow.
#include "ReferenceEncoder.h"

#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Image::BmpEncoding;
using Image::BmpFormat;
using Image::Picture;

namespace
{

const BmpFormat ALL_FORMATS[] = {BmpFormat::Auto,     BmpFormat::Rgb24,    BmpFormat::Rgba32,
                                 BmpFormat::Rgb565,   BmpFormat::Rgb555,   BmpFormat::Palette8,
                                 BmpFormat::Palette4, BmpFormat::Palette1, BmpFormat::Rle8,
                                 BmpFormat::Rle4};

// Colour i of a palette: distinct for i below 4096, every channel used, opaque.
uint32_t paletteColour(unsigned i)
{
    return 0xFF000000u | ((i * 97 + 13) & 0xFF) | ((i * 41 + 200 + i / 256) & 0xFF) << 8 |
           ((i * 23 + i / 7 + (i / 256) * 5) & 0xFF) << 16;
}

// Colour i: red i, green and blue 0, black first; as the colour table's hash sees them, the
// smallest words there are.
uint32_t darkColour(unsigned i)
{
    return 0xFF000000u | (i & 0xFF) | (i >> 8 & 0xFF) << 8;
}

// The same without black.
uint32_t shiftedDark(unsigned i)
{
    return darkColour(i + 1);
}

struct PictureCase
{
    const char* name;
    int width, height;
    unsigned colours;   // 0: every pixel's bytes from the generator
    unsigned longest;   // runs of 1 to this many pixels of one colour
    bool alpha;         // some alpha below 255
    unsigned variation; // seeds the generator
    uint32_t (*colourOf)(unsigned) = paletteColour;
    int blackRow = -1; // a row with 20 pixels of black in its middle, which no other has
};

uint32_t next(uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

Picture makePicture(const PictureCase& c)
{
    Picture picture;
    EXPECT_TRUE(picture.allocate(c.width, c.height));
    uint32_t seed = c.variation * 7919u + 1u;
    unsigned char* p = picture.rgba();
    const size_t pixels = size_t(c.width) * size_t(c.height);
    uint32_t colour = 0;
    size_t left = 0;
    for (size_t i = 0; i < pixels; ++i, p += 4)
    {
        if (left == 0)
        {
            left = 1 + next(seed) % c.longest;
            colour = c.colours ? c.colourOf(next(seed) % c.colours)
                               : next(seed) | (next(seed) & 0xFF) << 24 | 0xFF000000u;
        }
        --left;
        uint32_t v = colour;
        if (c.colours == 0 && c.alpha)
            v = (v & 0xFFFFFF) | (next(seed) & 0xFF) << 24;
        std::memcpy(p, &v, 4);
    }
    if (c.blackRow >= 0)
        std::fill_n(reinterpret_cast<uint32_t*>(picture.rgba()) +
                        size_t(c.blackRow) * size_t(c.width) + size_t(c.width) / 2,
                    20, 0xFF000000u);
    if (c.alpha && c.colours > 0)
        picture.rgba()[picture.byteSize() / 2 / 4 * 4 + 3] = 200;
    for (size_t i = 3; i < picture.byteSize(); i += 4)
        picture.hasAlpha = picture.hasAlpha || picture.rgba()[i] != 255;
    return picture;
}

std::vector<PictureCase> pictureCases()
{
    std::vector<PictureCase> cases;
    // Every width from 1 to 70 (the tails of kernels of up to 64 pixels, every padding) in
    // pictures of a few rows, each sort of content.
    for (int width = 1; width <= 70; ++width)
    {
        const unsigned v = unsigned(width);
        cases.push_back({"true colour", width, 3, 0, 1, false, v});
        cases.push_back({"true colour with alpha", width, 2, 0, 1, true, v});
        cases.push_back({"2 colours, runs of 1 to 4", width, 3, 2, 4, false, v});
        cases.push_back({"16 colours, runs of 1 to 3", width, 3, 16, 3, false, v});
        cases.push_back({"16 colours, runs of 1 to 12", width, 2, 16, 12, false, v});
        cases.push_back({"256 colours, runs of 1 to 2", width, 3, 256, 2, false, v});
        cases.push_back({"256 colours, runs of 1 to 9", width, 2, 256, 9, false, v});
    }
    // Runs and stretches longer than a piece, whole rows of one colour, more colours than
    // each depth holds, alpha in a palette picture.
    const PictureCase wide[] = {
        {"true colour", 1031, 7, 0, 1, false, 1},
        {"true colour, runs", 777, 5, 0, 40, false, 2},
        {"true colour with alpha", 1029, 5, 0, 1, true, 3},
        {"2 colours, noise", 1000, 6, 2, 1, false, 4},
        {"2 colours, long runs", 999, 9, 2, 300, false, 5},
        {"16 colours, noise", 1003, 6, 16, 1, false, 6},
        {"16 colours, runs of 8 to 64", 1024, 8, 16, 64, false, 7},
        {"16 colours, runs past a piece", 2000, 4, 16, 600, false, 8},
        {"256 colours, noise", 1021, 6, 256, 1, false, 9},
        {"256 colours, runs of 1 to 4", 1024, 8, 256, 4, false, 10},
        {"256 colours, runs of 1 to 64", 1024, 8, 256, 64, false, 11},
        {"256 colours, runs past a piece", 3001, 3, 256, 700, false, 12},
        {"one colour", 600, 4, 1, 5000, false, 13},
        {"3 colours", 300, 4, 3, 3, false, 14},
        {"17 colours", 300, 4, 17, 3, false, 15},
        {"257 colours", 700, 4, 257, 2, false, 16},
        {"4000 colours", 1000, 8, 4000, 2, false, 17},
        {"16 colours, one pixel with alpha", 500, 3, 16, 6, true, 18},
        {"one column", 1, 300, 16, 4, false, 19},
        {"256 dark colours", 900, 4, 256, 3, false, 20, darkColour},
        {"16 dark colours", 64, 4, 16, 3, false, 21, darkColour},
        {"2 dark colours", 70, 3, 2, 5, false, 22, darkColour},
        // Black, the colour an unused slot of the hash table holds, found only once all others
        // are known: last for the palettes, first for RLE, which starts at the bottom.
        {"255 dark colours, then black", 900, 4, 255, 3, false, 23, shiftedDark, 3},
        {"255 dark colours, black first", 900, 4, 255, 3, false, 24, shiftedDark, 0},
        {"15 dark colours, then black", 300, 4, 15, 3, false, 25, shiftedDark, 3},
        {"15 dark colours, black first", 300, 4, 15, 3, false, 26, shiftedDark, 0},
    };
    cases.insert(cases.end(), std::begin(wide), std::end(wide));
    return cases;
}

std::string describe(const PictureCase& c, BmpFormat format, bool topDown)
{
    return std::string(c.name) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height) +
           ", format " + std::to_string(int(format)) + (topDown ? ", top-down" : ", bottom-up");
}

// The first byte where two files differ, for a readable failure.
size_t firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// `junk`: every byte `out` holds is overwritten before each call, so that a byte the encoder
// leaves unwritten shows.
void expectSameAsReference(const PictureCase& c, std::vector<unsigned char>& out, bool junk)
{
    const Picture picture = makePicture(c);
    for (BmpFormat format : ALL_FORMATS)
        for (bool topDown : {false, true})
        {
            SCOPED_TRACE(describe(c, format, topDown));
            std::vector<unsigned char> expected;
            std::string expectedError;
            const bool expectedOk =
                referenceEncodeBmp(picture, {format, topDown}, expected, expectedError);
            if (junk)
            {
                if (out.empty())
                    out.resize(3000);
                std::fill(out.begin(), out.end(), (unsigned char)0xA5);
            }
            std::string error;
            const bool ok = Image::encodeBmp(picture, {format, topDown}, out, &error);
            ASSERT_EQ(ok, expectedOk) << error;
            if (!ok)
            {
                EXPECT_EQ(error, expectedError);
                EXPECT_TRUE(out.empty());
                continue;
            }
            ASSERT_EQ(out.size(), expected.size());
            ASSERT_TRUE(out == expected)
                << "first difference at byte " << firstDifference(out, expected);
        }
}

TEST(BmpEncodeSameBytes, EveryKindGivesTheReferenceBytesWithAFreshVector)
{
    for (const PictureCase& c : pictureCases())
    {
        std::vector<unsigned char> out;
        expectSameAsReference(c, out, false);
    }
}

// One vector for every call, as a program saving picture after picture keeps it: what an
// earlier, larger or different file left in it must not show through.
TEST(BmpEncodeSameBytes, EveryKindGivesTheReferenceBytesInAReusedVector)
{
    std::vector<unsigned char> out;
    for (const PictureCase& c : pictureCases())
        expectSameAsReference(c, out, true);
}

// A run is cut into pieces of 255 pixels; a piece's last 1 or 2 pixels go to the stretch after
// it. Each row holds one long run, placed at the row's start, after 1 or 2 other pixels, or
// after 3, with stretches of 1 to 3 pixels after it.
TEST(BmpEncodeSameBytes, RunsAroundThePieceLengthGiveTheReferenceBytes)
{
    for (int run : {253, 254, 255, 256, 257, 258, 259, 509, 510, 511, 512, 513, 766})
    {
        SCOPED_TRACE("a run of " + std::to_string(run));
        const int width = run + 12;
        Picture picture;
        ASSERT_TRUE(picture.allocate(width, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x)
            {
                const bool inRun = x >= y && x < y + run;
                const uint32_t colour =
                    paletteColour(inRun ? 1 : 2 + unsigned(x % 3 == 0) + unsigned(y));
                std::memcpy(picture.rgba() + (size_t(y) * size_t(width) + size_t(x)) * 4, &colour,
                            4);
            }
        for (BmpFormat format : {BmpFormat::Rle8, BmpFormat::Rle4})
        {
            std::vector<unsigned char> expected, out;
            std::string expectedError;
            ASSERT_TRUE(referenceEncodeBmp(picture, {format, false}, expected, expectedError));
            ASSERT_TRUE(Image::encodeBmp(picture, {format, false}, out));
            ASSERT_TRUE(out == expected)
                << "format " << int(format) << ", first difference at byte "
                << firstDifference(out, expected);
        }
    }
}

} // namespace
