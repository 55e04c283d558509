// Image::Bmp::read on bitmaps built in the test. Sections, in order: fixtures; the golden table
// (bytes in, object out); paths, state and copies.
#include "BmpTestFiles.h"
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

using Image::Bmp;

namespace
{

// ---------------------------------------------------------------------------
// Fixtures: a few pixels each, in the file's own byte order
// ---------------------------------------------------------------------------

BmpFile file24(int32_t width, int32_t height, Bytes pixels)
{
    // The pixels are stored exactly as given, so the caller supplies the row padding and the row
    // order. A negative height marks the rows as top-down.
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = 24;
    f.pixels = std::move(pixels);
    return f;
}

// Takes the file by value and returns it, so these helpers can be nested around a temporary or a
// shared fixture without changing the original. The masks go into the file after the info header,
// not inside it; headerMasks is the field for masks within a longer header. Leaving out the
// argument clears any masks set earlier.
BmpFile withCompression(BmpFile f, uint32_t compression, std::vector<uint32_t> masks = {})
{
    f.compression = compression;
    f.masks = std::move(masks);
    return f;
}

// Changes just the header field. The pixel bytes stay as they were, so a caller has to supply rows
// that fit the new bit count, or be testing a refusal that comes before the pixels are read.
BmpFile withBitCount(BmpFile f, int16_t bitCount)
{
    f.bitCount = bitCount;
    return f;
}

// 2 x 2, 24-bit. Bottom-up, the file's first row is the bottom of the
// picture; rows are 6 bytes plus 2 of padding.
const Bytes PIXELS_2X2_BOTTOM_UP = {
    21, 22, 23, 31, 32, 33, 0, 0, // bottom row: blue, green, red
    1,  2,  3,  11, 12, 13, 0, 0, // top row
};
// The same picture with the top row stored first; used with height -2, it must load to the same
// arrays as the bottom-up version.
const Bytes PIXELS_2X2_TOP_DOWN = {
    1, 2, 3, 11, 12, 13, 0, 0, 21, 22, 23, 31, 32, 33, 0, 0,
};
// What getData must return for both files: top row first, the two padding bytes of each row gone,
// channels still in file order. The stored pixels take 16 bytes. A file with 14 of them still
// loads because just the final padding is missing, while 13 cut into the last pixel and are
// refused.
const Bytes DATA_2X2 = {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33};
// The same pixels with bytes 0 and 2 exchanged, so 1, 2, 3 becomes 3, 2, 1.
const Bytes RGB_2X2 = {3, 2, 1, 13, 12, 11, 23, 22, 21, 33, 32, 31};

// Entry k holds 255 - k three times, then 0. The scale runs backwards so that a reader applying
// the table would be caught: index 5 would turn into 250, while the tests expect 5.
Bytes greyPalette()
{
    Bytes palette(1024);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = (unsigned char)(i % 4 == 3 ? 0 : 255 - i / 4);
    return palette;
}

// With compression 1 the pixels argument is the encoded RLE8 stream, not rows. The 1024-byte
// palette is written in either case, so the pixel data starts at 14 + 40 + 1024 = 1078.
BmpFile file8(int32_t width, int32_t height, Bytes pixels, uint32_t compression = 0)
{
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = 8;
    f.compression = compression;
    f.palette = greyPalette();
    f.pixels = std::move(pixels);
    return f;
}

// One top-down row of two four-byte pixels, which needs no padding. With four masks the built file
// is 14 + 40 + 16 + 8 = 78 bytes, so cutting it to 77 takes away the last pixel byte. An empty
// mask list suits a longer header that carries the masks itself.
BmpFile file32(std::vector<uint32_t> masks)
{
    BmpFile f;
    f.width = 2;
    f.height = -1;
    f.bitCount = 32;
    f.compression = 3;
    f.masks = std::move(masks);
    f.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    return f;
}

// `count` bytes counting up from `first`.
Bytes sequence(int first, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.push_back((unsigned char)(first + i));
    return b;
}

// Joins the pieces in order, so an expected picture can be written as one piece per row plus a
// tail.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---------------------------------------------------------------------------
// The golden table: bytes in, object out
// ---------------------------------------------------------------------------

struct ReadCase
{
    const char* name;
    Bytes bytes;
    // Doubles as the verdict: a case expects success exactly when this is "No error."
    std::string message;
    // The zero and empty defaults are what an object must report after a refused read, so a
    // refusal case needs no more than its name, bytes and message.
    int width = 0;
    int height = 0;
    int bitCount = 0;
    Bytes data = {};
    Bytes rgbData = {};
};

// Test names and failure reports show the case's name, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Here h is the height the object reports, which is positive even for a top-down file built with a
// negative one.
ReadCase loads(const char* name, Bytes bytes, int w, int h, int bits, Bytes data, Bytes rgb = {})
{
    ReadCase c{name, std::move(bytes), "No error.", w, h, bits, std::move(data), std::move(rgb)};
    // An empty rgb argument means that both arrays must be equal, as for 8-bit and 16-bit
    // pictures. Where the channels are exchanged, the second array has to be spelled out.
    if (c.rgbData.empty())
        c.rgbData = c.data;
    return c;
}

ReadCase refuses(const char* name, Bytes bytes, const char* message)
{
    return ReadCase{name, std::move(bytes), message};
}

class ReadFile : public ::testing::TestWithParam<ReadCase>
{
protected:
    // A new fixture object is made for each case, so every case writes into a directory of its own
    // and cases running in parallel do not share in.bmp.
    TempDir dir;
};

TEST_P(ReadFile, GivesTheGoldenResult)
{
    const ReadCase& c = GetParam();
    const std::string path = dir.file("in.bmp");
    writeFile(path, c.bytes);

    Bmp bmp;
    // Derived from the message rather than stored, so a case cannot state a result and a message
    // that disagree.
    const bool expectOk = c.message == "No error.";
    EXPECT_EQ(bmp.read(path.c_str()), expectOk);
    EXPECT_EQ(bmp.getErrorMessage(), c.message);
    EXPECT_EQ(bmp.getWidth(), c.width);
    EXPECT_EQ(bmp.getHeight(), c.height);
    EXPECT_EQ(bmp.getBitCount(), c.bitCount);
    // Has to be an ASSERT: the ranges built below take their length from getDataSize, and a wrong
    // size could make them read past the arrays.
    ASSERT_EQ(bmp.getDataSize(), int(c.data.size()));
    // A refused file must leave no arrays behind, and there is then nothing more to compare.
    if (!expectOk)
    {
        EXPECT_EQ(bmp.getData(), nullptr);
        EXPECT_EQ(bmp.getRgbData(), nullptr);
        return;
    }
    // This holds for pictures without pixels as well: the zero-width and zero-height cases have a
    // data size of 0 and still expect non-null pointers. A null pointer thus means that nothing is
    // loaded, not that the picture is empty.
    ASSERT_NE(bmp.getData(), nullptr);
    ASSERT_NE(bmp.getRgbData(), nullptr);
    EXPECT_EQ(Bytes(bmp.getData(), bmp.getData() + bmp.getDataSize()), c.data);
    // The second array has no size accessor here; it must be as long as the first.
    EXPECT_EQ(Bytes(bmp.getRgbData(), bmp.getRgbData() + bmp.getDataSize()), c.rgbData);
}

// RLE8 streams for 3 x 2 pictures, bottom row first.
const Bytes RLE_RUNS = {3, 7, 0, 0, 1, 8, 2, 9, 0, 0, 0, 1};
// The stream gives the literals 4, 5, 6 and a pad byte, an end of line, a delta with operands 1, 0
// that moves nothing, three 2s and the end mark. Decoded that is 4, 5, 6, 2, 2, 2, and the
// bottom-up flip puts the row of 2s first.
const Bytes RLE_ABSOLUTE_AND_DELTA = {0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 0, 3, 2, 0, 1};

// Objects in one source file are initialized in the order of their definitions, so the constants
// used here must stay above the table. Sizes come from bits: three 24-bit pixels are 9 bytes,
// stored as 12, and 3 x 3 pixels of 42 bits are 378 bits, hence 47 data bytes, of which the three
// rows fill 45. At 12 bits, the six bytes 1 to 6 are flipped as two rows of two, which gives 3, 4,
// 1, 2 and leaves 5, 6. 8192 x 8192 at 32 bits is 2^31 bits and already too large.
const ReadCase READ_CASES[] = {
    // Row order and padding.
    loads("BottomUp24", file24(2, 2, PIXELS_2X2_BOTTOM_UP).build(), 2, 2, 24, DATA_2X2, RGB_2X2),
    loads("TopDown24", file24(2, -2, PIXELS_2X2_TOP_DOWN).build(), 2, 2, 24, DATA_2X2, RGB_2X2),
    loads("ThreeWide24",
          file24(3, -2, {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0, //
                         11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0})
              .build(),
          3, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19},
          {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}),
    loads("LastRowPaddingMayBeMissing",
          file24(2, 2, cut(PIXELS_2X2_BOTTOM_UP, PIXELS_2X2_BOTTOM_UP.size() - 2)).build(), 2, 2,
          24, DATA_2X2, RGB_2X2),
    loads("OneByOne24WithoutMasksIs58Bytes", file24(1, 1, {1, 2, 3, 0}).build(), 1, 1, 24,
          {1, 2, 3}, {3, 2, 1}),
    // The colour table is never applied, the value never swapped.
    loads("EightBitKeepsIndices", file8(3, 2, {5, 6, 7, 0, 1, 2, 3, 0}).build(), 3, 2, 8,
          {1, 2, 3, 5, 6, 7}),
    loads("SixteenBitUnchanged", withBitCount(file24(2, 1, {0x1F, 0xF8, 0xE0, 0x07}), 16).build(),
          2, 1, 16, {0x1F, 0xF8, 0xE0, 0x07}),
    loads("SixteenBitFieldsWith565Masks",
          withCompression(withBitCount(file24(1, 1, {0x34, 0x12, 0, 0}), 16), 3,
                          {0xF800, 0x07E0, 0x001F, 0})
              .build(),
          1, 1, 16, {0x34, 0x12}),
    // Three mask words after a 40-byte header: the pixels follow at once, and
    // white ones must not be taken for a fourth, alpha, mask.
    loads("SixteenBitThreeMasksThenWhitePixels",
          withCompression(withBitCount(file24(2, 1, {0xFF, 0xFF, 0xFF, 0xFF}), 16), 3,
                          {0xF800, 0x07E0, 0x001F})
              .build(),
          2, 1, 16, {0xFF, 0xFF, 0xFF, 0xFF}),
    // A 56-byte header holds its alpha mask, whatever follows it.
    loads("FiftySixByteHeaderWithAlphaMask",
          []
          {
              // No mask words follow the header in this file; they sit inside it at offsets 40 to
              // 55, and the pixels start at 14 + 56 = 70.
              BmpFile f = file32({});
              f.infoSize = 56;
              f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
              return f.build();
          }(),
          2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}),
    loads("ThirtyTwoBitFieldsWith8BitMasks",
          file32({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}).build(), 2, 1, 32,
          {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}),
    // Masks only decide acceptance; bytes 0 and 2 are exchanged whatever they say.
    loads("ThirtyTwoBitFieldsMasksDoNotMoveChannels",
          file32({0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}).build(), 2, 1, 32,
          {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}),
    loads("ThirtyTwoBitPlain", withBitCount(file24(1, 2, {1, 2, 3, 4, 5, 6, 7, 8}), 32).build(), 1,
          2, 32, {5, 6, 7, 8, 1, 2, 3, 4}, {7, 6, 5, 8, 3, 2, 1, 4}),
    // Rows of odd bit counts are not whole pixels: 3 row bytes, flipped as
    // rows of width * 1 bytes.
    loads("TwelveBitRowsFlipInPixelSizedRows",
          withBitCount(file24(2, 2, {1, 2, 3, 0, 4, 5, 6, 0}), 12).build(), 2, 2, 12,
          {3, 4, 1, 2, 5, 6}),
    // 42 bits: rows of whole 5-byte pixels, but the size counts the quarter
    // bytes too; the bytes after the last row are zero in both arrays.
    loads("FortyTwoBitLeavesZerosAfterTheRows",
          withBitCount(file24(3, 3, sequence(1, 48)), 42).build(), 3, 3, 42,
          concat({sequence(33, 15), sequence(17, 15), sequence(1, 15), {0, 0}})),
    loads("Rle8FortyTwoBitKeepsItsTail",
          withBitCount(file8(3, 3, concat({{0, 47}, sequence(1, 47), {0, 0, 1}}), 1), 42).build(),
          3, 3, 42, concat({sequence(31, 15), sequence(16, 15), sequence(1, 15), {46, 47}})),
    loads("ZeroWidth", file24(0, 5, {}).build(), 0, 5, 24, {}),
    loads("ZeroHeight", file24(4, 0, {}).build(), 4, 0, 24, {}),
    // Two billion empty rows cost nothing to read.
    loads("ZeroWidthWithTwoBillionRows", file24(0, INT32_MAX, {}).build(), 0, INT32_MAX, 24, {}),
    loads("Rle8ZeroWidthWithTwoBillionRows", file8(0, INT32_MAX, {0, 1}, 1).build(), 0, INT32_MAX,
          8, {}),
    // RLE8.
    loads("Rle8Runs", file8(3, 2, RLE_RUNS, 1).build(), 3, 2, 8, {8, 9, 9, 7, 7, 7}),
    loads("Rle8AbsoluteRunEndOfLineAndDelta", file8(3, 2, RLE_ABSOLUTE_AND_DELTA, 1).build(), 3, 2,
          8, {2, 2, 2, 4, 5, 6}),
    loads("Rle8TopDown", file8(3, -2, RLE_RUNS, 1).build(), 3, 2, 8, {7, 7, 7, 8, 9, 9}),
    loads("Rle8EndingEarlyLeavesTheRestZero", file8(3, -2, {2, 4}, 1).build(), 3, 2, 8,
          {4, 4, 0, 0, 0, 0}),
    loads("Rle8WithoutEndOfBitmapAtTheEnd", file8(3, -2, {3, 1, 3, 2}, 1).build(), 3, 2, 8,
          {1, 1, 1, 2, 2, 2}),
    loads("Rle8OverfillIsCut", file8(3, -2, {200, 4, 0, 1}, 1).build(), 3, 2, 8,
          {4, 4, 4, 4, 4, 4}),
    loads("Rle8EmptyStream", file8(2, 1, {}, 1).build(), 2, 1, 8, {0, 0}),
    // Any bit count of 8 or more may be RLE8-coded; 24 bits are flipped in
    // 3-byte pixels and swapped.
    // Rows wider than one wide store, filled to the last byte: nothing is
    // written past either end of the arrays.
    loads("Rle8WideRowsFilledExactly", file8(20, 2, {20, 1, 20, 2, 0, 1}, 1).build(), 20, 2, 8,
          []
          {
              // The stream codes twenty 1s and then twenty 2s. The height is positive, so the 1s
              // are the bottom row and end up in the second half of the array.
              Bytes b(40, 2);
              std::fill(b.begin() + 20, b.end(), 1);
              return b;
          }()),
    // Rows of odd bit counts are not whole pixels: flipped as rows of
    // width * 1 bytes, as uncompressed ones are.
    loads("Rle8TwelveBitRowsFlipInPixelSizedRows",
          withBitCount(file8(2, 2, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, 1), 12).build(), 2, 2, 12,
          {3, 4, 1, 2, 5, 6}),
    loads("Rle8TwentyFourBitIsFlippedAndSwapped",
          withBitCount(file8(1, 2, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, 1), 24).build(), 1, 2, 24,
          {4, 5, 6, 1, 2, 3}, {6, 5, 4, 3, 2, 1}),

    // Refusals in the order they are tested.
    refuses(
        "NotBmpMagic",
        []
        {
            // The rest of the file is valid, so the second magic byte alone must cause the
            // refusal.
            BmpFile f = file24(1, 1, {1, 2, 3, 0});
            f.magic[1] = 'X';
            return f.build();
        }(),
        "Magic ID is invalid."),
    refuses("EmptyFile", {}, "Magic ID is invalid."),
    refuses("OneByteFile", {'B'}, "Magic ID is invalid."),
    refuses("ShorterThanTheHeaders", cut(file24(1, 1, {}).build(), 53),
            "File is too short for a BMP header."),
    refuses("OneBit", withBitCount(file24(8, 1, {0xFF, 0, 0, 0}), 1).build(),
            "Unsupported format."),
    refuses("FourBitRle4SaysFormatFirst",
            withCompression(withBitCount(file24(2, 1, {0, 1}), 4), 2).build(),
            "Unsupported format."),
    refuses("NegativeBitCount", withBitCount(file24(1, 1, {}), -24).build(), "Unsupported format."),
    refuses("TenBitMasks", file32({0x3FF00000, 0x000FFC00, 0x000003FF, 0}).build(),
            "Unsupported BI_BITFILEDS mode."),
    refuses("NineBitAlphaMask", file32({0xFF0000, 0xFF00, 0xFF, 0xFF800000}).build(),
            "Unsupported BI_BITFILEDS mode."),
    refuses(
        "NineBitAlphaMaskInFiftySixByteHeader",
        []
        {
            // 0xFF800000 has nine bits set while the colour masks have eight each. The alpha mask
            // must therefore be checked when it lies inside the header, not just when it follows a
            // 40-byte one.
            BmpFile f = file32({});
            f.infoSize = 56;
            f.headerMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF800000};
            return f.build();
        }(),
        "Unsupported BI_BITFILEDS mode."),
    refuses("Rle4", withCompression(withBitCount(file24(2, 1, {0, 1}), 8), 2).build(),
            "Unsupported compression mode."),
    refuses("Jpeg", withCompression(file24(1, 1, {1, 2, 3, 0}), 4).build(),
            "Unsupported compression mode."),
    refuses("HighCompressionValueTakenUnsigned",
            withCompression(file24(1, 1, {1, 2, 3, 0}), 0x80000001u).build(),
            "Unsupported compression mode."),
    // Hostile sizes: refused from the header alone, before any allocation.
    refuses("NegativeWidth", file24(-2, 1, {1, 2, 3, 4, 5, 6, 0, 0}).build(),
            "Invalid width or height."),
    refuses("HeightWithoutMagnitude", headerOnly(file24(1, INT32_MIN, {})),
            "Invalid width or height."),
    refuses("FourBillionPixels", headerOnly(file24(65536, 65536, {})), "Image is too large."),
    refuses("LargestHeaderSizes",
            headerOnly(withBitCount(file24(INT32_MAX, -INT32_MAX, {}), 32767)),
            "Image is too large."),
    refuses("SizeOverflowing32Bits", headerOnly(withBitCount(file24(46341, -46341, {}), 8)),
            "Image is too large."),
    refuses("ExactlyTwoToThe31Bits", headerOnly(withBitCount(file24(8192, 8192, {}), 32)),
            "Image is too large."),
    refuses(
        "OffsetPastTheEnd",
        []
        {
            // The file is 14 + 40 + 4 = 58 bytes long, so 59 is just beyond its end.
            BmpFile f = file24(1, 1, {1, 2, 3, 0});
            f.offBits = 59;
            return f.build();
        }(),
        "Pixel data offset is beyond the end of file."),
    refuses(
        "OffsetAtFourGigabytes",
        []
        {
            // Read as a signed 32-bit number this offset would be -16 and would pass a plain
            // "greater than the file size" test; it has to be taken as unsigned.
            BmpFile f = file24(1, 1, {1, 2, 3, 0});
            f.offBits = 0xFFFFFFF0u;
            return f.build();
        }(),
        "Pixel data offset is beyond the end of file."),
    refuses(
        "Rle8OffsetPastTheEnd",
        []
        {
            // This file is 14 + 40 + 1024 + 4 = 1082 bytes long. Compressed data tolerates a
            // stream that ends early, but not an offset outside the file.
            BmpFile f = file8(1, 1, {1, 1, 0, 1}, 1);
            f.offBits = 2000;
            return f.build();
        }(),
        "Pixel data offset is beyond the end of file."),
    refuses("TruncatedPixelData",
            file24(2, 2, cut(PIXELS_2X2_BOTTOM_UP, PIXELS_2X2_BOTTOM_UP.size() - 3)).build(),
            "Pixel data is shorter than the image needs."),
    refuses("TruncatedBitFieldPixels", cut(file32({0xFF0000, 0xFF00, 0xFF, 0}).build(), 77),
            "Pixel data is shorter than the image needs."),
    refuses("HeaderOnlyWithPixelsDue", headerOnly(file24(512, 512, {})),
            "Pixel data is shorter than the image needs."),
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Golden, ReadFile, ::testing::ValuesIn(READ_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Paths, state and copies
// ---------------------------------------------------------------------------

class ReadState : public ::testing::Test
{
protected:
    TempDir dir;
    // Path of a 2 x 2 picture known to load, written anew before each test, so a test can change
    // or replace it freely.
    std::string good;

    void SetUp() override
    {
        good = dir.file("good.bmp");
        writeFile(good, file24(2, 2, PIXELS_2X2_BOTTOM_UP).build());
    }
};

TEST_F(ReadState, ReadRefusesNullAndMissingPaths)
{
    Bmp bmp;
    EXPECT_FALSE(bmp.read(nullptr));
    EXPECT_EQ(bmp.getErrorMessage(), "File name is not defined (NULL pointer).");
    // The temporary string returned by file() lives until the end of the full expression, so its
    // c_str() stays valid during the call.
    EXPECT_FALSE(bmp.read(dir.file("missing.bmp").c_str()));
    EXPECT_EQ(bmp.getErrorMessage(), "Failed to open a BMP file to read.");
}

TEST_F(ReadState, FailedReadEmptiesALoadedObject)
{
    Bmp bmp;
    // Loading first matters: on a fresh object the checks for zeros and null pointers below would
    // pass even if a failed read cleared nothing.
    ASSERT_TRUE(bmp.read(good.c_str()));
    const std::string bad = dir.file("bad.bmp");
    // A bit count of 4 is refused from the header, so this file needs no pixels.
    writeFile(bad, withBitCount(file24(1, 1, {}), 4).build());

    EXPECT_FALSE(bmp.read(bad.c_str()));
    EXPECT_EQ(bmp.getErrorMessage(), "Unsupported format.");
    EXPECT_EQ(bmp.getWidth(), 0);
    EXPECT_EQ(bmp.getHeight(), 0);
    EXPECT_EQ(bmp.getBitCount(), 0);
    EXPECT_EQ(bmp.getDataSize(), 0);
    EXPECT_EQ(bmp.getData(), nullptr);
    EXPECT_EQ(bmp.getRgbData(), nullptr);

    // And a good read afterwards says so again.
    ASSERT_TRUE(bmp.read(good.c_str()));
    // The message belongs to the latest read; an old failure must not linger after a success.
    EXPECT_EQ(bmp.getErrorMessage(), "No error.");
}

TEST_F(ReadState, InitEmptiesTheObject)
{
    Bmp bmp;
    ASSERT_TRUE(bmp.read(good.c_str()));
    // After this the object must look like a newly made one, with the message reset as well as the
    // arrays and sizes.
    bmp.init();
    EXPECT_EQ(bmp.getDataSize(), 0);
    EXPECT_EQ(bmp.getWidth(), 0);
    EXPECT_EQ(bmp.getData(), nullptr);
    EXPECT_EQ(bmp.getRgbData(), nullptr);
    EXPECT_EQ(bmp.getErrorMessage(), "No error.");
}

Bytes dataOf(const Bmp& bmp)
{
    return Bytes(bmp.getData(), bmp.getData() + bmp.getDataSize());
}

// Relies on the second array having the same length as the first, since the object reports one
// size for both.
Bytes rgbOf(const Bmp& bmp)
{
    return Bytes(bmp.getRgbData(), bmp.getRgbData() + bmp.getDataSize());
}

TEST_F(ReadState, CopiesAndAssignmentsOwnIndependentArrays)
{
    Bmp source;
    ASSERT_TRUE(source.read(good.c_str()));

    // Two paths are tested: the constructor fills a new object, while the assignment must also get
    // rid of arrays that the target already holds.
    Bmp copied(source);
    Bmp assigned;
    ASSERT_TRUE(assigned.read(good.c_str())); // its old arrays must be released
    assigned = source;

    for (const Bmp* other : {&copied, &assigned})
    {
        EXPECT_EQ(other->getWidth(), 2);
        EXPECT_EQ(other->getHeight(), 2);
        EXPECT_EQ(other->getBitCount(), 24);
        EXPECT_EQ(other->getDataSize(), 12);
        // Equal contents alone would not prove a deep copy; sharing the source's arrays shows up
        // here as equal pointers.
        EXPECT_NE(other->getData(), source.getData());
        EXPECT_NE(other->getRgbData(), source.getRgbData());
        EXPECT_EQ(dataOf(*other), DATA_2X2);
        EXPECT_EQ(rgbOf(*other), RGB_2X2);
    }

    // Changing the source's arrays leaves the copies as they were.
    const_cast<unsigned char*>(source.getData())[0] = 99;
    // The accessors return const pointers, so the cast is needed to change the arrays. One array
    // is then checked in each copy: the data array in the constructed one, the second array in the
    // assigned one.
    const_cast<unsigned char*>(source.getRgbData())[0] = 99;
    EXPECT_EQ(dataOf(copied), DATA_2X2);
    EXPECT_EQ(rgbOf(assigned), RGB_2X2);

    // An empty object copies as empty.
    Bmp empty;
    // The target still holds a picture at this point, so assigning an empty object must drop its
    // arrays and reset its size instead of leaving the old ones in place.
    assigned = empty;
    EXPECT_EQ(assigned.getData(), nullptr);
    EXPECT_EQ(assigned.getRgbData(), nullptr);
    EXPECT_EQ(assigned.getDataSize(), 0);
    Bmp copiedEmpty(empty);
    EXPECT_EQ(copiedEmpty.getData(), nullptr);
}

TEST_F(ReadState, SelfAssignmentKeepsTheImage)
{
    Bmp bmp;
    ASSERT_TRUE(bmp.read(good.c_str()));
    // Through the reference, the assignment below has the same object on both sides. An operator
    // that released its own arrays before copying would lose the picture.
    Bmp& alias = bmp;
    bmp = alias;
    EXPECT_EQ(dataOf(bmp), DATA_2X2);
    EXPECT_EQ(rgbOf(bmp), RGB_2X2);
}

// A picture big enough to matter: 512 x 512, each pixel's bytes give its
// column and row, so any misplaced row or pixel shows.
Bytes picture512(bool bottomUp)
{
    BmpFile f = file24(512, bottomUp ? 512 : -512, {});
    // A row is 512 * 3 = 1536 bytes, a multiple of four, so there is no padding to add.
    f.pixels.resize(512 * 512 * 3);
    for (int fileRow = 0; fileRow < 512; ++fileRow)
    {
        // Converts a position in the file to a row of the picture: bottom-up, file row 0 is
        // picture row 511. The colours depend on the picture row, so both variants describe the
        // same image.
        const int row = bottomUp ? 511 - fileRow : fileRow;
        for (int x = 0; x < 512; ++x)
        {
            unsigned char* p = &f.pixels[size_t(fileRow * 512 + x) * 3];
            p[0] = (unsigned char)x;             // blue
            p[1] = (unsigned char)row;           // green
            // The sum is cut to a byte again when stored, so 255 + 1 becomes 0. Because of the
            // added 1, the top-left pixel is not plain black, and its red byte tells the two ends
            // of the pixel apart.
            p[2] = (unsigned char)(x ^ row) + 1; // red
        }
    }
    return f.build();
}

TEST_F(ReadState, Bottom512IsReadTopRowFirstAndMatchesItsTopDownTwin)
{
    const std::string bottomUp = dir.file("bu.bmp");
    const std::string topDown = dir.file("td.bmp");
    writeFile(bottomUp, picture512(true));
    writeFile(topDown, picture512(false));

    Bmp a;
    Bmp b;
    ASSERT_TRUE(a.read(bottomUp.c_str()));
    ASSERT_TRUE(b.read(topDown.c_str()));
    EXPECT_EQ(a.getWidth(), 512);
    EXPECT_EQ(a.getHeight(), 512);
    EXPECT_EQ(a.getBitCount(), 24);
    // 512 * 512 pixels of three bytes each.
    EXPECT_EQ(a.getDataSize(), 786432);
    // The file stores -512; the sign says how the rows are ordered and must not reach the caller.
    EXPECT_EQ(b.getHeight(), 512);
    EXPECT_EQ(rgbOf(a), rgbOf(b));
    EXPECT_EQ(dataOf(a), dataOf(b));

    // Top-left pixel first, red first.
    EXPECT_EQ(Bytes(a.getRgbData(), a.getRgbData() + 3), (Bytes{1, 0, 0}));
    // The first, second, middle and last rows are sampled. For row 1 and column 3 the expected
    // bytes are red (3 ^ 1) + 1 = 3, green 1 and blue 3.
    for (int row : {0, 1, 255, 511})
    {
        for (int x : {0, 3, 511})
        {
            // Rows lie back to back without padding, so a pixel's offset is its index times three.
            const unsigned char* p = a.getRgbData() + (row * 512 + x) * 3;
            ASSERT_EQ(Bytes(p, p + 3),
                      (Bytes{(unsigned char)((x ^ row) + 1), (unsigned char)row, (unsigned char)x}))
                << "row " << row << " column " << x;
        }
    }

    // Capturing must start before the call; fetching the text also ends the capture. The
    // comparison is exact, including the blank line at the end.
    testing::internal::CaptureStdout();
    a.printSelf();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "===== Bmp =====\n"
                                                      "Width: 512 pixels\n"
                                                      "Height: 512 pixels\n"
                                                      "Bit Count: 24 bits\n"
                                                      "Data Size: 786432 bytes\n"
                                                      "\n");
}

} // namespace
