// decodeBmp on bitmaps built byte by byte: one table per feature class, each
// case a few pixels whose every byte shows in the test.
//
// Sections, in order: fixtures; the table runner; header kinds; depths through a colour table;
// direct colour and bit fields; alpha; row order; RLE8 and RLE4; where the pixels are; refusals;
// decompression bombs; from a file, and the picture's own state.
#include "BmpTestFiles.h"
#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

using Image::decodeBmp;
using Image::Picture;
using Image::probeBmp;

namespace
{

// ---------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------

// Colour-table entry i is red i, green 255 - i, blue i ^ 0x55.
Bytes colourOf(int index)
{
    return {(unsigned char)index, (unsigned char)(255 - index), (unsigned char)(index ^ 0x55), 255};
}

Bytes table(int entries, int entrySize = 4)
{
    Bytes out;
    for (int i = 0; i < entries; ++i)
    {
        const Bytes c = colourOf(i);
        out.insert(out.end(), {c[2], c[1], c[0]});
        if (entrySize == 4)
            out.push_back(0x7F); // never alpha
    }
    return out;
}

const int CLEAR = -1;    // transparent black: an RLE stream did not reach it
const int PAST_END = -2; // an index past the colour table: opaque black

// The expected RGBA of colour indices, top row first.
Bytes indexed(std::initializer_list<int> indices)
{
    Bytes out;
    for (int i : indices)
    {
        const Bytes c = i == CLEAR      ? Bytes{0, 0, 0, 0}
                        : i == PAST_END ? Bytes{0, 0, 0, 255}
                                        : colourOf(i);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

BmpFile paletteFile(int32_t width, int32_t height, int16_t bits, Bytes palette, Bytes pixels,
                    uint32_t compression = 0)
{
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = bits;
    f.compression = compression;
    f.palette = std::move(palette);
    f.pixels = std::move(pixels);
    return f;
}

BmpFile directFile(int32_t width, int32_t height, int16_t bits, Bytes pixels,
                   uint32_t compression = 0, std::vector<uint32_t> masks = {})
{
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = bits;
    f.compression = compression;
    f.masks = std::move(masks);
    f.pixels = std::move(pixels);
    return f;
}

BmpFile withInfoSize(BmpFile f, uint32_t infoSize, std::vector<uint32_t> headerMasks = {})
{
    f.infoSize = infoSize;
    f.headerMasks = std::move(headerMasks);
    return f;
}

BmpFile withColorsUsed(BmpFile f, uint32_t colorsUsed)
{
    f.colorsUsed = colorsUsed;
    return f;
}

BmpFile withOffset(BmpFile f, int64_t offBits)
{
    f.offBits = offBits;
    return f;
}

// 2 x 2, 24-bit, bottom-up: rows of 6 bytes and 2 of padding.
const Bytes BGR_2X2 = {
    70, 80, 90, 100, 110, 120, 0, 0, // bottom row, blue first
    10, 20, 30, 40,  50,  60,  0, 0, // top row
};
const Bytes RGBA_2X2 = {30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 120, 110, 100, 255};

// ---------------------------------------------------------------------------
// The table runner: bytes in, picture or message out
// ---------------------------------------------------------------------------

struct DecodeCase
{
    std::string name;
    Bytes bytes;
    std::string message; // "No error." for a picture
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    Bytes rgba = {};
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

DecodeCase gives(const std::string& name, const Bytes& bytes, int width, int height, Bytes rgba,
                 bool hasAlpha = false)
{
    return DecodeCase{name, bytes, "No error.", width, height, hasAlpha, std::move(rgba)};
}

DecodeCase refuses(const char* name, const Bytes& bytes, const char* message)
{
    return DecodeCase{name, bytes, message};
}

void checkCase(const DecodeCase& c)
{
    // Exactly the bytes of the file, so any read past them is the sanitizer's.
    const Bytes bytes = c.bytes;
    Picture picture;
    std::string error;
    const bool ok = decodeBmp(bytes.data(), bytes.size(), picture, &error);
    EXPECT_EQ(error, c.message);
    ASSERT_EQ(ok, c.message == "No error.");
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.hasAlpha, c.hasAlpha);

    // The header-only probe sees the size of every picture that decodes, and a header it
    // refuses is refused for the same reason.
    int probedWidth = -1, probedHeight = -1;
    std::string probeError;
    const bool probed =
        probeBmp(bytes.data(), bytes.size(), probedWidth, probedHeight, &probeError);
    if (ok)
    {
        EXPECT_TRUE(probed) << probeError;
        EXPECT_EQ(probedWidth, c.width);
        EXPECT_EQ(probedHeight, c.height);
    }
    else if (!probed)
    {
        EXPECT_EQ(probeError, c.message);
    }

    if (!ok)
    {
        EXPECT_EQ(picture.rgba(), nullptr);
        EXPECT_EQ(picture.byteSize(), 0u);
        return;
    }
    ASSERT_EQ(picture.byteSize(), size_t(c.width) * size_t(c.height) * 4);
    EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), c.rgba);
}

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decode, GivesTheExpectedPicture)
{
    checkCase(GetParam());
}

