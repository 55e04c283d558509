// The wide-store paths of the pixel routines against plain loops, at every
// length around their block sizes, with guard bytes that must stay untouched
// (or, through decodeBmp, under the sanitizers).
#include "BmpTestFiles.h"
#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using Image::Bmp;

namespace
{

const unsigned char GUARD = 0xA5;

TEST(SwapRedBlue, MatchesAByteLoopAtEveryLength)
{
    for (int channels : {3, 4, 5})
    {
        for (int pixels = 1; pixels <= 70; ++pixels)
        {
            const int size = pixels * channels;
            Bytes data = pattern(size_t(size));
            Bytes expected = data;
            for (int i = 0; i < size; i += channels)
                std::swap(expected[size_t(i)], expected[size_t(i + 2)]);
            data.push_back(GUARD);
            Bmp::swapRedBlue(data.data(), size, channels);
            ASSERT_EQ(data.back(), GUARD) << channels << " channels, " << pixels << " pixels";
            data.pop_back();
            ASSERT_EQ(data, expected) << channels << " channels, " << pixels << " pixels";
        }
    }
}

TEST(DecodeRle8, RunsOfEveryLengthWriteExactlyTheirBytes)
{
    for (int count = 1; count <= 255; ++count)
    {
        // A run, then an absolute run of the same length when one can be.
        Bytes stream = {(unsigned char)count, 0x3C};
        Bytes expected(size_t(count), 0x3C);
        if (count >= 3)
        {
            const Bytes literal = pattern(size_t(count));
            stream.insert(stream.end(), {0, (unsigned char)count});
            stream.insert(stream.end(), literal.begin(), literal.end());
            if (count % 2)
                stream.push_back(0);
            expected.insert(expected.end(), literal.begin(), literal.end());
        }
        stream.insert(stream.end(), {0, 1});
        Bytes out(expected.size() + 32, GUARD);
        ASSERT_TRUE(
            Bmp::decodeRLE8(stream.data(), int(stream.size()), out.data(), int(expected.size())));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(expected.size())), expected)
            << "runs of " << count;
        EXPECT_EQ(Bytes(out.begin() + long(expected.size()), out.end()), Bytes(32, GUARD))
            << "runs of " << count << " wrote past their end";
    }
}

// A random RLE8 or RLE4 picture of `height` rows and the pixels a plain model of the format
// gives for it: mostly short runs (counts 1 to 9, some past the row's end), with absolute runs,
// deltas along the row and early ends of line among them; with `longOps`, also runs and
// absolute runs of up to 255 pixels.
struct RleModel
{
    Bytes file;
    Bytes expected;
};

RleModel randomRle(int width, int height, bool four, bool longOps)
{
    const unsigned colours = four ? 16 : 256;
    Bytes palette;
    for (unsigned i = 0; i < colours; ++i)
        palette.insert(palette.end(), {(unsigned char)(i * 3 + 1), (unsigned char)(i * 11),
                                       (unsigned char)(200 - i / 2), 0});
    // Red first, opaque, as decoded; gaps stay transparent black.
    const auto colour = [&](unsigned index) {
        return Bytes{palette[index * 4 + 2], palette[index * 4 + 1], palette[index * 4], 255};
    };
    unsigned seed = unsigned(width) * 2654435761u + (four ? 1 : 0) + (longOps ? 2 : 0);
    const auto next = [&seed](unsigned range)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    Bytes stream;
    std::vector<Bytes> rows(size_t(height), Bytes(size_t(width) * 4, 0));
    for (int y = 0; y < height; ++y)
    {
        Bytes& row = rows[size_t(y)];
        int x = 0;
        const auto put = [&](unsigned index)
        {
            if (x < width)
            {
                const Bytes c = colour(index);
                std::copy(c.begin(), c.end(), row.begin() + long(x) * 4);
                ++x;
            }
        };
        const auto absolute = [&](unsigned n)
        {
            stream.insert(stream.end(), {0, (unsigned char)n});
            const unsigned bytes = four ? (n + 1) / 2 : n;
            for (unsigned b = 0; b < bytes; ++b)
            {
                const unsigned v = next(256);
                stream.push_back((unsigned char)v);
                if (four)
                {
                    put(v >> 4);
                    if (b * 2 + 1 < n)
                        put(v & 15);
                }
                else
                {
                    put(v);
                }
            }
            if (bytes % 2)
                stream.push_back(0);
        };
        const auto run = [&](unsigned count)
        {
            const unsigned code = next(256);
            stream.insert(stream.end(), {(unsigned char)count, (unsigned char)code});
            for (unsigned k = 0; k < count; ++k)
                put(four ? (k % 2 ? code & 15 : code >> 4) : code);
        };
        while (x < width)
        {
            const unsigned kind = next(32);
            if (kind == 0 && x >= width / 2)
                break; // an early end of line
            if (kind == 1)
            {
                const unsigned dx = 1 + next(5);
                stream.insert(stream.end(), {0, 2, (unsigned char)dx, 0});
                x = std::min(x + int(dx), width);
            }
            else if (kind == 2)
                absolute(3 + next(6));
            else if (longOps && kind == 3)
                run(10 + next(246));
            else if (longOps && kind == 4)
                absolute(9 + next(247));
            else // mostly 1 to 4, the dithered kind; sometimes up to 9
                run(kind < 24 ? 1 + next(4) : 1 + next(9));
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = four ? 4 : 8;
    f.compression = four ? 2 : 1;
    f.palette = palette;
    f.pixels = stream;
    RleModel model{f.build(), {}};
    for (int y = height - 1; y >= 0; --y) // bottom-up
        model.expected.insert(model.expected.end(), rows[size_t(y)].begin(), rows[size_t(y)].end());
    return model;
}

void expectRleMatchesModel(const std::vector<int>& widths, int height, bool longOps)
{
    for (bool four : {false, true})
    {
        for (int width : widths)
        {
            const RleModel model = randomRle(width, height, four, longOps);
            Image::Picture picture;
            std::string error;
            ASSERT_TRUE(Image::decodeBmp(model.file.data(), model.file.size(), picture, &error))
                << error;
            EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), model.expected)
                << (four ? "RLE4, " : "RLE8, ") << width << " pixels";
        }
    }
}

