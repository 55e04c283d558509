/*
 * Calls the static pixel helpers of Bmp on arrays in memory and compares the resulting bytes with
 * the expected ones, without touching a file. For run decoding, row flipping and channel swapping,
 * a case struct holds input and expected output; the TEST_P body copies the input, calls the
 * helper and compares whole vectors, so a wrong write anywhere in the vector shows. Null pointers
 * get tests of their own, because the cases carry vectors. Bytes that must stay unwritten are
 * prefilled with U, which makes a stray write visible.
 */
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using Image::Bmp;
using Bytes = std::vector<unsigned char>;

namespace
{

// ---------------------------------------------------------------------------
// decodeRLE8
// ---------------------------------------------------------------------------

// Input and output are exactly as long as stated, so the sanitizer build
// catches any read or write past either end.
struct Rle8Case
{
    const char* what;
    Bytes encoded;
    int outputSize;
    Bytes expected; // the whole output, 0xEE where the decoder must not write
    bool result;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Rle8Case. A failure then shows the label instead of a dump of the bytes.
void PrintTo(const Rle8Case& c, std::ostream* os)
{
    *os << c.what;
}

const unsigned char U = 0xEE; // untouched

class DecodeRle8 : public ::testing::TestWithParam<Rle8Case>
{
};

TEST_P(DecodeRle8, WritesRunsBackToBackWithinBothLengths)
{
    const Rle8Case& c = GetParam();
    Bytes in = c.encoded;
    // Parentheses matter here: with braces the two values would be taken as the elements of a
    // two-byte vector. The U fill lets the comparison below tell bytes the decoder wrote from
    // bytes it left alone.
    Bytes out(size_t(c.outputSize), U);
    EXPECT_EQ(Bmp::decodeRLE8(in.data(), int(in.size()), out.data(), c.outputSize), c.result);
    EXPECT_EQ(out, c.expected);
}

// In the first stream, 3, 7 repeats 7 three times; 0, 3 announces three literal bytes, and the 0
// after them pads the odd run to an even length; 0, 1 ends the bitmap. In the delta case, 0, 2
// consumes its two operands 4, 4 without moving the output position, so the 9 lands at index 0. A
// false result does not mean an empty output: whatever fitted before the failure is still expected
// there.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeRle8,
    ::testing::Values(
        Rle8Case{"run then padded absolute run",
                 {3, 7, 0, 3, 1, 2, 3, 0, 0, 1},
                 6,
                 {7, 7, 7, 1, 2, 3},
                 true},
        Rle8Case{"end of line moves nothing", {2, 5, 0, 0, 2, 6, 0, 1}, 4, {5, 5, 6, 6}, true},
        Rle8Case{"delta is skipped, not applied", {0, 2, 4, 4, 1, 9, 0, 1}, 3, {9, U, U}, true},
        Rle8Case{"even absolute run has no pad byte",
                 {0, 4, 1, 2, 3, 4, 1, 8, 0, 1},
                 5,
                 {1, 2, 3, 4, 8},
                 true},
        Rle8Case{"stops at end of bitmap", {1, 1, 0, 1, 1, 2}, 2, {1, U}, true},
        Rle8Case{"exact fill then end of bitmap", {4, 9, 0, 1}, 4, {9, 9, 9, 9}, true},
        Rle8Case{"stream ends without end of bitmap", {2, 5}, 4, {5, 5, U, U}, false},
        Rle8Case{"empty stream", {}, 2, {U, U}, false},
        Rle8Case{"lone trailing byte", {2, 5, 0}, 3, {5, 5, U}, false},
        Rle8Case{"delta cut short", {1, 3, 0, 2, 4}, 2, {3, U}, false},
        Rle8Case{"run overfills: output filled and no more", {5, 1, 0, 1}, 3, {1, 1, 1}, false},
        Rle8Case{"run after a full output", {2, 1, 1, 2, 0, 1}, 2, {1, 1}, false},
        Rle8Case{"absolute run overfills", {0, 4, 1, 2, 3, 4, 0, 1}, 3, {1, 2, 3}, false},
        Rle8Case{"absolute run cut short by the stream", {0, 5, 1, 2}, 4, {1, 2, U, U}, false},
        Rle8Case{"absolute run's pad byte missing", {0, 3, 1, 2, 3}, 4, {1, 2, 3, U}, false},
        Rle8Case{"zero-length output", {1, 1, 0, 1}, 0, {}, false}),
    [](const auto& info)
    {
        // GoogleTest accepts only letters, digits and underscores in a test name, so spaces and
        // punctuation are dropped from the label. Two labels that differ only in those characters
        // would collide.
        std::string name;
        // The cast inside the loop is needed because isalnum is undefined for negative values
        // other than EOF, and plain char may be signed.
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum((unsigned char)*p))
                name += *p;
        return name;
    });