#define DECODE_TABLE(group, cases)                                                                 \
    INSTANTIATE_TEST_SUITE_P(group, Decode, ::testing::ValuesIn(cases),                            \
                             [](const auto& info) { return info.param.name; })

// ---------------------------------------------------------------------------
// Header kinds. Fault shown: a header read at the wrong offsets, a colour
// entry of the wrong size, or pixels looked for in the wrong place.
// ---------------------------------------------------------------------------

const Bytes PAL8_2X2 = {2, 3, 0, 0, 0, 1, 0, 0}; // bottom row 2 3, top row 0 1
const Bytes RGBA_PAL8_2X2 = indexed({0, 1, 2, 3});

const DecodeCase HEADER_CASES[] = {
    gives("Core12", withInfoSize(directFile(2, 2, 24, BGR_2X2), 12).build(), 2, 2, RGBA_2X2),
    gives("Os2With16Bytes", withInfoSize(directFile(2, 2, 24, BGR_2X2), 16).build(), 2, 2,
          RGBA_2X2),
    gives("Os2With64Bytes", withInfoSize(directFile(2, 2, 24, BGR_2X2), 64).build(), 2, 2,
          RGBA_2X2),
    gives("Info40", directFile(2, 2, 24, BGR_2X2).build(), 2, 2, RGBA_2X2),
    gives("V2With52Bytes", withInfoSize(directFile(2, 2, 24, BGR_2X2), 52).build(), 2, 2, RGBA_2X2),
    gives("V3With56Bytes", withInfoSize(directFile(2, 2, 24, BGR_2X2), 56).build(), 2, 2, RGBA_2X2),
    gives("V4With108Bytes", withInfoSize(directFile(2, 2, 24, BGR_2X2), 108).build(), 2, 2,
          RGBA_2X2),
    gives("V5With124Bytes", withInfoSize(directFile(2, 2, 24, BGR_2X2), 124).build(), 2, 2,
          RGBA_2X2),
    gives("OddSizeAbove64ReadAsWindows", withInfoSize(directFile(2, 2, 24, BGR_2X2), 100).build(),
          2, 2, RGBA_2X2),
    gives("LargerThanV5", withInfoSize(directFile(2, 2, 24, BGR_2X2), 200).build(), 2, 2, RGBA_2X2),
    // Colour tables: 3-byte entries after a 12-byte header, 4-byte otherwise.
    gives("Core12Palette", withInfoSize(paletteFile(2, 2, 8, table(256, 3), PAL8_2X2), 12).build(),
          2, 2, RGBA_PAL8_2X2),
    gives("Os2With64BytesPalette",
          withColorsUsed(withInfoSize(paletteFile(2, 2, 8, table(4), PAL8_2X2), 64), 4).build(), 2,
          2, RGBA_PAL8_2X2),
    gives("V5Palette",
          withColorsUsed(withInfoSize(paletteFile(2, 2, 8, table(4), PAL8_2X2), 124), 4).build(), 2,
          2, RGBA_PAL8_2X2),
    // The mask block after a 40-byte header comes before the colour table of
    // a 16-bit file that has one.
    gives("Info40MaskBlockThenTable",
          withColorsUsed(
              []
              {
                  BmpFile f = directFile(1, 1, 16, {0x00, 0xF8, 0, 0}, 3, {0xF800, 0x07E0, 0x001F});
                  f.palette = table(2);
                  return f;
              }(),
              2)
              .build(),
          1, 1, {255, 0, 0, 255}),
};
DECODE_TABLE(Headers, HEADER_CASES);

// ---------------------------------------------------------------------------
// Depths through a colour table. Fault shown: indices unpacked in the wrong
// bit order, rows not padded to 4 bytes, a short table read past its end.
// ---------------------------------------------------------------------------

const DecodeCase PALETTE_CASES[] = {
    // 9 pixels wide: a second byte per row, padded to 4.
    gives("OneBitNineWide",
          paletteFile(9, 2, 1, table(2), {0x80, 0x80, 0, 0, 0x55, 0x00, 0, 0}).build(), 9, 2,
          indexed({0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1})),
    gives("TwoBit", paletteFile(5, 1, 2, table(4), {0x1B, 0xC0, 0, 0}).build(), 5, 1,
          indexed({0, 1, 2, 3, 3})),
    gives("FourBitOddWidth", paletteFile(3, 1, 4, table(16), {0xF1, 0x20, 0, 0}).build(), 3, 1,
          indexed({15, 1, 2})),
    gives("EightBit", paletteFile(2, 2, 8, table(256), PAL8_2X2).build(), 2, 2, RGBA_PAL8_2X2),
    // Fewer entries than 2^n are fine; an index past them is opaque black.
    gives("FourBitShortTable",
          withColorsUsed(paletteFile(2, 1, 4, table(3), {0x25, 0, 0, 0}), 3).build(), 2, 1,
          indexed({2, PAST_END})),
    gives("EightBitTwoEntries",
          withColorsUsed(paletteFile(3, 1, 8, table(2), {1, 200, 2, 0}), 2).build(), 3, 1,
          indexed({1, PAST_END, PAST_END})),
    // More entries declared than 2^n: only 2^n can be used, but the pixels
    // still follow the whole table.
    gives("OneBitTableLongerThanTwo",
          withColorsUsed(paletteFile(2, 1, 1, table(5), {0x40, 0, 0, 0}), 5).build(), 2, 1,
          indexed({0, 1})),
    // The table's fourth byte is not alpha.
    gives("FourthTableByteIgnored",
          withColorsUsed(paletteFile(1, 1, 8, table(1), {0, 0, 0, 0}), 1).build(), 1, 1,
          indexed({0})),
};
DECODE_TABLE(Palettes, PALETTE_CASES);