// At row lengths around the run kernels' blocks of 4, 8 and 16 pixels.
TEST(DecodeRle, ShortRunStreamsMatchAPlainModel)
{
    std::vector<int> widths;
    for (int width = 1; width <= 80; ++width)
        widths.push_back(width);
    for (int width : {127, 128, 129, 300, 1024})
        widths.push_back(width);
    expectRleMatchesModel(widths, 3, false);
}

// Long runs and stretches among the short ones, some past the row's end, at row lengths
// around the decoder's blocks and its buffer of 2048 pixels.
TEST(DecodeRle, LongRunStreamsMatchAPlainModel)
{
    expectRleMatchesModel({1, 15, 16, 17, 33, 255, 256, 257, 1000, 2047, 2048, 2049, 2300, 5000}, 4,
                          true);
}

// Every 16-bit word in every channel of a 64-bit picture, at a width that leaves each row a
// tail past the wide kernel's 16 pixels, against the encoding worked out in doubles.
TEST(Decode64Bit, EveryWordOfEveryChannelBecomesItsByte)
{
    const int width = 257, height = 256;
    BmpFile f;
    f.width = width;
    f.height = -height;
    f.bitCount = 64;
    Bytes expected;
    for (uint32_t i = 0; i < uint32_t(width * height); ++i)
    {
        // Blue, green, red, alpha: each channel meets every word, in a different order.
        const uint16_t words[4] = {uint16_t(i), uint16_t(i * 40503u + 7), uint16_t(~i),
                                   uint16_t(i * 257u + 3)};
        for (uint16_t w : words)
            f.pixels.insert(f.pixels.end(), {(unsigned char)w, (unsigned char)(w >> 8)});
        expected.insert(expected.end(),
                        {(unsigned char)srgbByte(words[2]), (unsigned char)srgbByte(words[1]),
                         (unsigned char)srgbByte(words[0]), (unsigned char)alphaByte(words[3])});
    }
    const Bytes file = f.build();
    Image::Picture picture;
    std::string error;
    ASSERT_TRUE(Image::decodeBmp(file.data(), file.size(), picture, &error)) << error;
    const Bytes got(picture.rgba(), picture.rgba() + picture.byteSize());
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    for (size_t k = 0; k < got.size(); ++k)
    {
        if (got[k] != expected[k] && wrong++ < 5)
            ADD_FAILURE() << "pixel " << k / 4 << " channel " << k % 4 << ": " << int(got[k])
                          << " for " << int(expected[k]);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(picture.hasAlpha);
}

unsigned widened(unsigned v, unsigned bits)
{
    const unsigned top = (1u << bits) - 1;
    return (v * 255 * 2 + top) / (top * 2);
}

// Every 16-bit value of both usual layouts, and rows of every length across
// several of the widest kernel's 32 pixels a step (and the narrower ones'
// 16 and 8 in its tails).
TEST(Decode16Bit, WidensEveryValueOfBothLayoutsByTheRule)
{
    std::vector<int> widths = {65536};
    for (int width = 1; width <= 100; ++width)
        widths.push_back(width);
    for (bool six : {true, false})
    {
        for (int width : widths)
        {
            BmpFile f;
            f.width = width;
            f.height = 1;
            f.bitCount = 16;
            if (six)
            {
                f.compression = 3;
                f.masks = {0xF800, 0x07E0, 0x001F};
            }
            Bytes expected;
            for (int x = 0; x < width; ++x)
            {
                const unsigned v = width == 65536 ? unsigned(x) : unsigned(x * 40503 + 11) & 0xFFFF;
                f.pixels.insert(f.pixels.end(), {(unsigned char)v, (unsigned char)(v >> 8)});
                const unsigned red = six ? v >> 11 : (v >> 10) & 31;
                const unsigned green = six ? (v >> 5) & 63 : (v >> 5) & 31;
                expected.insert(expected.end(), {(unsigned char)widened(red, 5),
                                                 (unsigned char)widened(green, six ? 6 : 5),
                                                 (unsigned char)widened(v & 31, 5), 255});
            }
            f.pixels.resize((f.pixels.size() + 3) / 4 * 4);
            const Bytes file = f.build();
            Image::Picture picture;
            std::string error;
            ASSERT_TRUE(Image::decodeBmp(file.data(), file.size(), picture, &error)) << error;
            EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), expected)
                << (six ? "565, " : "555, ") << width << " pixels";
        }
    }
}

