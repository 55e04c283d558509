// encodeBmp and saveBmp: every kind, both row orders and odd widths, read back pixel for
// pixel by decodeBmp, ImageMagick, Pillow and stb_image (where it reads the kind); the
// header fields; exact colour tables and their refusals; the RLE size bound; atomic saving.
#include "BmpTestFiles.h"
#include "StbDecode.h"
#include "ToolOutput.h"
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using Image::BmpEncoding;
using Image::BmpFormat;
using Image::decodeBmp;
using Image::encodeBmp;
using Image::Picture;
using Image::saveBmp;

namespace
{

// A picture of `width` x `height` whose pixel (x, y) is colour(x, y), red first.
using ColourAt = std::function<uint32_t(int x, int y)>; // 0xAABBGGRR

Picture makePicture(int width, int height, const ColourAt& colour)
{
    Picture picture;
    EXPECT_TRUE(picture.allocate(width, height));
    unsigned char* p = picture.rgba();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = colour(x, y);
            for (int k = 0; k < 4; ++k)
                *p++ = (unsigned char)(c >> (8 * k));
            picture.hasAlpha = picture.hasAlpha || (c >> 24) != 255;
        }
    return picture;
}

Bytes pixelsOf(const Picture& picture)
{
    return Bytes(picture.rgba(), picture.rgba() + picture.byteSize());
}

// `count` opaque colours, all different, spread over every channel.
uint32_t paletteColour(unsigned i)
{
    return 0xFF000000u | ((i * 97 + 13) & 0xFF) | ((i * 41 + 200) & 0xFF) << 8 |
           ((i * 23 + i / 7) & 0xFF) << 16;
}

// Runs of 1 to 9 pixels of `count` colours, different in every row, so that
// RLE has runs, absolute stretches and pieces of each length to code.
ColourAt runsOf(unsigned count)
{
    return [count](int x, int y)
    {
        unsigned seed = unsigned(y) * 7919u + 17u;
        int start = 0;
        unsigned value = 0;
        while (start <= x)
        {
            seed = seed * 1103515245u + 12345u;
            value = (seed >> 16) % count;
            start += 1 + int((seed >> 8) % 9);
        }
        return paletteColour(value);
    };
}

// Every channel value in turn, alpha too (0 and 255 included).
uint32_t trueColour(int x, int y)
{
    const unsigned i = unsigned(y * 131 + x * 7);
    return (i & 0xFF) | ((i * 3 + 1) & 0xFF) << 8 | ((i * 5 + 2) & 0xFF) << 16 |
           ((x * 37 + y * 11) & 0xFF) << 24;
}

// What the encoding keeps of the picture: alpha dropped, 16-bit channels
// at their nearest level and widened again by round(v * 255 / (2^n - 1)).
unsigned level(unsigned v, int bits)
{
    const unsigned top = (1u << bits) - 1;
    return (v * top * 2 + 255) / 510;
}
unsigned widened(unsigned v, int bits)
{
    const unsigned top = (1u << bits) - 1;
    return (v * 255 * 2 + top) / (top * 2);
}

Bytes kept(const Picture& picture, BmpFormat format)
{
    Bytes rgba = pixelsOf(picture);
    const int green = format == BmpFormat::Rgb565 ? 6 : 5;
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        if (format == BmpFormat::Rgba32)
            continue;
        rgba[i + 3] = 255;
        if (format == BmpFormat::Rgb565 || format == BmpFormat::Rgb555)
            for (int c = 0; c < 3; ++c)
            {
                const int bits = c == 1 ? green : 5;
                rgba[i + size_t(c)] =
                    (unsigned char)widened(level(rgba[i + size_t(c)], bits), bits);
            }
    }
    return rgba;
}

// ImageMagick, Pillow and stb widen an n-bit channel by copying its top bits
// down; their n-bit value is taken back and widened by the rule.
void rewiden(Bytes& rgba, BmpFormat format)
{
    if (format != BmpFormat::Rgb565 && format != BmpFormat::Rgb555)
        return;
    for (size_t i = 0; i < rgba.size(); ++i)
    {
        const int bits = i % 4 == 3 ? 8 : (i % 4 == 1 && format == BmpFormat::Rgb565 ? 6 : 5);
        if (bits < 8)
            rgba[i] = (unsigned char)widened(rgba[i] >> (8 - bits), bits);
    }
}