// ---------------------------------------------------------------------------
// Direct colour and bit fields. Fault shown: a channel scaled by shifting
// instead of round(v * 255 / (2^n - 1)), masks applied to the wrong bits,
// 32-bit channels overflowing.
// ---------------------------------------------------------------------------

Bytes words16(std::initializer_list<uint16_t> pixels)
{
    Bytes out;
    for (uint16_t p : pixels)
        out.insert(out.end(), {(unsigned char)p, (unsigned char)(p >> 8)});
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

Bytes words32(std::initializer_list<uint32_t> pixels)
{
    Bytes out;
    for (uint32_t p : pixels)
        out.insert(out.end(), {(unsigned char)p, (unsigned char)(p >> 8), (unsigned char)(p >> 16),
                               (unsigned char)(p >> 24)});
    return out;
}

const DecodeCase FIELD_CASES[] = {
    // 5-bit 16 is round(131.6) = 132, not 16 << 3 = 128.
    gives("Rgb16Defaults555", directFile(3, 1, 16, words16({0x7FFF, 0x7C00, 0x0010})).build(), 3, 1,
          {255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 132, 255}),
    gives("Rgb24", directFile(2, 2, 24, BGR_2X2).build(), 2, 2, RGBA_2X2),
    // 6-bit 33 is round(133.6) = 134.
    gives("Fields565",
          directFile(3, 1, 16, words16({0xF800, 0x0420, 0x001F}), 3, {0xF800, 0x07E0, 0x001F})
              .build(),
          3, 1, {255, 0, 0, 255, 0, 134, 0, 255, 0, 0, 255, 255}),
    gives("AlphaFields1555",
          directFile(2, 1, 16, words16({0xFC00, 0x03FF}), 6, {0x7C00, 0x03E0, 0x001F, 0x8000})
              .build(),
          2, 1, {255, 0, 0, 255, 0, 255, 255, 0}, true),
    gives("Fields4444InV5",
          withInfoSize(directFile(1, 1, 16, words16({0x8F31}), 3), 124,
                       {0x0F00, 0x00F0, 0x000F, 0xF000})
              .build(),
          1, 1, {255, 51, 17, 136}, true),
    // 10-bit 512 is round(127.6) = 128; 2-bit alpha 1 is 85.
    gives("Fields101010With2BitAlpha",
          directFile(1, 1, 32, words32({0x40000000u | 512u << 20 | 1023u << 10 | 0}), 6,
                     {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000})
              .build(),
          1, 1, {128, 255, 0, 85}, true),
    // One channel of all 32 bits: 2^31 is round(127.50000003) = 128 and
    // 2^31 - 1 is 127, which needs the full 64-bit product.
    gives("Fields32BitChannel",
          directFile(2, 1, 32, words32({0x80000000u, 0x7FFFFFFFu}), 3, {0xFFFFFFFFu, 0, 0}).build(),
          2, 1, {128, 0, 0, 255, 127, 0, 0, 255}),
    gives("FieldsOneBitEach",
          directFile(2, 1, 32, words32({0x5, 0xA}), 6, {0x1, 0x2, 0x4, 0x8}).build(), 2, 1,
          {255, 0, 255, 0, 0, 255, 0, 255}, true),
    gives("Fields32BlueFirstMasksMoveChannels",
          directFile(1, 1, 32, words32({0x00030201}), 3, {0x000000FF, 0x0000FF00, 0x00FF0000})
              .build(),
          1, 1, {1, 2, 3, 255}),
    refuses("FieldsNotContiguous",
            directFile(1, 1, 16, words16({1}), 3, {0xF00F, 0x00F0, 0x0F00}).build(),
            "Bit-field mask is not contiguous."),
};
DECODE_TABLE(Fields, FIELD_CASES);

// ---------------------------------------------------------------------------
// Alpha. Fault shown: a 40-byte 32-bit file taken as transparent, an alpha
// mask ignored under BI_RGB, OS/2 fields taken for masks, hasAlpha wrong.
// ---------------------------------------------------------------------------

const Bytes BGRA_2X1 = {3, 2, 1, 0, 6, 5, 4, 0x80};
const std::vector<uint32_t> ALPHA_MASK_ONLY = {0, 0, 0, 0xFF000000u};
const std::vector<uint32_t> STANDARD_MASKS = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};

