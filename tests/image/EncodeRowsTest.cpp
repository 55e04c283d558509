// The encoder's private kernels where the encoder's own tests reach them only by chance: the
// list of set bits at every word's fill (a word of more than 32 bits set, which no RLE8 row
// makes), and the cuckoo colour table with colour sets that crowd its slots, a colour it lacks
// and black, the colour its empty slots are filled with.
#include "BmpEncodeRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using Image::CuckooTable;
using Image::EncodeKernels;

namespace
{

std::vector<uint32_t> plainList(const std::vector<uint64_t>& words)
{
    std::vector<uint32_t> places;
    for (size_t k = 0; k < words.size(); ++k)
        for (unsigned b = 0; b < 64; ++b)
            if (words[k] >> b & 1)
                places.push_back(uint32_t(k * 64 + b));
    return places;
}

TEST(EncodeRows, SetBitsAreListedInOrderAtEveryFill)
{
    const std::vector<std::vector<uint64_t>> cases = {
        {0},
        {1},
        {~uint64_t(0)},
        {uint64_t(1) << 63, 0, 1},
        {0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull, ~uint64_t(0), 0, 0x00000000FFFFFFFFull,
         0x00000001FFFFFFFFull},
        {0x8421084210842108ull, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull},
    };
    EncodeKernels plain; // no SIMD
    for (const EncodeKernels& kernels : {EncodeKernels::choose(), plain})
        for (const std::vector<uint64_t>& words : cases)
        {
            const std::vector<uint32_t> expected = plainList(words);
            // Room for the 32 entries the wide path may write past the last.
            std::vector<uint32_t> places(words.size() * 64 + 32, 0xDEADu);
            const size_t n = Image::listSetBits(words.data(), words.size(), kernels, places.data());
            ASSERT_EQ(n, expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), places.begin()));
        }
}

// `colours` (red | green << 8 | blue << 16) added with indices 0, 1, ...; then pixels of every
// colour in a shuffled order, and one of a colour the table lacks.
void expectFoundWithIndices(const std::vector<uint32_t>& colours, uint32_t absent)
{
    const EncodeKernels kernels = EncodeKernels::choose();
    CuckooTable table;
    for (size_t k = 0; k < colours.size(); ++k)
        ASSERT_TRUE(table.add(colours[k], (unsigned char)k));
    const size_t n = 64 * 8;
    std::vector<unsigned char> rgba(n * 4), indices(n, 0xA5);
    std::vector<unsigned char> expected(n);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t k = (i * 37 + i / 7) % colours.size();
        const uint32_t word = colours[k] | 0xFF000000u;
        std::memcpy(&rgba[i * 4], &word, 4);
        expected[i] = (unsigned char)k;
    }
    uint32_t last = 0, wordAnd = ~0u;
    unsigned char lastIndex = 0;
    const size_t done = Image::indexByCuckoo(rgba.data(), n, table, last, lastIndex, wordAnd,
                                             kernels, indices.data());
    if (!kernels.vbmi)
    {
        EXPECT_EQ(done, 0u);
        return;
    }
    ASSERT_EQ(done, n);
    EXPECT_TRUE(indices == expected);
    EXPECT_EQ(lastIndex, expected[n - 1]);
    EXPECT_EQ(last, colours[expected[n - 1]]);
    EXPECT_EQ(wordAnd >> 24, 255u);

    // A colour not in the table stops the kernel at the step of 64 that holds it.
    const uint32_t stranger = absent | 0xFF000000u;
    std::memcpy(&rgba[(64 * 5 + 17) * 4], &stranger, 4);
    EXPECT_EQ(Image::indexByCuckoo(rgba.data(), n, table, last, lastIndex, wordAnd, kernels,
                                   indices.data()),
              64u * 5);
}

TEST(EncodeRows, TheCuckooTableFindsEveryColourOfCrowdedSets)
{
    std::vector<uint32_t> reds, blues, greys, spread, few;
    for (uint32_t i = 0; i < 256; ++i)
    {
        reds.push_back(i); // black among them
        blues.push_back(i << 16);
        greys.push_back(i * 0x010101u);
        spread.push_back((i * 2654435761u) >> 8);
    }
    for (uint32_t i = 1; i <= 17; ++i)
        few.push_back(i * 0x0F0F0Fu);
    expectFoundWithIndices(reds, 0x000100);
    expectFoundWithIndices(blues, 0x000001);
    expectFoundWithIndices(greys, 0x000100);
    expectFoundWithIndices(spread, 0x123456);
    expectFoundWithIndices(few, 0); // black absent: the empty slots' filler must not match it
}

} // namespace
