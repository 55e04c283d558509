// decodeBmp on the kinds beyond the core ones: 64-bit pixels, OS/2 RLE24 and Huffman 1D,
// embedded PNG and JPEG, OS/2 bitmap arrays; and what probeBmp tells of them. Each file is
// built here, byte by byte or by a small encoder, and read back against the pixels it was
// made from.
//
// Sections, in order: fixtures; 64-bit; RLE24; Huffman 1D; PNG and JPEG payloads; bitmap
// arrays; probeBmp.
#include "BmpTestFiles.h"
#include "StbEncode.h"
#include "ToolOutput.h"
#include <viewer/image/Formats.h>
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

using Image::decodeBmp;
using Image::DecodeOptions;
using Image::Picture;

namespace
{

// ---------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------

const uint32_t OS2_HEADER = 64;
const uint32_t RLE24 = 4;   // with an OS/2 2.x header
const uint32_t HUFFMAN = 3; // with an OS/2 2.x header
const uint32_t BI_JPEG = 4;
const uint32_t BI_PNG = 5;

struct Result
{
    bool ok = false;
    std::string message;
    Picture picture;
};

Result decodeBytes(const Bytes& bytes, const DecodeOptions& options = DecodeOptions())
{
    Result r;
    r.ok = decodeBmp(bytes.data(), bytes.size(), r.picture, &r.message, options);
    return r;
}

Bytes rgbaOf(const Picture& p)
{
    return p.empty() ? Bytes() : Bytes(p.rgba(), p.rgba() + p.byteSize());
}

// One RGBA pixel a group of four.
Bytes rgba(std::initializer_list<std::initializer_list<int>> pixels)
{
    Bytes out;
    for (const auto& p : pixels)
    {
        for (int v : p)
            out.push_back((unsigned char)v);
    }
    return out;
}

const std::initializer_list<int> CLEAR = {0, 0, 0, 0};

BmpFile os2File(int32_t width, int32_t height, int16_t bits, uint32_t compression, Bytes pixels,
                Bytes palette = {})
{
    BmpFile f;
    f.infoSize = OS2_HEADER;
    f.width = width;
    f.height = height;
    f.bitCount = bits;
    f.compression = compression;
    f.pixels = std::move(pixels);
    f.palette = std::move(palette);
    return f;
}

// A table case: the file, and the picture or the refusal expected.
struct KindCase
{
    std::string name;
    Bytes file;
    std::string message; // "No error." for a picture
    int width = 0;
    int height = 0;
    Bytes rgba;
    bool hasAlpha = false;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

KindCase gives(const std::string& name, const Bytes& file, int width, int height, Bytes pixels,
               bool hasAlpha = false)
{
    return KindCase{name, file, "No error.", width, height, std::move(pixels), hasAlpha};
}

KindCase refuses(const std::string& name, const Bytes& file, const std::string& message)
{
    return KindCase{name, file, message, 0, 0, {}, false};
}

class Kind : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(Kind, GivesThePicturesPixelsOrTheRefusal)
{
    const KindCase& c = GetParam();
    const Result r = decodeBytes(c.file);
    EXPECT_EQ(r.message, c.message);
    ASSERT_EQ(r.ok, c.message == "No error.");
    if (!r.ok)
    {
        EXPECT_TRUE(r.picture.empty());
        return;
    }
    EXPECT_EQ(r.picture.width, c.width);
    EXPECT_EQ(r.picture.height, c.height);
    EXPECT_EQ(rgbaOf(r.picture), c.rgba);
    EXPECT_EQ(r.picture.hasAlpha, c.hasAlpha);
    EXPECT_EQ(r.picture.rgba16(), nullptr);
}

#define KIND_TABLE(group, cases)                                                                   \
    INSTANTIATE_TEST_SUITE_P(group, Kind, ::testing::ValuesIn(cases),                              \
                             [](const auto& info) { return info.param.name; })

// ---------------------------------------------------------------------------
// 64-bit: linear s2.13 words to sRGB bytes. Fault shown: the words read in the wrong order,
// taken as plain 16-bit values, negative ones wrapped, or alpha given the sRGB curve.
// ---------------------------------------------------------------------------

struct Wide
{
    int blue, green, red, alpha;
};

// A 2 x 2 bottom-up file: `pixels` top row first.
Bytes wideFile(const std::vector<Wide>& pixels, bool topDown = false)
{
    BmpFile f;
    f.width = 2;
    f.height = topDown ? -2 : 2;
    f.bitCount = 64;
    for (int row = 0; row < 2; ++row)
    {
        const int top = topDown ? row : 1 - row;
        for (int x = 0; x < 2; ++x)
        {
            const Wide& p = pixels[size_t(top * 2 + x)];
            for (int word : {p.blue, p.green, p.red, p.alpha})
            {
                f.pixels.push_back((unsigned char)word);
                f.pixels.push_back((unsigned char)(word >> 8));
            }
        }
    }
    return f.build();
}

const std::vector<Wide> WIDE_PIXELS = {
    {0, 8192, 4096, 8192},        // black, full green, half red; opaque
    {20, 100, 2000, 8192},        // the curve's straight part and its power part
    {0xFFFF, 9000, 0x8000, 4096}, // below 0 and above 1 clamp; half alpha
    {8192, 8192, 8192, 0},        // white, transparent
};

TEST(Decode64Bit, LinearWordsBecomeSrgbBytesAndAlphaIsScaled)
{
    for (bool topDown : {false, true})
    {
        const Result r = decodeBytes(wideFile(WIDE_PIXELS, topDown));
        ASSERT_TRUE(r.ok) << r.message;
        Bytes expected;
        for (const Wide& p : WIDE_PIXELS)
        {
            for (int v : {srgbByte(p.red), srgbByte(p.green), srgbByte(p.blue)})
                expected.push_back((unsigned char)v);
            expected.push_back((unsigned char)alphaByte(p.alpha));
        }
        EXPECT_EQ(rgbaOf(r.picture), expected) << "topDown " << topDown;
        // Half red is 188, not 128: the curve was applied.
        EXPECT_EQ(r.picture.rgba()[0], 188);
        EXPECT_TRUE(r.picture.hasAlpha);
        EXPECT_EQ(r.picture.rgba16(), nullptr);
    }
}

TEST(Decode64Bit, Keep16BitHoldsTheStoredWordsRedFirst)
{
    DecodeOptions options;
    options.keep16Bit = true;
    Result r = decodeBytes(wideFile(WIDE_PIXELS), options);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_NE(r.picture.rgba16(), nullptr);
    std::vector<int> expected, got;
    for (const Wide& p : WIDE_PIXELS)
        expected.insert(expected.end(), {p.red, p.green, p.blue, p.alpha});
    got.assign(r.picture.rgba16(), r.picture.rgba16() + 16);
    EXPECT_EQ(got, expected);

    // A later decode without it, into the same picture, drops them.
    const Bytes file = wideFile(WIDE_PIXELS);
    ASSERT_TRUE(decodeBmp(file.data(), file.size(), r.picture));
    EXPECT_EQ(r.picture.rgba16(), nullptr);
}

TEST(Decode64Bit, Keep16BitLeavesOtherDepthsWithoutWords)
{
    BmpFile f;
    f.pixels = {1, 2, 3, 0};
    DecodeOptions options;
    options.keep16Bit = true;
    const Result r = decodeBytes(f.build(), options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.picture.rgba16(), nullptr);
}

const KindCase WIDE_CASES[] = {
    refuses("CutOff", cut(wideFile(WIDE_PIXELS), 14 + 40 + 31),
            "Pixel data is shorter than the image needs."),
    refuses(
        "WithBitFields",
        []
        {
            BmpFile f;
            f.bitCount = 64;
            f.compression = 3;
            f.masks = {1, 2, 4};
            f.pixels.assign(8, 0);
            return f.build();
        }(),
        "64-bit pixels need BI_RGB compression."),
};
KIND_TABLE(Wide, WIDE_CASES);

// ---------------------------------------------------------------------------
// RLE24. Fault shown: 1-byte colours, a stretch padded to 4 bytes or not at all, a run past
// its row written into the next (or accepted), escapes misread.
// ---------------------------------------------------------------------------

const std::initializer_list<int> RED = {255, 0, 0, 255};
const std::initializer_list<int> GREEN = {0, 255, 0, 255};
const std::initializer_list<int> BLUE = {0, 0, 255, 255};
const std::initializer_list<int> GREY = {10, 20, 30, 255};

Bytes rle24(int32_t width, int32_t height, const Bytes& stream)
{
    return os2File(width, height, 24, RLE24, stream).build();
}

const KindCase RLE24_CASES[] = {
    // Bottom row: a run of 2 red, a stretch of 3 (9 bytes and 1 pad), end of line; top row:
    // a run of 4 green, end of bitmap. Runs are count, blue, green, red.
    gives("RunsStretchesAndEscapes", rle24(5, 2, {2,  0,  0,  255, 0, 3, 255, 0, 0,   0, 255, 0,
                                                  30, 20, 10, 0,   0, 0, 4,   0, 255, 0, 0,   1}),
          5, 2, rgba({GREEN, GREEN, GREEN, GREEN, CLEAR, RED, RED, BLUE, GREEN, GREY}), true),
    // A delta of (1, 1) from the bottom row's start.
    gives("Delta", rle24(2, 2, {0, 2, 1, 1, 1, 30, 20, 10, 0, 1}), 2, 2,
          rgba({CLEAR, GREY, CLEAR, CLEAR}), true),
    gives("TopDown", rle24(1, -2, {1, 0, 0, 255, 0, 0, 1, 0, 255, 0, 0, 1}), 1, 2,
          rgba({RED, GREEN})),
    // A stretch longer than the row is clipped, and the next row starts after it.
    gives("StretchPastTheRowIsClipped",
          rle24(2, 1, {0, 3, 255, 0, 0, 0, 255, 0, 30, 20, 10, 0, 0, 1}), 2, 1,
          rgba({BLUE, GREEN})),
    gives("DeltaPastThePictureEndsIt", rle24(1, 2, {1, 0, 0, 255, 0, 2, 5, 9, 1, 0, 255, 0}), 1, 2,
          rgba({CLEAR, RED}), true),
    gives("HeaderOnly", headerOnly(os2File(1, 1, 24, RLE24, {})), 1, 1, rgba({CLEAR}), true),
    gives("StreamStopsMidRun", rle24(2, 1, {2, 0, 0}), 2, 1, rgba({CLEAR, CLEAR}), true),
    refuses("RunPastTheRow", rle24(2, 2, {3, 0, 0, 255, 0, 1}),
            "An RLE24 run passes the end of its row."),
    refuses("RunPastTheRowLater", rle24(3, 1, {2, 0, 0, 255, 2, 0, 255, 0, 0, 1}),
            "An RLE24 run passes the end of its row."),
    refuses("NeedsTwentyFourBits", headerOnly(os2File(1, 1, 8, RLE24, {})),
            "RLE24 compression needs 24 bits per pixel."),
    refuses("Bomb", rle24(16384, 16384, {0, 1}),
            "Compressed pixel data is too short for the image size."),
};
KIND_TABLE(Rle24, RLE24_CASES);

// ---------------------------------------------------------------------------
// Huffman 1D. Fault shown: the colours swapped, a makeup code taken as the whole run, the bit
// order reversed, EOL codes not skipped, an invalid code or a short stream accepted.
// ---------------------------------------------------------------------------

// The T.4 codes the cases below use, as the recommendation lists them.
const std::map<int, std::string> WHITE = {
    {0, "00110101"}, {1, "000111"}, {2, "0111"},   {3, "1000"},
    {4, "1011"},     {8, "10011"},  {10, "00111"}, {64, "11011"},
};
const std::map<int, std::string> BLACK = {
    {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {8, "000101"},
};
const std::string EOL = "000000000001";

// Bits, most significant first, padded with zeros to a whole byte.
Bytes packBits(const std::string& bits)
{
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
    {
        if (bits[i] == '1')
            out[i / 8] |= (unsigned char)(0x80 >> (i % 8));
    }
    return out;
}

// Runs taking turns from white.
std::string runs(std::initializer_list<int> lengths)
{
    std::string bits;
    bool white = true;
    for (int n : lengths)
    {
        bits += (white ? WHITE : BLACK).at(n);
        white = !white;
    }
    return bits;
}

// White is entry 0 (here light grey), black entry 1 (dark red).
const Bytes TWO_COLOURS = {200, 200, 200, 0, 0, 0, 128, 0};
const std::initializer_list<int> W = {200, 200, 200, 255};
const std::initializer_list<int> B = {128, 0, 0, 255};

Bytes huffman(int32_t width, int32_t height, const std::string& bits)
{
    return os2File(width, height, 1, HUFFMAN, packBits(bits), TWO_COLOURS).build();
}

const KindCase HUFFMAN_CASES[] = {
    // Bottom row W3 B2 W3; top row W0 B8 (a row that starts black).
    gives("RunsTakeTurnsFromWhite", huffman(8, 2, runs({3, 2, 3}) + runs({0, 8})), 8, 2,
          rgba({B, B, B, B, B, B, B, B, W, W, W, B, B, W, W, W})),
    gives("EolCodesAndFillBetweenRows",
          huffman(4, 2, EOL + runs({1, 3}) + "0000" + EOL + runs({4}) + EOL + EOL), 4, 2,
          rgba({W, W, W, W, W, B, B, B})),
    gives("TopDown", huffman(2, -2, runs({2}) + runs({0, 2})), 2, 2, rgba({W, W, B, B})),
    // 64 + 0 white, then 1 black: the makeup code does not end the run.
    gives("MakeupThenTerminating", huffman(65, 1, WHITE.at(64) + WHITE.at(0) + BLACK.at(1)), 65, 1,
          []
          {
              Bytes row;
              for (int i = 0; i < 65; ++i)
                  row.insert(row.end(), {200, (unsigned char)(i < 64 ? 200 : 0),
                                         (unsigned char)(i < 64 ? 200 : 0), 255});
              row[64 * 4] = 128;
              return row;
          }()),
    refuses("InvalidCode", huffman(8, 1, "000000001" + runs({8})),
            "Huffman data holds an invalid code."),
    refuses("RunPastTheRow", huffman(8, 1, runs({10})), "A Huffman run passes the end of its row."),
    refuses("EndsBeforeTheLastRow", huffman(4, 2, runs({4})),
            "Huffman data ends before the last row."),
    refuses("MakeupAtTheEnd", huffman(64, 1, WHITE.at(64)),
            "Huffman data ends before the last row."),
    refuses("NeedsOneBit", headerOnly(os2File(8, 1, 4, HUFFMAN, {})),
            "Huffman 1D compression needs 1 bit per pixel."),
    refuses("Bomb", huffman(16384, 16384, runs({0})),
            "Compressed pixel data is too short for the image size."),
};
KIND_TABLE(Huffman, HUFFMAN_CASES);

// The strip of a one-strip, little-endian TIFF that ImageMagick wrote.
Bytes tiffStrip(const Bytes& tiff, uint32_t& compression, uint32_t& t4Options)
{
    const uint32_t ifd = getLe(tiff, 4, 4);
    const uint32_t count = getLe(tiff, ifd, 2);
    uint32_t offset = 0, length = 0;
    compression = 0;
    t4Options = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = getLe(tiff, e, 2);
        const uint32_t type = getLe(tiff, e + 2, 2);
        const uint32_t value = getLe(tiff, e + 8, type == 3 ? 2 : 4);
        if (tag == 259)
            compression = value;
        else if (tag == 273)
            offset = value;
        else if (tag == 279)
            length = value;
        else if (tag == 292)
            t4Options = value;
    }
    return Bytes(tiff.begin() + offset, tiff.begin() + offset + length);
}

// ImageMagick's fax encoder writes the same modified Huffman codes (as CCITT Group 3 TIFF):
// a picture of every run length from 0 to 2600 in both colours, re-wrapped as an OS/2
// bitmap, decodes to ImageMagick's own reading of the TIFF.
TEST(DecodeHuffmanAgainstImageMagick, EveryRunLengthMatchesItsFaxEncoder)
{
    TempDir dir;
    const int width = 2700;
    const int height = 12;
    // A PBM: 1 is black. Each row a different ladder of runs.
    std::string pbm = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
    {
        int x = 0;
        int colour = 0;
        while (x < width)
        {
            seed = seed * 1103515245 + 12345;
            const int choice = int(seed >> 16) % 3;
            const int run = choice == 0   ? int(seed >> 8) % 64
                            : choice == 1 ? int(seed >> 8) % 300
                                          : int(seed >> 8) % 2601;
            for (int k = 0; k < run && x < width; ++k, ++x)
                pbm += colour ? "1 " : "0 ";
            colour ^= 1;
        }
        pbm += "\n";
    }
    writeFile(dir.file("in.pbm"), Bytes(pbm.begin(), pbm.end()));
    runTool("/usr/bin/convert '" + dir.file("in.pbm") + "' -compress Fax '" + dir.file("fax.tif") +
            "'");
    uint32_t compression = 0, t4Options = 0;
    const Bytes strip = tiffStrip(readFile(dir.file("fax.tif")), compression, t4Options);
    ASSERT_EQ(compression, 3u) << "not CCITT Group 3";
    ASSERT_EQ(t4Options & 1u, 0u) << "2D coding";

    // Top-down rows, white entry 0, black entry 1.
    const Bytes bmp =
        os2File(width, -height, 1, HUFFMAN, strip, {255, 255, 255, 0, 0, 0, 0, 0}).build();
    const Result r = decodeBytes(bmp);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(rgbaOf(r.picture), magickRgba(dir.file("in.pbm")));
}

// ---------------------------------------------------------------------------
// PNG and JPEG payloads. Fault shown: the payload looked for in the wrong place, a grey or
// palette PNG not widened to RGBA, a size other than the header's accepted, the header's
// payload length not checked.
// ---------------------------------------------------------------------------

Bytes payloadFile(int32_t width, int32_t height, uint32_t compression, const Bytes& payload)
{
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = 0;
    f.compression = compression;
    f.pixels = payload;
    return f.build();
}

// A 3 x 2 picture in `channels` channels, and the RGBA it stands for.
Bytes samplePixels(int channels, Bytes& expected)
{
    Bytes pixels;
    expected.clear();
    for (int i = 0; i < 6; ++i)
    {
        const unsigned char v[4] = {(unsigned char)(40 * i + 7), (unsigned char)(250 - 30 * i),
                                    (unsigned char)(i * i * 5), (unsigned char)(255 - 50 * i)};
        pixels.insert(pixels.end(), v, v + channels);
        switch (channels)
        {
        case 1:
            expected.insert(expected.end(), {v[0], v[0], v[0], 255});
            break;
        case 2:
            expected.insert(expected.end(), {v[0], v[0], v[0], v[1]});
            break;
        case 3:
            expected.insert(expected.end(), {v[0], v[1], v[2], 255});
            break;
        default:
            expected.insert(expected.end(), {v[0], v[1], v[2], v[3]});
        }
    }
    return pixels;
}

TEST(DecodePngPayload, EveryChannelCountBecomesRgba)
{
    for (int channels = 1; channels <= 4; ++channels)
    {
        Bytes expected;
        const Bytes png = stbPng(samplePixels(channels, expected), 3, 2, channels);
        const Result r = decodeBytes(payloadFile(3, 2, BI_PNG, png));
        ASSERT_TRUE(r.ok) << r.message << " channels " << channels;
        EXPECT_EQ(rgbaOf(r.picture), expected) << "channels " << channels;
        EXPECT_EQ(r.picture.hasAlpha, channels == 2 || channels == 4);
    }
}

// Interlaced, 16 bits a channel, and a palette with transparency: ImageMagick writes them and
// reads them back.
TEST(DecodePngPayload, InterlacedDeepAndPalettePngsMatchImageMagick)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* options;
    } kinds[] = {
        {"interlaced16", "-depth 16 -interlace PNG png48:"},
        {"palette", "-fuzz 20% -transparent white -colors 50 png8:"},
        {"greyalpha", "-colorspace Gray -alpha set -channel A -evaluate set 60% +channel png:"},
    };
    for (const auto& kind : kinds)
    {
        const std::string path = dir.file(std::string(kind.name) + ".png");
        runTool(std::string("/usr/bin/convert rose: ") + kind.options + "'" + path + "'");
        const Result r = decodeBytes(payloadFile(70, 46, BI_PNG, readFile(path)));
        ASSERT_TRUE(r.ok) << r.message << " " << kind.name;
        EXPECT_EQ(rgbaOf(r.picture), magickRgba(path)) << kind.name;
    }
}