const DecodeCase ALPHA_CASES[] = {
    gives("Rgb32Info40IsOpaque", directFile(2, 1, 32, BGRA_2X1).build(), 2, 1,
          {1, 2, 3, 255, 4, 5, 6, 255}),
    gives("Rgb32V4AlphaMaskApplies",
          withInfoSize(directFile(2, 1, 32, BGRA_2X1), 108, ALPHA_MASK_ONLY).build(), 2, 1,
          {1, 2, 3, 0, 4, 5, 6, 0x80}, true),
    gives("Rgb32V3AlphaMaskApplies",
          withInfoSize(directFile(2, 1, 32, BGRA_2X1), 56, ALPHA_MASK_ONLY).build(), 2, 1,
          {1, 2, 3, 0, 4, 5, 6, 0x80}, true),
    gives("Rgb32V5WithoutAlphaMaskIsOpaque",
          withInfoSize(directFile(2, 1, 32, BGRA_2X1), 124, {0xFF0000, 0xFF00, 0xFF, 0}).build(), 2,
          1, {1, 2, 3, 255, 4, 5, 6, 255}),
    gives("Rgb16V5OneBitAlpha",
          withInfoSize(directFile(2, 1, 16, words16({0xFC00, 0x03FF})), 124, {0, 0, 0, 0x8000})
              .build(),
          2, 1, {255, 0, 0, 255, 0, 255, 255, 0}, true),
    gives("FieldsV5AllOpaqueHasNoAlpha",
          withInfoSize(directFile(1, 1, 32, {3, 2, 1, 255}, 3), 124, STANDARD_MASKS).build(), 1, 1,
          {1, 2, 3, 255}),
    // A 52-byte header has no alpha field: the word after it is not a mask.
    gives("FieldsV2HasNoAlpha",
          withInfoSize(directFile(2, 1, 32, BGRA_2X1, 3), 52, STANDARD_MASKS).build(), 2, 1,
          {1, 2, 3, 255, 4, 5, 6, 255}),
    // A 40-byte BI_BITFIELDS file has three mask words, not four.
    gives("FieldsInfo40ThreeMasksOnly",
          directFile(2, 1, 32, BGRA_2X1, 3, {0xFF0000, 0xFF00, 0xFF}).build(), 2, 1,
          {1, 2, 3, 255, 4, 5, 6, 255}),
    gives("AlphaFieldsInfo40FourMasks", directFile(2, 1, 32, BGRA_2X1, 6, STANDARD_MASKS).build(),
          2, 1, {1, 2, 3, 0, 4, 5, 6, 0x80}, true),
    // The bytes where a Windows header keeps masks are other fields in OS/2 2.x.
    gives("Os2FieldsAreNotMasks",
          withInfoSize(directFile(2, 1, 32, BGRA_2X1), 64, ALPHA_MASK_ONLY).build(), 2, 1,
          {1, 2, 3, 255, 4, 5, 6, 255}),
};
DECODE_TABLE(Alpha, ALPHA_CASES);

// ---------------------------------------------------------------------------
// Row order. Fault shown: a top-down file flipped, or a bottom-up one not.
// ---------------------------------------------------------------------------

struct RowsFixture
{
    const char* name;
    int16_t bits;
    Bytes palette;
    Bytes bottomRow; // padded
    Bytes topRow;
    Bytes rgba;
};

const RowsFixture ROW_FIXTURES[] = {
    {"OneBit", 1, table(2), {0x80, 0, 0, 0}, {0x40, 0, 0, 0}, indexed({0, 1, 1, 0})},
    {"FourBit", 4, table(16), {0x34, 0, 0, 0}, {0x12, 0, 0, 0}, indexed({1, 2, 3, 4})},
    {"EightBit", 8, table(256), {3, 4, 0, 0}, {1, 2, 0, 0}, indexed({1, 2, 3, 4})},
    {"SixteenBit",
     16,
     {},
     words16({0x001F, 0x7C00}),
     words16({0x03E0, 0x0000}),
     {0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255}},
    {"TwentyFourBit",
     24,
     {},
     Bytes(BGR_2X2.begin(), BGR_2X2.begin() + 8),
     Bytes(BGR_2X2.begin() + 8, BGR_2X2.end()),
     RGBA_2X2},
    {"ThirtyTwoBit",
     32,
     {},
     {7, 8, 9, 0, 10, 11, 12, 0},
     {1, 2, 3, 0, 4, 5, 6, 0},
     {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}},
};