// 1-, 4- and 8-bit rows of every length up to 40 pixels, against a plain loop.
TEST(DecodePalette, RowsOfEveryLengthMatchAPlainLoop)
{
    for (int bits : {1, 4, 8})
    {
        for (int width = 1; width <= 40; ++width)
        {
            BmpFile f;
            f.width = width;
            f.height = -2;
            f.bitCount = int16_t(bits);
            const int colours = 1 << bits;
            for (int i = 0; i < colours; ++i)
                f.palette.insert(f.palette.end(), {(unsigned char)(i * 7), (unsigned char)(i * 13),
                                                   (unsigned char)(255 - i), 0});
            const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
            f.pixels = pattern(stride * 2);
            const Bytes file = f.build();
            Bytes expected;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const size_t bit = size_t(x) * size_t(bits);
                    const unsigned byte = f.pixels[size_t(y) * stride + bit / 8];
                    const unsigned index = (byte >> (8 - bits - bit % 8)) & unsigned(colours - 1);
                    expected.insert(expected.end(),
                                    {(unsigned char)(255 - index), (unsigned char)(index * 13),
                                     (unsigned char)(index * 7), 255});
                }
            Image::Picture picture;
            std::string error;
            ASSERT_TRUE(Image::decodeBmp(file.data(), file.size(), picture, &error)) << error;
            EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), expected)
                << bits << " bits, " << width << " pixels";
        }
    }
}

// The colour of 8-bit index i in the tables below: every channel differs
// from the index and from the others, so a byte from a wrong plane or a
// wrong half of the table shows.
Bytes tableEntry(unsigned i)
{
    return {(unsigned char)(i * 7 + 1), (unsigned char)(i * 13 + 5), (unsigned char)(255 - i), 0};
}

// 8-bit rows of every length across several of the widest kernel's 64
// pixels a step, bottom-up and top-down, and rows that put every index value
// at many positions of a step.
TEST(DecodePalette, EightBitRowsOfEveryLengthAndEveryIndexMatchAPlainLoop)
{
    struct Case
    {
        int width;
        int height;
    };
    std::vector<Case> cases;
    for (int width = 1; width <= 200; ++width)
        cases.push_back({width, 2});
    cases.push_back({257, -3});
    cases.push_back({1024, 5});
    for (const Case& c : cases)
    {
        BmpFile f;
        f.width = c.width;
        f.height = c.height;
        f.bitCount = 8;
        for (unsigned i = 0; i < 256; ++i)
        {
            const Bytes e = tableEntry(i);
            f.palette.insert(f.palette.end(), e.begin(), e.end());
        }
        const int rows = std::abs(c.height);
        const size_t stride = (size_t(c.width) + 3) / 4 * 4;
        f.pixels.resize(stride * size_t(rows));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.width; ++x)
                f.pixels[size_t(y) * stride + size_t(x)] = (unsigned char)(x * 37 + y * 11 + 3);
        const Bytes file = f.build();
        Bytes expected;
        for (int row = 0; row < rows; ++row)
        {
            const int y = c.height > 0 ? rows - 1 - row : row;
            for (int x = 0; x < c.width; ++x)
            {
                const Bytes e = tableEntry(f.pixels[size_t(y) * stride + size_t(x)]);
                expected.insert(expected.end(), {e[2], e[1], e[0], 255});
            }
        }
        Image::Picture picture;
        std::string error;
        ASSERT_TRUE(Image::decodeBmp(file.data(), file.size(), picture, &error)) << error;
        EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), expected)
            << c.width << " x " << c.height;
    }
}

