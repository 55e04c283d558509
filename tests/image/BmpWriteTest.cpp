/*
 * Checks the bitmap writer, Bmp::save, by saving small pixel arrays into a temporary directory and
 * comparing the bytes that land on disk with values worked out by hand. The header, the row layout
 * for one to four channels, and a round trip through Bmp::read are covered first, then the
 * arguments and file errors that must make save fail. The tests share one fixture, whose helper
 * saves, checks for success and hands back the raw file. Offsets in the checks follow from a
 * 14-byte file header plus a 40-byte info header, so whatever comes next starts at byte 54.
 */
#include "BmpTestFiles.h"
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>

using Image::Bmp;

namespace
{

// GoogleTest builds a new fixture for each test, so no file or Bmp state passes from one test to
// another. Within a test the same Bmp serves every save, which lets leftovers of an earlier call
// show.
class Save : public ::testing::Test
{
protected:
    TempDir dir;
    Bmp bmp;

    // Saves and returns the file's bytes; fails the test if save fails.
    Bytes saved(int width, int height, int channels, const Bytes& pixels)
    {
        const std::string path = dir.file("out.bmp");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns Bytes.
        EXPECT_TRUE(bmp.save(path.c_str(), width, height, channels, pixels.data()));
        EXPECT_EQ(bmp.getErrorMessage(), "No error.");
        return readFile(path);
    }
};

// ---------------------------------------------------------------------------
// Header fields
// ---------------------------------------------------------------------------

struct HeaderCase
{
    // A negative height marks rows given top-down. The expected fileSize is offBits plus
    // imageSize, and imageSize counts the padding.
    int width, height, channels;
    uint32_t fileSize, offBits, bitCount, imageSize, colorsUsed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << "x" << c.channels;
}

// Save already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SaveHeader : public Save, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(SaveHeader, WritesTheFieldsOfAnUncompressedFile)
{
    const HeaderCase& c = GetParam();
    // The array holds the height's magnitude in rows, tightly packed; padding exists only in the
    // file.
    const int rows = c.height < 0 ? -c.height : c.height;
    const Bytes file =
        saved(c.width, c.height, c.channels, pattern(size_t(c.width * rows * c.channels)));

    // ASSERT, since the reads below index the file directly and need its full header.
    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(getLe(file, 2, 4), c.fileSize);
    EXPECT_EQ(getLe(file, 6, 4), 0u); // both reserved words
    EXPECT_EQ(getLe(file, 10, 4), c.offBits);
    EXPECT_EQ(getLe(file, 14, 4), 40u);
    EXPECT_EQ(int32_t(getLe(file, 18, 4)), c.width);
    // The sign must survive: -2 is stored as 0xFFFFFFFE and the cast turns it back into -2.
    EXPECT_EQ(int32_t(getLe(file, 22, 4)), c.height);
    EXPECT_EQ(getLe(file, 26, 2), 1u);
    EXPECT_EQ(getLe(file, 28, 2), c.bitCount);
    EXPECT_EQ(getLe(file, 30, 4), 0u);
    EXPECT_EQ(getLe(file, 34, 4), c.imageSize);
    EXPECT_EQ(getLe(file, 38, 4), 2835u);
    EXPECT_EQ(getLe(file, 42, 4), 2835u);
    EXPECT_EQ(getLe(file, 46, 4), c.colorsUsed);
    EXPECT_EQ(getLe(file, 50, 4), 0u);
}

// For 3x2x3 a row is 9 bytes, padded to 12, so the image takes 24 and the file 54 + 24 = 78. One
// channel adds a table of 256 * 4 = 1024 bytes, which moves the pixels to 1078; 1x3 then pads each
// one-byte row to 4, giving 12 and 1090.
INSTANTIATE_TEST_SUITE_P(Examples, SaveHeader,
                         ::testing::Values(HeaderCase{3, 2, 3, 78, 54, 24, 24, 0},
                                           HeaderCase{3, -2, 3, 78, 54, 24, 24, 0},
                                           HeaderCase{4, 4, 1, 1094, 1078, 8, 16, 256},
                                           HeaderCase{2, 2, 4, 70, 54, 32, 16, 0},
                                           HeaderCase{3, 1, 2, 62, 54, 16, 8, 0},
                                           HeaderCase{1, 3, 1, 1090, 1078, 8, 12, 256}));

// ---------------------------------------------------------------------------
// Pixel rows
// ---------------------------------------------------------------------------

TEST_F(Save, RowsAreBlueFirstWithZeroPaddingInTheGivenOrder)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const Bytes rows = {3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0,
                        13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0};
    // The sign of the height changes the header only: both files must hold the rows in the order
    // of the array.
    for (int height : {2, -2})
    {
        const Bytes file = saved(3, height, 3, pixels);
        EXPECT_EQ(Bytes(file.begin() + 54, file.end()), rows) << "height " << height;
    }
}