std::vector<DecodeCase> rowOrderCases()
{
    std::vector<DecodeCase> cases;
    for (const RowsFixture& r : ROW_FIXTURES)
    {
        Bytes bottomUp = r.bottomRow;
        bottomUp.insert(bottomUp.end(), r.topRow.begin(), r.topRow.end());
        Bytes topDown = r.topRow;
        topDown.insert(topDown.end(), r.bottomRow.begin(), r.bottomRow.end());
        cases.push_back(gives(std::string(r.name) + "BottomUp",
                              paletteFile(2, 2, r.bits, r.palette, bottomUp).build(), 2, 2,
                              r.rgba));
        cases.push_back(gives(std::string(r.name) + "TopDown",
                              paletteFile(2, -2, r.bits, r.palette, topDown).build(), 2, 2,
                              r.rgba));
    }
    return cases;
}
DECODE_TABLE(RowOrder, rowOrderCases());

// ---------------------------------------------------------------------------
// RLE8 and RLE4. Fault shown: end of line or delta not moving the cursor, a
// run wrapping instead of being clipped, absolute runs not padded, nibbles in
// the wrong order, an early end left as garbage instead of transparent.
// ---------------------------------------------------------------------------

BmpFile rle8(int32_t width, int32_t height, Bytes stream)
{
    return withColorsUsed(paletteFile(width, height, 8, table(16), std::move(stream), 1), 16);
}

BmpFile rle4(int32_t width, int32_t height, Bytes stream)
{
    return paletteFile(width, height, 4, table(16), std::move(stream), 2);
}

const DecodeCase RLE_CASES[] = {
    gives("Rle8RunsAndEndOfLine", rle8(4, 2, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}).build(), 4, 2,
          indexed({2, 2, 3, 3, 1, 1, 1, 1})),
    gives("Rle8OddAbsoluteRunIsPadded",
          rle8(4, 2, {0, 3, 5, 6, 7, 0, 1, 8, 0, 0, 4, 9, 0, 1}).build(), 4, 2,
          indexed({9, 9, 9, 9, 5, 6, 7, 8})),
    gives("Rle8EvenAbsoluteRunIsNotPadded", rle8(4, 1, {0, 4, 1, 2, 3, 4, 0, 1}).build(), 4, 1,
          indexed({1, 2, 3, 4})),
    gives("Rle8DeltaSkipsToTransparent", rle8(4, 3, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}).build(), 4, 3,
          indexed({CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, 3, 1, CLEAR, CLEAR, CLEAR}),
          true),
    gives("Rle8DeltaOnTheSameRow", rle8(4, 1, {1, 1, 0, 2, 2, 0, 1, 2, 0, 1}).build(), 4, 1,
          indexed({1, CLEAR, CLEAR, 2}), true),
    gives("Rle8DeltaPastThePicture", rle8(2, 2, {2, 1, 0, 2, 0, 9, 2, 2}).build(), 2, 2,
          indexed({CLEAR, CLEAR, 1, 1}), true),
    gives("Rle8ShortLineLeavesTransparent", rle8(4, 2, {2, 1, 0, 0, 4, 2, 0, 1}).build(), 4, 2,
          indexed({2, 2, 2, 2, 1, 1, CLEAR, CLEAR}), true),
    gives("Rle8RunsPastTheRowEndAreClipped",
          rle8(4, 2, {6, 1, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1}).build(), 4, 2,
          indexed({1, 2, 3, 4, 1, 1, 1, 1})),
    gives("Rle8EndOfBitmapEarly", rle8(2, 2, {2, 1, 0, 1, 2, 2}).build(), 2, 2,
          indexed({CLEAR, CLEAR, 1, 1}), true),
    gives("Rle8StreamEndsEarly", rle8(4, 2, {4, 1}).build(), 4, 2,
          indexed({CLEAR, CLEAR, CLEAR, CLEAR, 1, 1, 1, 1}), true),
    gives("Rle8StreamEndsInsideAnAbsoluteRun", rle8(4, 2, {4, 1, 0, 0, 0, 4, 7, 8}).build(), 4, 2,
          indexed({7, 8, CLEAR, CLEAR, 1, 1, 1, 1}), true),
    gives("Rle8StreamEndsInsideADelta", rle8(2, 2, {2, 1, 0, 2, 1}).build(), 2, 2,
          indexed({CLEAR, CLEAR, 1, 1}), true),
    gives("Rle8RowsAfterTheLastAreIgnored", rle8(1, 1, {1, 1, 0, 0, 1, 2, 0, 1}).build(), 1, 1,
          indexed({1})),
    gives("Rle8IndexPastTheTable",
          withColorsUsed(paletteFile(2, 1, 8, table(2), {2, 9, 0, 1}, 1), 2).build(), 2, 1,
          indexed({PAST_END, PAST_END})),
    gives("Rle8TopDown", rle8(2, -2, {2, 1, 0, 0, 2, 2, 0, 1}).build(), 2, 2,
          indexed({1, 1, 2, 2})),
    gives("Rle4RunsAlternateNibbles", rle4(3, 2, {4, 0x12, 0, 0, 3, 0x34, 0, 1}).build(), 3, 2,
          indexed({3, 4, 3, 1, 2, 1})),
    gives("Rle4OddAbsoluteCountsArePadded",
          rle4(5, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0x67, 0x80, 2, 0x99, 0, 1}).build(), 5,
          2, indexed({6, 7, 8, 9, 9, 1, 2, 3, 4, 5})),
    gives("Rle4DeltaAndEndOfLine",
          rle4(3, 3, {1, 0x10, 0, 2, 1, 1, 1, 0x20, 0, 0, 3, 0x33, 0, 1}).build(), 3, 3,
          indexed({3, 3, 3, CLEAR, CLEAR, 2, 1, CLEAR, CLEAR}), true),
    gives("Rle4RunsPastTheRowEndAreClipped", rle4(3, 1, {0, 6, 0x12, 0x34, 0x56, 0, 0, 1}).build(),
          3, 1, indexed({1, 2, 3})),
    gives("Rle4StreamEndsInsideAnAbsoluteRun", rle4(4, 1, {0, 4, 0x12}).build(), 4, 1,
          indexed({1, 2, CLEAR, CLEAR}), true),
};
DECODE_TABLE(Rle, RLE_CASES);