TEST(DecodeRle8Pointers, NullInputOrOutputFails)
{
    // This stream is valid and fills one byte exactly, so a false result below can come only from
    // the null pointer.
    unsigned char in[] = {1, 1, 0, 1};
    unsigned char out[1] = {U};
    EXPECT_FALSE(Bmp::decodeRLE8(nullptr, 4, out, 1));
    EXPECT_FALSE(Bmp::decodeRLE8(in, 4, nullptr, 1));
    EXPECT_EQ(out[0], U);
}

TEST(DecodeRle8Pointers, NegativeLengthsReadAndWriteNothing)
{
    unsigned char in[] = {1, 1, 0, 1};
    unsigned char out[1] = {U};
    // Both pointers are valid here, which leaves the negative length as the reason to fail.
    // Converted to an unsigned size, -4 would become a huge count.
    EXPECT_FALSE(Bmp::decodeRLE8(in, -4, out, 1));
    EXPECT_FALSE(Bmp::decodeRLE8(in, 4, out, -1));
    EXPECT_EQ(out[0], U);
}

// ---------------------------------------------------------------------------
// flipImage
// ---------------------------------------------------------------------------

struct FlipCase
{
    int width;
    int height;
    int channels;
    // May be longer than width * channels * height; the surplus must come back unchanged in after.
    Bytes before;
    Bytes after;
};

void PrintTo(const FlipCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << "x" << c.channels;
}

class FlipImage : public ::testing::TestWithParam<FlipCase>
{
};

TEST_P(FlipImage, ExchangesRowsAroundTheMiddle)
{
    const FlipCase& c = GetParam();
    // The flip works in place, so it gets a copy and the shared case stays intact.
    Bytes bytes = c.before;
    Bmp::flipImage(bytes.data(), c.width, c.height, c.channels);
    EXPECT_EQ(bytes, c.after);
}