// ---------------------------------------------------------------------------
// Every kind read back
// ---------------------------------------------------------------------------

struct KindCase
{
    const char* name;
    BmpFormat format;
    bool topDown;
    int width, height;
    ColourAt colour;
    // The file's fields.
    uint32_t infoSize, bitCount, compression;
    bool stbReads;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class EncodeKind : public ::testing::TestWithParam<KindCase>
{
protected:
    TempDir dir;
};

TEST_P(EncodeKind, ReadsBackAsTheSamePictureInEveryDecoder)
{
    const KindCase& c = GetParam();
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0)
        << "Pillow is not installed (Debian package python3-pil)";

    const Picture picture = makePicture(c.width, c.height, c.colour);
    Bytes file;
    std::string error;
    ASSERT_TRUE(encodeBmp(picture, {c.format, c.topDown}, file, &error)) << error;
    EXPECT_EQ(error, "No error.");

    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(getLe(file, 2, 4), file.size());
    EXPECT_EQ(getLe(file, 14, 4), c.infoSize);
    EXPECT_EQ(int32_t(getLe(file, 18, 4)), c.width);
    EXPECT_EQ(int32_t(getLe(file, 22, 4)), c.topDown ? -c.height : c.height);
    EXPECT_EQ(getLe(file, 26, 2), 1u);
    EXPECT_EQ(getLe(file, 28, 2), c.bitCount);
    EXPECT_EQ(getLe(file, 30, 4), c.compression);
    EXPECT_EQ(getLe(file, 34, 4), file.size() - getLe(file, 10, 4));

    const Bytes expected = kept(picture, c.format);
    Picture back;
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), back, &error)) << error;
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_TRUE(pixelsOf(back) == expected) << "decodeBmp";
    EXPECT_EQ(back.hasAlpha, c.format == BmpFormat::Rgba32);

    const std::string path = dir.file(std::string(c.name) + ".bmp");
    writeFile(path, file);
    Bytes magick = magickRgba(path);
    rewiden(magick, c.format);
    EXPECT_TRUE(magick == expected) << "ImageMagick";
    Bytes pillow = pillowRgba(path);
    rewiden(pillow, c.format);
    EXPECT_TRUE(pillow == expected) << "Pillow";
    if (c.stbReads)
    {
        Bytes stb = stbDecodeRgba(file);
        rewiden(stb, c.format);
        EXPECT_TRUE(stb == expected) << "stb_image";
    }
}