Bytes smoothRgb(int width, int height)
{
    Bytes rgb;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {(unsigned char)(x * 8), (unsigned char)(y * 8), 128});
    }
    return rgb;
}

TEST(DecodeJpegPayload, GivesThePicturesColoursWithinJpegsLoss)
{
    const Bytes rgb = smoothRgb(16, 16);
    const Result r = decodeBytes(payloadFile(16, 16, BI_JPEG, libjpegJpeg(rgb, 16, 16, 95)));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.picture.byteSize(), 16u * 16 * 4);
    int worst = 0;
    for (size_t i = 0; i < 16 * 16; ++i)
    {
        for (size_t c = 0; c < 3; ++c)
            worst =
                std::max(worst, std::abs(int(r.picture.rgba()[i * 4 + c]) - int(rgb[i * 3 + c])));
        EXPECT_EQ(r.picture.rgba()[i * 4 + 3], 255);
    }
    EXPECT_LE(worst, 8);
    EXPECT_FALSE(r.picture.hasAlpha);
}

Bytes corrupted(Bytes b, size_t at)
{
    b.at(at) ^= 0x5A;
    return b;
}

const Bytes PNG_3X2 = []
{
    Bytes expected;
    return stbPng(samplePixels(4, expected), 3, 2, 4);
}();
const Bytes JPEG_16 = libjpegJpeg(smoothRgb(16, 16), 16, 16, 90);