// ---------------------------------------------------------------------------
// Where the pixels are. Fault shown: bfOffBits trusted into the headers,
// or not honoured when it leaves a gap; bfSize believed.
// ---------------------------------------------------------------------------

const DecodeCase OFFSET_CASES[] = {
    gives("OffsetIntoTheHeadersMeansAfterThem",
          withOffset(directFile(2, 2, 24, BGR_2X2), 20).build(), 2, 2, RGBA_2X2),
    gives("OffsetIntoTheTableMeansAfterIt",
          withColorsUsed(withOffset(paletteFile(2, 2, 8, table(4), PAL8_2X2), 54 + 8), 4).build(),
          2, 2, RGBA_PAL8_2X2),
    gives(
        "OffsetWithAGapIsHonoured",
        []
        {
            BmpFile f = directFile(2, 2, 24, Bytes(3, 0xEE));
            f.pixels.insert(f.pixels.end(), BGR_2X2.begin(), BGR_2X2.end());
            f.offBits = 54 + 3;
            return f.build();
        }(),
        2, 2, RGBA_2X2),
    gives(
        "BfSizeIsIgnored",
        []
        {
            Bytes b = directFile(2, 2, 24, BGR_2X2).build();
            putLe(b, 2, 0xFFFFFFFFu, 4);
            return b;
        }(),
        2, 2, RGBA_2X2),
    gives("LastRowPaddingMayBeMissing",
          directFile(2, 2, 24, cut(BGR_2X2, BGR_2X2.size() - 2)).build(), 2, 2, RGBA_2X2),
    refuses("OneByteMoreMissing", directFile(2, 2, 24, cut(BGR_2X2, BGR_2X2.size() - 3)).build(),
            "Pixel data is shorter than the image needs."),
    refuses("OffsetPastTheEnd", withOffset(directFile(2, 2, 24, BGR_2X2), 1000).build(),
            "Pixel data offset is beyond the end of file."),
    refuses("OffsetAtFourGigabytes", withOffset(directFile(2, 2, 24, BGR_2X2), 0xFFFFFFF0u).build(),
            "Pixel data offset is beyond the end of file."),
};
DECODE_TABLE(Offsets, OFFSET_CASES);

// ---------------------------------------------------------------------------
// Refusals, each with its reason.
// ---------------------------------------------------------------------------