std::vector<KindCase> kindCases()
{
    struct Kind
    {
        const char* name;
        BmpFormat format;
        ColourAt colour;
        uint32_t infoSize, bitCount, compression;
        bool stbReads;
    };
    const Kind kinds[] = {
        {"Rgb24", BmpFormat::Rgb24, trueColour, 40, 24, 0, true},
        {"Rgba32", BmpFormat::Rgba32, trueColour, 124, 32, 3, true},
        {"Rgb565", BmpFormat::Rgb565, trueColour, 40, 16, 3, true},
        {"Rgb555", BmpFormat::Rgb555, trueColour, 40, 16, 0, true},
        {"Palette8", BmpFormat::Palette8, runsOf(200), 40, 8, 0, true},
        {"Palette4", BmpFormat::Palette4, runsOf(16), 40, 4, 0, true},
        {"Palette1", BmpFormat::Palette1, runsOf(2), 40, 1, 0, true},
        // stb_image has no RLE.
        {"Rle8", BmpFormat::Rle8, runsOf(200), 40, 8, 1, false},
        {"Rle4", BmpFormat::Rle4, runsOf(16), 40, 4, 2, false},
    };
    // Odd widths pad every depth's rows; 300 makes RLE cut stretches longer
    // than 255 pixels into pieces.
    const int sizes[][2] = {{1, 1}, {7, 3}, {37, 5}, {300, 4}};
    std::vector<KindCase> cases;
    static std::vector<std::string> names; // the cases keep pointers to them
    names.reserve(100);
    for (const Kind& k : kinds)
        for (bool topDown : {false, true})
            for (const auto& size : sizes)
            {
                const bool rle = k.compression == 1 || k.compression == 2;
                if (topDown && rle)
                    continue;
                names.push_back(std::string(k.name) + (topDown ? "TopDown" : "BottomUp") +
                                std::to_string(size[0]) + "x" + std::to_string(size[1]));
                cases.push_back({names.back().c_str(), k.format, topDown, size[0], size[1],
                                 k.colour, k.infoSize, k.bitCount, k.compression, k.stbReads});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EncodeKind, ::testing::ValuesIn(kindCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Headers, colour tables and rounding
// ---------------------------------------------------------------------------

TEST(EncodeBmp, AutoKeepsAlphaOnlyWhenSomePixelIsTransparent)
{
    const Picture opaque = makePicture(3, 2, [](int x, int) { return 0xFF000000u | x; });
    const Picture clear = makePicture(3, 2, [](int x, int) { return x == 2 ? 0x7F000000u : ~0u; });
    Bytes file;
    ASSERT_TRUE(encodeBmp(opaque, {}, file));
    EXPECT_EQ(getLe(file, 28, 2), 24u);
    ASSERT_TRUE(encodeBmp(clear, {}, file));
    EXPECT_EQ(getLe(file, 14, 4), 124u);
    EXPECT_EQ(getLe(file, 28, 2), 32u);
}

TEST(EncodeBmp, WritesTheBitFieldMasksAndTheColourSpace)
{
    const Picture picture = makePicture(2, 2, trueColour);
    Bytes file;
    ASSERT_TRUE(encodeBmp(picture, {BmpFormat::Rgba32}, file));
    EXPECT_EQ(getLe(file, 10, 4), 14u + 124u);
    EXPECT_EQ(getLe(file, 54, 4), 0x00FF0000u);
    EXPECT_EQ(getLe(file, 58, 4), 0x0000FF00u);
    EXPECT_EQ(getLe(file, 62, 4), 0x000000FFu);
    EXPECT_EQ(getLe(file, 66, 4), 0xFF000000u);
    EXPECT_EQ(getLe(file, 70, 4), 0x73524742u); // 'sRGB'

    // 565: the three masks follow the 40-byte header.
    ASSERT_TRUE(encodeBmp(picture, {BmpFormat::Rgb565}, file));
    EXPECT_EQ(getLe(file, 10, 4), 14u + 40u + 12u);
    EXPECT_EQ(getLe(file, 54, 4), 0xF800u);
    EXPECT_EQ(getLe(file, 58, 4), 0x07E0u);
    EXPECT_EQ(getLe(file, 62, 4), 0x001Fu);
}

// The table holds each colour of the picture once, sorted, and nothing else.
TEST(EncodeBmp, TheColourTableIsExactlyThePicturesColours)
{
    for (BmpFormat format : {BmpFormat::Palette8, BmpFormat::Palette4, BmpFormat::Palette1,
                             BmpFormat::Rle8, BmpFormat::Rle4})
    {
        const unsigned count =
            format == BmpFormat::Palette1 ? 2 : (format == BmpFormat::Palette8 ? 256 : 11);
        const Picture picture = makePicture(40, 9, runsOf(count));
        std::set<uint32_t> colours;
        for (size_t i = 0; i < picture.byteSize(); i += 4)
            colours.insert(uint32_t(picture.rgba()[i]) << 16 | picture.rgba()[i + 1] << 8 |
                           picture.rgba()[i + 2]);
        Bytes file;
        ASSERT_TRUE(encodeBmp(picture, {format}, file));
        const uint32_t used = getLe(file, 46, 4);
        ASSERT_EQ(used, colours.size());
        EXPECT_EQ(getLe(file, 10, 4), 54 + used * 4) << "the pixels follow the table";
        std::vector<uint32_t> table;
        for (uint32_t i = 0; i < used; ++i)
        {
            const size_t e = 54 + i * 4;
            table.push_back(uint32_t(file[e + 2]) << 16 | file[e + 1] << 8 | file[e]);
            EXPECT_EQ(file[e + 3], 0);
        }
        EXPECT_EQ(table, std::vector<uint32_t>(colours.begin(), colours.end()));
    }
}

// Each of the 256 values goes to the nearest of the 32 (or 64) levels.
TEST(EncodeBmp, SixteenBitChannelsRoundToTheNearestLevel)
{
    const Picture picture =
        makePicture(256, 1, [](int x, int) { return 0xFF000000u | x * 0x10101; });
    for (BmpFormat format : {BmpFormat::Rgb565, BmpFormat::Rgb555})
    {
        Bytes file;
        ASSERT_TRUE(encodeBmp(picture, {format}, file));
        const size_t pixels = getLe(file, 10, 4);
        for (unsigned v = 0; v < 256; ++v)
        {
            const uint32_t word = getLe(file, pixels + v * 2, 2);
            const bool six = format == BmpFormat::Rgb565;
            const unsigned red = six ? word >> 11 : word >> 10 & 31;
            const unsigned green = six ? word >> 5 & 63 : word >> 5 & 31;
            // Nearest: no other level lies closer to v * top / 255.
            for (const auto& [got, top] : {std::pair<unsigned, unsigned>{red, 31},
                                           {green, six ? 63u : 31u},
                                           {word & 31, 31}})
            {
                const double exact = v * double(top) / 255;
                EXPECT_LE(std::abs(double(got) - exact), 0.5) << v;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

struct RefusalCase
{
    const char* name;
    std::function<Picture()> picture;
    BmpEncoding encoding;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class EncodeRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(EncodeRefusal, SaysWhyAndLeavesNothing)
{
    const RefusalCase& c = GetParam();
    const Picture picture = c.picture();
    Bytes file = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(encodeBmp(picture, c.encoding, file, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(file.empty());
}

// 3,017 colours: 71 x 43 pixels, of which the first 3,017 differ.
Picture manyColours()
{
    return makePicture(71, 43,
                       [](int x, int y)
                       { return 0xFF000000u | uint32_t(std::min(y * 71 + x, 3016)) * 5557u; });
}

const RefusalCase REFUSAL_CASES[] = {
    {"TooManyFor8Bits",
     manyColours,
     {BmpFormat::Palette8},
     "The picture has 3,017 colours; an 8-bit palette holds 256."},
    {"TooManyForRle8",
     manyColours,
     {BmpFormat::Rle8},
     "The picture has 3,017 colours; an 8-bit palette holds 256."},
    {"TooManyFor4Bits",
     [] { return makePicture(17, 1, [](int x, int) { return paletteColour(unsigned(x)); }); },
     {BmpFormat::Palette4},
     "The picture has 17 colours; a 4-bit palette holds 16."},
    {"TooManyForRle4",
     [] { return makePicture(20, 1, [](int x, int) { return paletteColour(unsigned(x)); }); },
     {BmpFormat::Rle4},
     "The picture has 20 colours; a 4-bit palette holds 16."},
    {"TooManyFor1Bit",
     [] { return makePicture(3, 1, [](int x, int) { return paletteColour(unsigned(x)); }); },
     {BmpFormat::Palette1},
     "The picture has 3 colours; a 1-bit palette holds 2."},
    {"OneTransparentPixel",
     [] {
         return makePicture(5, 2,
                            [](int x, int y) { return x == 3 && y == 1 ? 0xFE000000u : ~0u; });
     },
     {BmpFormat::Palette8},
     "The picture has 1 pixel with alpha below 255; a palette holds only opaque colours."},
    {"TransparentPixels",
     [] { return makePicture(60, 50, trueColour); },
     {BmpFormat::Rle4},
     "The picture has 2,989 pixels with alpha below 255; a palette holds only opaque colours."},
    {"TopDownRle8",
     [] { return makePicture(2, 2, runsOf(2)); },
     {BmpFormat::Rle8, true},
     "RLE rows cannot be stored top-down: most readers refuse such files."},
    {"TopDownRle4",
     [] { return makePicture(2, 2, runsOf(2)); },
     {BmpFormat::Rle4, true},
     "RLE rows cannot be stored top-down: most readers refuse such files."},
    {"EmptyPicture", [] { return Picture(); }, {}, "The picture is empty."},
    {"UnknownFormat",
     [] { return makePicture(2, 2, runsOf(2)); },
     {BmpFormat(77)},
     "Unknown BMP format."},
};

INSTANTIATE_TEST_SUITE_P(Refusals, EncodeRefusal, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture whose public sizes were changed after allocation must not make
// the encoder read past its pixels.
TEST(EncodeBmp, RefusesSizesThatDoNotMatchThePixels)
{
    Picture picture = makePicture(4, 4, trueColour);
    picture.height = 5;
    Bytes file;
    std::string error;
    EXPECT_FALSE(encodeBmp(picture, {BmpFormat::Rgb24}, file, &error));
    EXPECT_EQ(error, "The picture's width and height do not match its pixels.");
}

// ---------------------------------------------------------------------------
// The RLE size bound
// ---------------------------------------------------------------------------

// Rows made to cost RLE the most: no runs at all, runs of 2 (which an
// absolute stretch holds as well), and runs of 3 between stretches of 3.
TEST(EncodeRle, NoRowTakesMoreThanItsBoundBeyondTheUncompressedRow)
{
    const std::pair<const char*, ColourAt> shapes[] = {
        {"noise", [](int x, int y) { return paletteColour(unsigned(x * 7 + y * 3) % 16); }},
        {"pairs", [](int x, int y) { return paletteColour(unsigned(x / 2 + y) % 16); }},
        {"three and three",
         [](int x, int) { return paletteColour(x % 6 < 3 ? unsigned(x % 6) : 7); }},
        {"alternating five", [](int x, int)
         { return paletteColour(x % 10 < 5 ? unsigned(x % 2) : unsigned(x % 5 + 2)); }},
    };
    for (const auto& [name, colour] : shapes)
        for (int width : {1, 2, 3, 4, 5, 254, 255, 256, 257, 509, 1001})
            for (const auto& [rle, plain] : {std::pair{BmpFormat::Rle8, BmpFormat::Palette8},
                                             std::pair{BmpFormat::Rle4, BmpFormat::Palette4}})
            {
                const int height = 3;
                const Picture picture = makePicture(width, height, colour);
                Bytes coded, uncompressed;
                ASSERT_TRUE(encodeBmp(picture, {rle}, coded));
                ASSERT_TRUE(encodeBmp(picture, {plain}, uncompressed));
                EXPECT_LE(coded.size(), uncompressed.size() + height * Image::rleRowBound(width))
                    << name << ", width " << width;
                Picture back;
                ASSERT_TRUE(decodeBmp(coded.data(), coded.size(), back));
                EXPECT_TRUE(pixelsOf(back) == pixelsOf(picture)) << name << ", width " << width;
            }
}

// Runs where they pay: a picture of long runs shrinks to a few bytes a row.
TEST(EncodeRle, LongRunsTakeTwoBytesPer255Pixels)
{
    const Picture picture =
        makePicture(1000, 4, [](int x, int y) { return paletteColour(unsigned(x / 500 + y) % 3); });
    for (BmpFormat format : {BmpFormat::Rle8, BmpFormat::Rle4})
    {
        Bytes file;
        ASSERT_TRUE(encodeBmp(picture, {format}, file));
        // Two runs of 500 pixels a row (255 + 245 each) and the end of line.
        EXPECT_EQ(file.size() - getLe(file, 10, 4), 4u * (4 * 2 + 2));
    }
}

// ---------------------------------------------------------------------------
// saveBmp
// ---------------------------------------------------------------------------

TEST(SaveBmp, WritesWhatEncodeBmpGives)
{
    TempDir dir;
    const Picture picture = makePicture(9, 4, runsOf(12));
    for (BmpFormat format : {BmpFormat::Rgb24, BmpFormat::Rle4})
    {
        const std::string path = dir.file("out.bmp");
        std::string error;
        ASSERT_TRUE(saveBmp(path.c_str(), picture, {format}, &error)) << error;
        EXPECT_EQ(error, "No error.");
        Bytes encoded;
        ASSERT_TRUE(encodeBmp(picture, {format}, encoded));
        EXPECT_EQ(readFile(path), encoded);
    }
}

TEST(SaveBmp, ARefusalOrAFailedOpenLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const std::string path = dir.file("old.bmp");
    const Bytes old = pattern(100);
    writeFile(path, old);
    std::string error;
    EXPECT_FALSE(saveBmp(path.c_str(), manyColours(), {BmpFormat::Palette8}, &error));
    EXPECT_EQ(error, "The picture has 3,017 colours; an 8-bit palette holds 256.");
    EXPECT_EQ(readFile(path), old);

    const std::string missing = dir.file("no/such/folder/out.bmp");
    EXPECT_FALSE(saveBmp(missing.c_str(), manyColours(), {}, &error));
    EXPECT_EQ(error, "Cannot create " + missing + ": No such file or directory.");
    EXPECT_FALSE(saveBmp(nullptr, manyColours(), {}, &error));
    EXPECT_EQ(error, "File name is not defined (NULL pointer).");

    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

} // namespace
