// The wide-store paths of the pixel routines against plain loops, at every
// length around their block sizes, with guard bytes that must stay untouched.
#include "BmpTestFiles.h"
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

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

} // namespace