const DecodeCase REFUSAL_CASES[] = {
    refuses("Empty", {}, "Magic ID is invalid."),
    refuses("NotBmp", {'G', 'I', 'F', '8', '9', 'a'}, "Magic ID is invalid."),
    // An array's element is found through its own 14-byte header; here it is a bitmap's
    // info header instead.
    refuses(
        "Os2BitmapArray",
        []
        {
            BmpFile f = directFile(2, 2, 24, BGR_2X2);
            f.magic[1] = 'A';
            return f.build();
        }(),
        "The bitmap array's element is not a bitmap."),
    refuses(
        "Os2Icon",
        []
        {
            BmpFile f = directFile(2, 2, 24, BGR_2X2);
            f.magic[0] = 'I';
            f.magic[1] = 'C';
            return f.build();
        }(),
        "OS/2 icons and pointers are not supported."),
    refuses("FileHeaderOnly", cut(directFile(1, 1, 24, {}).build(), 14),
            "File is too short for a BMP header."),
    refuses("InfoHeaderCut", cut(directFile(1, 1, 24, {}).build(), 40),
            "File is too short for a BMP header."),
    refuses("MaskBlockCut", cut(directFile(1, 1, 16, {}, 3, {0xF800, 0x7E0, 0x1F}).build(), 60),
            "File is too short for a BMP header."),
    // A 16-byte header at the very end of the file: no field past it is read.
    refuses("Os2HeaderEndsTheFile", withInfoSize(directFile(1, 1, 24, {}), 16).build(),
            "Pixel data is shorter than the image needs."),
    refuses("InfoSizeEight", withInfoSize(directFile(1, 1, 24, {1, 2, 3, 0}), 8).build(),
            "Unsupported info header size."),
    refuses("InfoSizeFourteen", withInfoSize(directFile(1, 1, 24, {1, 2, 3, 0}), 14).build(),
            "Unsupported info header size."),
    refuses(
        "InfoSizeFourGigabytes",
        []
        {
            Bytes b = directFile(1, 1, 24, {1, 2, 3, 0}).build();
            putLe(b, 14, 0xFFFFFFF0u, 4);
            return b;
        }(),
        "File is too short for a BMP header."),
    refuses("ZeroWidth", headerOnly(directFile(0, 1, 24, {})), "Zero width or height."),
    refuses("ZeroHeight", headerOnly(directFile(1, 0, 24, {})), "Zero width or height."),
    refuses("NegativeWidth", headerOnly(directFile(-1, 1, 24, {})), "Invalid width or height."),
    refuses("HeightWithoutMagnitude", headerOnly(directFile(1, INT32_MIN, 24, {})),
            "Image is too large."),
    refuses("LargerThanTheLimit", headerOnly(directFile(16385, 16384, 24, {})),
            "Image is too large."),
    refuses("LargestSizes", headerOnly(directFile(INT32_MAX, -INT32_MAX, 32, {})),
            "Image is too large."),
    // The headers of the kinds read since, without their pixels.
    refuses("Jpeg", headerOnly(directFile(1, 1, 0, {}, 4)),
            "The JPEG data does not start as a JPEG does."),
    refuses("Png", headerOnly(directFile(1, 1, 0, {}, 5)),
            "The PNG data does not start as a PNG does."),
    refuses("Os2Huffman", headerOnly(withInfoSize(directFile(8, 1, 1, {}, 3), 64)),
            "Pixel data offset is beyond the end of file."),
    refuses("Cmyk", headerOnly(directFile(1, 1, 32, {}, 11)), "Unsupported compression mode."),
    refuses("SixtyFourBit", headerOnly(directFile(1, 1, 64, {})),
            "Pixel data is shorter than the image needs."),
    refuses("TwelveBit", headerOnly(directFile(1, 1, 12, {})), "Unsupported bit count."),
    refuses("ZeroBitRgb", headerOnly(directFile(1, 1, 0, {})), "Unsupported bit count."),
    refuses("Rle8WithFourBits", headerOnly(paletteFile(1, 1, 4, {}, {}, 1)),
            "RLE8 compression needs 8 bits per pixel."),
    refuses("Rle4WithEightBits", headerOnly(paletteFile(1, 1, 8, {}, {}, 2)),
            "RLE4 compression needs 4 bits per pixel."),
    refuses("BitFieldsWith24Bits", directFile(1, 1, 24, {1, 2, 3, 0}, 3, {1, 2, 4}).build(),
            "Bit-field compression needs 16 or 32 bits per pixel."),
    refuses("TruncatedPixels", cut(directFile(2, 2, 24, BGR_2X2).build(), 60),
            "Pixel data is shorter than the image needs."),
};
DECODE_TABLE(Refusals, REFUSAL_CASES);

// ---------------------------------------------------------------------------
// Decompression bombs: a stream of n bytes writes at most 255 pixels per 2.
// Fault shown: a few bytes allowed to claim a gigabyte, or a picture that a
// stream of its length can fill refused.
// ---------------------------------------------------------------------------

// 512 pairs of 255-pixel runs: 130560 pixels, 510 x 256.
Bytes fullRuns(size_t pairs)
{
    Bytes stream;
    for (size_t i = 0; i < pairs; ++i)
        stream.insert(stream.end(), {255, 1});
    return stream;
}

TEST(DecodeRleBomb, ARefusedPictureIsOneNoStreamOfItsLengthCouldFill)
{
    struct Case
    {
        const char* name;
        BmpFile file;
        bool accepted;
    };
    const Case cases[] = {
        {"TheReportedBomb", rle8(16383, 16384, {0, 1}), false},
        {"Rle4Bomb", rle4(16383, 16384, {0, 1}), false},
        {"ExactlyFillable", rle8(510, 256, fullRuns(512)), true},
        {"OnePixelMore", rle8(511, 256, fullRuns(512)), false},
        // Small pictures may end early on purpose: all transparent.
        {"SmallPictureWithAnEmptyStream", rle8(256, 256, {0, 1}), true},
        {"JustAboveTheSmallLimit", rle8(257, 256, {0, 1}), false},
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = c.file.build();
        Picture picture;
        std::string error;
        EXPECT_EQ(decodeBmp(bytes.data(), bytes.size(), picture, &error), c.accepted)
            << c.name << ": " << error;
        if (!c.accepted)
        {
            EXPECT_EQ(error, "Compressed pixel data is too short for the image size.") << c.name;
        }
    }
}