// With width 2, height 2 and one channel, the rows {1, 2} and {3, 4} change places while the order
// inside each row stays. A single row, or a zero or negative width, height or channel count, must
// leave the bytes as they were.
INSTANTIATE_TEST_SUITE_P(Heights, FlipImage,
                         ::testing::Values(
                             // Odd height: the middle row stays.
                             FlipCase{1, 3, 2, {1, 1, 2, 2, 3, 3}, {3, 3, 2, 2, 1, 1}},
                             FlipCase{2, 2, 1, {1, 2, 3, 4}, {3, 4, 1, 2}},
                             FlipCase{1, 4, 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
                             // Only the first width * channels * height bytes take part.
                             FlipCase{1, 2, 1, {1, 2, 9}, {2, 1, 9}},
                             FlipCase{2, 1, 1, {1, 2}, {1, 2}}, FlipCase{2, 0, 1, {1, 2}, {1, 2}},
                             FlipCase{1, -2, 1, {1, 2}, {1, 2}}, FlipCase{0, 2, 1, {1, 2}, {1, 2}},
                             FlipCase{-1, 2, 1, {1, 2}, {1, 2}},
                             FlipCase{1, 2, -1, {1, 2}, {1, 2}}));

TEST(FlipImageRows, RowsLongerThanTheExchangeBufferMoveWhole)
{
    // One row is 5000 bytes, so an implementation that exchanges rows through a smaller buffer has
    // to loop over the row.
    const int width = 5000;
    Bytes bytes(size_t(width) * 2);
    // The i / width term sets the rows apart: at the same column, row 1 exceeds row 0 by 5000 * 7
    // + 1, which is 185 modulo 256. A chunk left in its old row therefore cannot match.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(i * 7 + i / width);
    Bytes expected(bytes.begin() + width, bytes.end());
    expected.insert(expected.end(), bytes.begin(), bytes.begin() + width);
    Bmp::flipImage(bytes.data(), width, 2, 1);
    EXPECT_EQ(bytes, expected);
}

// Run in a child process: a null dereference fails this expectation by name.
TEST(FlipImageRows, NullDataIsIgnored)
{
    EXPECT_EXIT(
        {
            Bmp::flipImage(nullptr, 2, 2, 3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// swapRedBlue
// ---------------------------------------------------------------------------

struct SwapCase
{
    Bytes before;
    // Independent of before.size(), so a case can ask for part of the buffer, for nothing or for a
    // negative size.
    int dataSize;
    int channels;
    Bytes after;
};

void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << "size " << c.dataSize << ", " << c.channels << " channels";
}

class SwapRedBlue : public ::testing::TestWithParam<SwapCase>
{
};

TEST_P(SwapRedBlue, ExchangesBytesZeroAndTwoOfWholePixels)
{
    const SwapCase& c = GetParam();
    Bytes bytes = c.before;
    Bmp::swapRedBlue(bytes.data(), c.dataSize, c.channels);
    EXPECT_EQ(bytes, c.after);
}

// Seven bytes do not divide into three-byte pixels, and then the whole buffer stays as it was, not
// just the odd byte. Two-channel pixels have no byte 2 to exchange, so they are unchanged too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SwapRedBlue,
    ::testing::Values(SwapCase{{1, 2, 3, 4, 5, 6}, 6, 3, {3, 2, 1, 6, 5, 4}},
                      SwapCase{{1, 2, 3, 4}, 4, 4, {3, 2, 1, 4}},
                      SwapCase{{1, 2, 3, 4, 5, 6, 7, 8}, 8, 4, {3, 2, 1, 4, 7, 6, 5, 8}},
                      // Only the first dataSize bytes.
                      SwapCase{{1, 2, 3, 4, 5, 6}, 3, 3, {3, 2, 1, 4, 5, 6}},
                      SwapCase{{1, 2, 3, 4, 5, 6, 7}, 7, 3, {1, 2, 3, 4, 5, 6, 7}},
                      SwapCase{{1, 2, 3, 4}, 4, 2, {1, 2, 3, 4}},
                      SwapCase{{1, 2, 3}, 0, 3, {1, 2, 3}}, SwapCase{{1, 2, 3}, -3, 3, {1, 2, 3}},
                      // Five-byte pixels keep bytes 1, 3 and 4.
                      SwapCase{{1, 2, 3, 4, 5}, 5, 5, {3, 2, 1, 4, 5}}));

TEST(SwapRedBlueData, NullDataIsIgnored)
{
    // The child reaches exit code 0 only if the call returns; a crash would end it with a signal
    // instead.
    EXPECT_EXIT(
        {
            Bmp::swapRedBlue(nullptr, 3, 3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// getColorCount, buildGrayScalePalette, orderBitMasks
// ---------------------------------------------------------------------------

TEST(GetColorCount, CountsDistinctByteValues)
{
    // The length decides what is counted: three bytes hold the values 0 and 255, while the first
    // two hold just 0.
    const unsigned char some[] = {0, 0, 255};
    EXPECT_EQ(Bmp::getColorCount(some, 3), 2);
    EXPECT_EQ(Bmp::getColorCount(some, 2), 1);
    EXPECT_EQ(Bmp::getColorCount(some, 0), 0);
    EXPECT_EQ(Bmp::getColorCount(some, -1), 0);
    EXPECT_EQ(Bmp::getColorCount(nullptr, 3), 0);

    // 512 bytes run through 0 to 255 twice, so the repeats must not raise the count above 256.
    Bytes all(512);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = (unsigned char)i;
    EXPECT_EQ(Bmp::getColorCount(all.data(), int(all.size())), 256);
}

TEST(BuildGrayScalePalette, FillsGreyEntriesBlackToWhite)
{
    // Prefilling with U proves that the fourth byte of an entry is really written as 0.
    Bytes palette(1024, U);
    Bmp::buildGrayScalePalette(palette.data(), 1024);
    for (int i = 0; i < 256; ++i)
    {
        const Bytes entry(palette.begin() + i * 4, palette.begin() + i * 4 + 4);
        const unsigned char v = (unsigned char)i;
        ASSERT_EQ(entry, (Bytes{v, v, v, 0})) << "entry " << i;
    }
}

TEST(BuildGrayScalePalette, WrapsAfter256EntriesAndStopsAtTheSize)
{
    // 1028 bytes are 257 entries, so entry 256 starts again at black. The slice from 1020 shows
    // entry 255, the wrapped entry and the four bytes beyond the stated size, still U.
    Bytes palette(1032, U);
    Bmp::buildGrayScalePalette(palette.data(), 1028);
    EXPECT_EQ(Bytes(palette.begin() + 1020, palette.end()),
              (Bytes{255, 255, 255, 0, 0, 0, 0, 0, U, U, U, U}));

    Bytes untouched(4, U);
    Bmp::buildGrayScalePalette(untouched.data(), 0);
    EXPECT_EQ(untouched, Bytes(4, U));
    Bmp::buildGrayScalePalette(nullptr, 1024);
}

TEST(OrderBitMasks, OrdersChannelsFromHighestMaskToLowest)
{
    // Equal masks keep the order R, G, B, A, as the all-zero row shows, and a zero alpha mask
    // sorts last. In the final row 0x80000000 puts G first, then A with 4, B with 2 and R with 1;
    // a signed comparison would put G last.
    struct
    {
        uint32_t r, g, b, a;
        const char* order;
    } cases[] = {
        {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, "ARGB"},
        {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, "ABGR"},
        {0xF800, 0x07E0, 0x001F, 0, "RGBA"},
        {0, 0, 0, 0, "RGBA"},
        {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, "RGBA"},
        {0x000000FF, 0x0000FF00, 0x00FF0000, 0, "BGRA"},
        // Compared unsigned: the top bit is the highest.
        {0x1, 0x80000000, 0x2, 0x4, "GABR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bmp::orderBitMasks(c.r, c.g, c.b, c.a), c.order)
            << std::hex << c.r << " " << c.g << " " << c.b << " " << c.a;
}

} // namespace