TEST_F(Save, OneChannelGetsAGreyColourTable)
{
    const Bytes pixels = pattern(16);
    const Bytes file = saved(4, 4, 1, pixels);
    for (int i = 0; i < 256; ++i)
    {
        const unsigned char v = (unsigned char)i;
        // Entry i occupies bytes 54 + 4i to 57 + 4i, so entry 255 ends just before the pixels at
        // 1078.
        ASSERT_EQ(Bytes(file.begin() + 54 + i * 4, file.begin() + 58 + i * 4), (Bytes{v, v, v, 0}))
            << "entry " << i;
    }
    // Rows of 4 bytes need no padding, so the pixels can be compared as they are.
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()), pixels);
}

TEST_F(Save, FourChannelsExchangeBytesZeroAndTwoOnly)
{
    const Bytes file = saved(2, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()),
              (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
}

TEST_F(Save, TwoChannelsAreWrittenUnchanged)
{
    const Bytes file = saved(3, 1, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
}

TEST_F(Save, LeavesTheCallersArrayAndTheLoadedImageAlone)
{
    const std::string loaded = dir.file("loaded.bmp");
    ASSERT_TRUE(bmp.save(loaded.c_str(), 1, 1, 3, Bytes{1, 2, 3}.data()));
    // Loads a picture into the same object that does the saving below, so a save that reused its
    // buffer would show.
    ASSERT_TRUE(bmp.read(loaded.c_str()));

    for (int channels = 1; channels <= 4; ++channels)
    {
        const Bytes original = pattern(size_t(3 * 2 * channels));
        const Bytes pixels = original;
        saved(3, 2, channels, pixels);
        EXPECT_EQ(pixels, original) << channels << " channels";
    }
    EXPECT_EQ(bmp.getWidth(), 1);
    // Three bytes, not four: the loaded data leaves out the row padding that the file holds.
    EXPECT_EQ(bmp.getDataSize(), 3);
    EXPECT_EQ(Bytes(bmp.getRgbData(), bmp.getRgbData() + 3), (Bytes{1, 2, 3}));
}

// read(save(x)) gives x back: top-down arrays with a negative height, and
// bottom-up arrays with a positive one, whose rows come back reversed.
TEST_F(Save, ReadingBackGivesTheSamePixels)
{
    // Five pixels make rows of 5, 15 and 20 bytes for 1, 3 and 4 channels, so the reader has to
    // drop 3, 1 and 0 bytes of padding.
    const int width = 5;
    const int rows = 3;
    for (int channels : {1, 3, 4})
    {
        for (int height : {-rows, rows})
        {
            const Bytes pixels = pattern(size_t(width * rows * channels));
            const std::string path = dir.file("back.bmp");
            ASSERT_TRUE(bmp.save(path.c_str(), width, height, channels, pixels.data()));

            Bmp back;
            ASSERT_TRUE(back.read(path.c_str())) << back.getErrorMessage();
            EXPECT_EQ(back.getWidth(), width);
            EXPECT_EQ(back.getHeight(), rows);
            EXPECT_EQ(back.getBitCount(), channels * 8);
            Bytes expected = pixels;
            // The reader returns rows top-down, so the first row of a bottom-up array comes back
            // last: with three rows, r = 0 takes row 2 of the array.
            if (height > 0)
            {
                const size_t rowBytes = size_t(width * channels);
                for (int r = 0; r < rows; ++r)
                    std::copy(pixels.begin() + (rows - 1 - r) * rowBytes,
                              pixels.begin() + (rows - r) * rowBytes,
                              expected.begin() + r * rowBytes);
            }
            EXPECT_EQ(Bytes(back.getRgbData(), back.getRgbData() + back.getDataSize()), expected)
                << channels << " channels, height " << height;
        }
    }
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

struct RefusalCase
{
    // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    bool nullName;
    int width, height, channels;
    bool nullData;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveRefusal : public Save, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SaveRefusal, FailsWithItsMessageAndCreatesNoFile)
{
    const RefusalCase& c = GetParam();
    const std::string path = dir.file("refused.bmp");
    // Enough for the 2x2 cases but far less than the huge ones claim, so those must be refused
    // before a pixel is touched.
    const Bytes pixels(64, 1);
    EXPECT_FALSE(bmp.save(c.nullName ? nullptr : path.c_str(), c.width, c.height, c.channels,
                          c.nullData ? nullptr : pixels.data()));
    EXPECT_EQ(bmp.getErrorMessage(), c.message);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// 65536 * 65536 * 3 is a multiple of 2^32 and would wrap to 0. INT_MIN has no positive counterpart
// in an int. In the padding case the row is 715827882 * 3 = 2147483646 bytes, which still fits a
// signed 32-bit value, but rounding up to a multiple of 4 gives 2147483648, one too many.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SaveRefusal,
    ::testing::Values(
        RefusalCase{"NullName", true, 2, 2, 3, false, "File name is not specified (NULL pointer)."},
        RefusalCase{"NullData", false, 2, 2, 3, true, "File name is not specified (NULL pointer)."},
        RefusalCase{"ZeroWidth", false, 0, 2, 3, false, "Zero width or height."},
        RefusalCase{"ZeroHeight", false, 2, 0, 3, false, "Zero width or height."},
        RefusalCase{"NegativeWidth", false, -2, 2, 3, false, "Negative width."},
        RefusalCase{"NoChannels", false, 2, 2, 0, false, "Unsupported channel count."},
        RefusalCase{"FiveChannels", false, 2, 2, 5, false, "Unsupported channel count."},
        RefusalCase{"NegativeChannels", false, 2, 2, -3, false, "Unsupported channel count."},
        // The sizes would wrap in 32 bits; nothing is read from the array.
        RefusalCase{"SizeOverflowing32Bits", false, 65536, 65536, 3, false, "Image is too large."},
        RefusalCase{"HeightWithoutMagnitude", false, 1, INT_MIN, 1, false, "Image is too large."},
        RefusalCase{"LargestSizes", false, INT_MAX, INT_MIN, 4, false, "Image is too large."},
        RefusalCase{"PaddingPushesPastTheLimit", false, 0x7FFFFFFF / 3, 1, 3, false,
                    "Image is too large."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Save, UnopenableFileFails)
{
    // The parent directories do not exist, and save is expected not to create them.
    const std::string path = dir.file("no/such/dir/out.bmp");
    EXPECT_FALSE(bmp.save(path.c_str(), 1, 1, 3, Bytes{1, 2, 3}.data()));
    EXPECT_EQ(bmp.getErrorMessage(), "Failed to open an optput file.");
}

// /dev/full opens but takes no data: the failure shows when the buffered bytes
// are written out, and must not be reported as success.
TEST_F(Save, WriteErrorIsAFailure)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    const Bytes pixels = pattern(64 * 64 * 3);
    // The message names the file and the system's reason.
    const std::string full = "Cannot write '/dev/full': No space left on device.";
    // This file is only 58 bytes, while the 64x64 one below is 54 + 12288 = 12342, so the error is
    // tried with both a tiny and a larger amount of data.
    EXPECT_FALSE(bmp.save("/dev/full", 1, 1, 3, pixels.data()));
    EXPECT_EQ(bmp.getErrorMessage(), full);
    EXPECT_FALSE(bmp.save("/dev/full", 64, 64, 3, pixels.data()));
    EXPECT_EQ(bmp.getErrorMessage(), full);
}

// The check of the message is inside saved(), which expects "No error." after the failed call has
// left its own text.
TEST_F(Save, SuccessAfterAFailureSaysNoError)
{
    EXPECT_FALSE(bmp.save(nullptr, 1, 1, 3, nullptr));
    saved(1, 1, 3, {1, 2, 3});
}

} // namespace