TEST(DecodeRleBomb, ReadRefusesTheReportedBombToo)
{
    TempDir dir;
    const std::string path = dir.file("bomb.bmp");
    writeFile(path, rle8(16383, 16384, {0, 1}).build());
    Image::Bmp bmp;
    EXPECT_FALSE(bmp.read(path.c_str()));
    EXPECT_EQ(bmp.getErrorMessage(), "Compressed pixel data is too short for the image size.");
    EXPECT_EQ(bmp.getData(), nullptr);

    writeFile(path, rle8(510, 256, fullRuns(512)).build());
    EXPECT_TRUE(bmp.read(path.c_str())) << bmp.getErrorMessage();
    writeFile(path, rle8(511, 256, fullRuns(512)).build());
    EXPECT_FALSE(bmp.read(path.c_str()));
}

// ---------------------------------------------------------------------------
// From a file, and the picture's own state
// ---------------------------------------------------------------------------

TEST(DecodeFile, GivesWhatTheBytesGive)
{
    TempDir dir;
    const std::string path = dir.file("in.bmp");
    writeFile(path, directFile(2, 2, 24, BGR_2X2).build());
    Picture picture;
    std::string error;
    ASSERT_TRUE(decodeBmp(path.c_str(), picture, &error)) << error;
    EXPECT_EQ(error, "No error.");
    EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()), RGBA_2X2);
}

TEST(DecodeFile, RefusesWhatIsNotAReadableRegularFile)
{
    TempDir dir;
    Picture picture;
    std::string error;
    EXPECT_FALSE(decodeBmp(static_cast<const char*>(nullptr), picture, &error));
    EXPECT_EQ(error, "File name is not defined (NULL pointer).");
    // Each names the file and why.
    const std::string missing = dir.file("missing.bmp");
    EXPECT_FALSE(decodeBmp(missing.c_str(), picture, &error));
    EXPECT_EQ(error, "Cannot open '" + missing + "': No such file or directory.");
    EXPECT_FALSE(decodeBmp(dir.path().c_str(), picture, &error));
    EXPECT_EQ(error, "'" + dir.path() + "' is not a regular file (a directory, FIFO or device).");
    // A FIFO with no writer is refused at once instead of waiting for one.
    const std::string fifo = dir.file("fifo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(decodeBmp(fifo.c_str(), picture, &error));
    EXPECT_EQ(error, "'" + fifo + "' is not a regular file (a directory, FIFO or device).");
    EXPECT_FALSE(decodeBmp(nullptr, 54, picture, &error));
    EXPECT_EQ(error, "No bytes to decode (NULL pointer).");
    EXPECT_FALSE(decodeBmp(nullptr, 0, picture, &error));
    EXPECT_EQ(error, "Magic ID is invalid.");
    // Without a place for the message it fails the same way.
    EXPECT_FALSE(decodeBmp(dir.file("missing.bmp").c_str(), picture));
}

// What is wrong with a file's content is said of the file, as a failure to open it is; the
// same bytes in memory have no name to give.
TEST(DecodeFile, ContentRefusalsNameTheFile)
{
    TempDir dir;
    const Bytes whole = directFile(2, 2, 24, BGR_2X2).build();
    const struct
    {
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {cut(whole, whole.size() - 3), "Pixel data is shorter than the image needs."},
        {{'G', 'I', 'F'}, "Magic ID is invalid."},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir.file("bad.bmp");
        writeFile(path, c.bytes);
        Picture picture;
        std::string error;
        EXPECT_FALSE(decodeBmp(path.c_str(), picture, &error));
        EXPECT_EQ(error, "'" + path + "': " + c.reason);
        EXPECT_FALSE(decodeBmp(c.bytes.data(), c.bytes.size(), picture, &error));
        EXPECT_EQ(error, c.reason);
    }
}

TEST(DecodePicture, AFailureEmptiesALoadedPicture)
{
    const Bytes good = directFile(2, 2, 24, BGR_2X2).build();
    const Bytes bad = cut(good, 20);
    Picture picture;
    ASSERT_TRUE(decodeBmp(good.data(), good.size(), picture));
    std::string error;
    EXPECT_FALSE(decodeBmp(bad.data(), bad.size(), picture, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.height, 0);
    EXPECT_FALSE(picture.hasAlpha);
}

TEST(DecodePicture, MovesHandOverThePixels)
{
    const Bytes good = rle8(2, 2, {2, 1, 0, 1}).build();
    Picture a;
    ASSERT_TRUE(decodeBmp(good.data(), good.size(), a));
    const unsigned char* pixels = a.rgba();
    Picture b(std::move(a));
    EXPECT_EQ(b.rgba(), pixels);
    EXPECT_TRUE(b.hasAlpha);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.width, 0);
    Picture c;
    c = std::move(b);
    EXPECT_EQ(c.rgba(), pixels);
    EXPECT_EQ(c.width, 2);
    EXPECT_TRUE(b.empty());
}

} // namespace