const KindCase PAYLOAD_CASES[] = {
    refuses("PngLargerThanTheHeader", payloadFile(2, 2, BI_PNG, PNG_3X2),
            "The PNG picture's size is not the one the header gives."),
    refuses("PngSmallerThanTheHeader", payloadFile(3, 3, BI_PNG, PNG_3X2),
            "The PNG picture's size is not the one the header gives."),
    refuses("JpegOfAnotherSize", payloadFile(16, 8, BI_JPEG, JPEG_16),
            "The JPEG picture's size is not the one the header gives."),
    refuses("PngCutOff", payloadFile(3, 2, BI_PNG, cut(PNG_3X2, PNG_3X2.size() - 20)),
            "The PNG data is corrupt or cut off."),
    refuses("PngCorrupt", payloadFile(3, 2, BI_PNG, corrupted(PNG_3X2, 45)),
            "The PNG data is corrupt or cut off."),
    refuses(
        "PngPayloadShorterThanTheHeaderSays",
        []
        {
            Bytes b = payloadFile(3, 2, BI_PNG, PNG_3X2);
            putLe(b, 34, uint32_t(PNG_3X2.size() + 1), 4);
            return b;
        }(),
        "Embedded PNG data is shorter than the header says."),
    refuses("JpegNotAJpeg", payloadFile(16, 16, BI_JPEG, PNG_3X2),
            "The JPEG data does not start as a JPEG does."),
    refuses(
        "PngClaimingAGigabyte",
        []
        {
            // IHDR says 16384 x 16384; the header agrees; a few bytes cannot hold it.
            Bytes png = PNG_3X2;
            putLe(png, 16, 0x00400000, 4); // big-endian 16384
            putLe(png, 20, 0x00400000, 4);
            return payloadFile(16384, 16384, BI_PNG, png);
        }(),
        "Compressed pixel data is too short for the image size."),
};
KIND_TABLE(Payload, PAYLOAD_CASES);