// A picture that holds an array large enough decodes into it.
TEST(DecodePicture, ReusesAnArrayThatIsLargeEnough)
{
    BmpFile big;
    big.width = 8;
    big.height = 8;
    big.pixels = pattern(8 * 8 * 3);
    BmpFile small = big;
    small.width = 3;
    small.height = 2;
    small.pixels = pattern(2 * 12);
    const Bytes bigFile = big.build(), smallFile = small.build();
    Image::Picture picture;
    ASSERT_TRUE(Image::decodeBmp(bigFile.data(), bigFile.size(), picture));
    const unsigned char* array = picture.rgba();
    ASSERT_TRUE(Image::decodeBmp(smallFile.data(), smallFile.size(), picture));
    EXPECT_EQ(picture.rgba(), array);
    EXPECT_EQ(picture.byteSize(), 3u * 2u * 4u);
    EXPECT_EQ(picture.width, 3);
    ASSERT_TRUE(Image::decodeBmp(bigFile.data(), bigFile.size(), picture));
    EXPECT_EQ(picture.rgba(), array);
    // A failure still leaves the picture empty.
    EXPECT_FALSE(Image::decodeBmp(bigFile.data(), 10, picture));
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.byteSize(), 0u);
}

// 24- and 32-bit rows of every length up to 70 pixels (past the widest
// kernel's 16 pixels a step and its tails), against a plain loop.
TEST(DecodeTrueColour, RowsOfEveryLengthMatchAPlainLoop)
{
    for (int bits : {24, 32})
    {
        for (bool alpha : {false, true})
        {
            for (int width = 1; width <= 70; ++width)
            {
                if (bits == 24 && alpha)
                    continue;
                BmpFile f;
                f.width = width;
                f.height = 2;
                f.bitCount = int16_t(bits);
                if (alpha)
                {
                    f.infoSize = 56;
                    f.compression = 3;
                    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
                }
                const size_t bytes = size_t(bits / 8);
                const size_t stride = (size_t(width) * bytes + 3) / 4 * 4;
                f.pixels = pattern(stride * 2);
                const Bytes file = f.build();
                Bytes expected;
                for (int y = 1; y >= 0; --y) // bottom-up
                    for (int x = 0; x < width; ++x)
                    {
                        const unsigned char* p =
                            f.pixels.data() + size_t(y) * stride + size_t(x) * bytes;
                        expected.insert(expected.end(),
                                        {p[2], p[1], p[0], alpha ? p[3] : (unsigned char)255});
                    }
                Image::Picture picture;
                std::string error;
                ASSERT_TRUE(Image::decodeBmp(file.data(), file.size(), picture, &error)) << error;
                EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), expected)
                    << bits << " bits, " << width << " pixels";
            }
        }
    }
}

// One pixel below opaque, at every place of a row longer than the widest kernel's block, makes
// the picture one with alpha; none leaves it without.
TEST(DecodeTrueColour, AlphaBelowOpaqueAnywhereInARowIsNoticed)
{
    const int width = 70;
    for (int below = -1; below < width; ++below)
    {
        BmpFile f;
        f.width = width;
        f.height = 1;
        f.bitCount = 32;
        f.infoSize = 56;
        f.compression = 3;
        f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        for (int x = 0; x < width; ++x)
            f.pixels.insert(f.pixels.end(), {1, 2, 3, (unsigned char)(x == below ? 254 : 255)});
        const Bytes file = f.build();
        Image::Picture picture;
        std::string error;
        ASSERT_TRUE(Image::decodeBmp(file.data(), file.size(), picture, &error)) << error;
        EXPECT_EQ(picture.hasAlpha, below >= 0) << "pixel " << below;
    }
}

} // namespace