TEST(DecodePngPayload, ZeroSizeImageTakesTheRestOfTheFile)
{
    Bytes b = payloadFile(3, 2, BI_PNG, PNG_3X2);
    putLe(b, 34, 0, 4);
    Bytes expected;
    samplePixels(4, expected);
    const Result r = decodeBytes(b);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(rgbaOf(r.picture), expected);
}

// ---------------------------------------------------------------------------
// OS/2 bitmap arrays. Fault shown: the element's offsets taken from itself rather than the
// file, the chain not followed, an index past the end or a looping chain accepted.
// ---------------------------------------------------------------------------

Bytes oneColour(int red, int green, int blue, int width)
{
    BmpFile f;
    f.width = width;
    for (int x = 0; x < width; ++x)
        f.pixels.insert(f.pixels.end(),
                        {(unsigned char)blue, (unsigned char)green, (unsigned char)red});
    f.pixels.resize((f.pixels.size() + 3) / 4 * 4);
    return f.build();
}

const Bytes ARRAY =
    bitmapArray({oneColour(255, 0, 0, 1), oneColour(0, 255, 0, 2), oneColour(0, 0, 255, 3)});

TEST(DecodeBitmapArray, TheIndexPicksTheImageTheFirstByDefault)
{
    const Result first = decodeBytes(ARRAY);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(rgbaOf(first.picture), rgba({RED}));
    for (int index = 0; index < 3; ++index)
    {
        DecodeOptions options;
        options.arrayIndex = index;
        const Result r = decodeBytes(ARRAY, options);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.picture.width, index + 1);
        const std::initializer_list<int> colour = index == 0 ? RED : index == 1 ? GREEN : BLUE;
        EXPECT_EQ(Bytes(r.picture.rgba(), r.picture.rgba() + 4), rgba({colour}));
    }
}

// decodePicture hands an array to decodeBmp, and probePicture sees the same first image.
TEST(DecodeBitmapArray, DecodePictureAndProbePictureTakeItAsABitmap)
{
    EXPECT_EQ(Image::recognisePicture(ARRAY.data(), ARRAY.size()), Image::PictureFormat::Bmp);
    Picture picture;
    ASSERT_TRUE(Image::decodePicture(ARRAY.data(), ARRAY.size(), picture));
    int width = 0, height = 0;
    ASSERT_TRUE(Image::probePicture(ARRAY.data(), ARRAY.size(), width, height));
    EXPECT_EQ(width, picture.width);
    EXPECT_EQ(height, picture.height);
}

TEST(DecodeBitmapArray, RefusesAnIndexPastTheEndAndABrokenChain)
{
    const struct
    {
        const char* name;
        Bytes file;
        int index;
        const char* message;
    } cases[] = {
        {"IndexPastTheEnd", ARRAY, 3,
         "The bitmap array holds fewer images than the index asked for."},
        {"NegativeIndex", ARRAY, -1,
         "The bitmap array holds fewer images than the index asked for."},
        {"IndexOfAPlainBitmap", oneColour(1, 2, 3, 1), 1,
         "The bitmap holds one image; the index asked for is out of range."},
        // The second element (at 72) names itself as the next.
        {"ChainLoops", bitmapArray({oneColour(1, 2, 3, 1), oneColour(1, 2, 3, 1)}, 72), 0,
         "The bitmap array's chain points backwards or past the end."},
        {"ChainPastTheEnd", bitmapArray({oneColour(1, 2, 3, 1)}, 100000), 0,
         "The bitmap array's chain points backwards or past the end."},
        {"CutOff", cut(ARRAY, 10), 0, "The bitmap array is cut off."},
    };
    for (const auto& c : cases)
    {
        DecodeOptions options;
        options.arrayIndex = c.index;
        const Result r = decodeBytes(c.file, options);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
}

// ---------------------------------------------------------------------------
// probeBmp's header facts
// ---------------------------------------------------------------------------

TEST(ProbeBmpInfo, ReportsImagesColourSpaceAndProfileSize)
{
    Bytes v5 = []
    {
        BmpFile f;
        f.infoSize = 124;
        f.pixels = {1, 2, 3, 0};
        return f.build();
    }();
    putLe(v5, 14 + 56, uint32_t(Image::PROFILE_EMBEDDED), 4);
    putLe(v5, 14 + 112, 124 + 4, 4); // past the pixels
    putLe(v5, 14 + 116, 3000, 4);
    Bytes srgb = v5;
    putLe(srgb, 14 + 56, uint32_t(Image::LCS_SRGB), 4);

    const struct
    {
        const char* name;
        Bytes file;
        Image::BmpInfo expected;
    } cases[] = {
        {"Plain", oneColour(1, 2, 3, 2), {2, 1, 1, Image::NO_COLOUR_SPACE, 0}},
        {"Array", ARRAY, {1, 1, 3, Image::NO_COLOUR_SPACE, 0}},
        {"EmbeddedProfile", v5, {1, 1, 1, Image::PROFILE_EMBEDDED, 3000}},
        {"Srgb", srgb, {1, 1, 1, Image::LCS_SRGB, 0}},
    };
    for (const auto& c : cases)
    {
        Image::BmpInfo info;
        std::string error;
        ASSERT_TRUE(Image::probeBmp(c.file.data(), c.file.size(), info, &error)) << c.name;
        EXPECT_EQ(error, "No error.");
        EXPECT_EQ(info.width, c.expected.width) << c.name;
        EXPECT_EQ(info.height, c.expected.height) << c.name;
        EXPECT_EQ(info.imageCount, c.expected.imageCount) << c.name;
        EXPECT_EQ(info.colourSpace, c.expected.colourSpace) << c.name;
        EXPECT_EQ(info.profileSize, c.expected.profileSize) << c.name;
    }
    Image::BmpInfo untouched;
    untouched.width = 77;
    std::string error;
    EXPECT_FALSE(Image::probeBmp(ARRAY.data(), 10, untouched, &error));
    EXPECT_EQ(error, "The bitmap array is cut off.");
    EXPECT_EQ(untouched.width, 77);
}

} // namespace
