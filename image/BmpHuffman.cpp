// OS/2 Huffman 1D bitmaps: ITU-T T.4 modified Huffman run lengths, most significant bit
// first, each row a white run (possibly of length 0) and then runs taking turns; a run is
// any makeup codes (multiples of 64) and one terminating code (0 to 63).
//
// Decoding looks the next 13 bits up in a table per colour, which gives the code's length
// and run; the tables are built once from the code lists below.
#include "BmpHeader.h"
#include "BmpLayout.h"
#include "BmpPixels.h"

#include <cstring>

namespace Image
{

namespace
{

struct Code
{
    const char* bits;
    int run;
};

// Terminating codes, runs 0 to 63.
const char* const WHITE_TERMINATING[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

const char* const BLACK_TERMINATING[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};

// Makeup codes, runs 64 to 1728 in steps of 64.
const char* const WHITE_MAKEUP[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

const char* const BLACK_MAKEUP[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};

// Makeup codes both colours share, runs 1792 to 2560.
const char* const SHARED_MAKEUP[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

const int LOOKUP_BITS = 13; // the longest code
const int EOL_BITS = 12;    // 000000000001

// What the next LOOKUP_BITS bits start with: a code of `length` bits (0: no code) giving
// `run` pixels; a makeup code when run >= 64.
struct Entry
{
    uint16_t run = 0;
    uint8_t length = 0;
};

struct Lookup
{
    Entry entries[2][1 << LOOKUP_BITS]; // white, black

    void add(int colour, const char* bits, int run)
    {
        const int length = int(std::strlen(bits));
        unsigned prefix = 0;
        for (int i = 0; i < length; ++i)
            prefix = prefix << 1 | unsigned(bits[i] - '0');
        const unsigned first = prefix << (LOOKUP_BITS - length);
        for (unsigned k = 0; k < 1u << (LOOKUP_BITS - length); ++k)
            entries[colour][first + k] = Entry{uint16_t(run), uint8_t(length)};
    }

    Lookup()
    {
        for (int run = 0; run < 64; ++run)
        {
            add(0, WHITE_TERMINATING[run], run);
            add(1, BLACK_TERMINATING[run], run);
        }
        for (int i = 0; i < 27; ++i)
        {
            add(0, WHITE_MAKEUP[i], 64 * (i + 1));
            add(1, BLACK_MAKEUP[i], 64 * (i + 1));
        }
        for (int i = 0; i < 13; ++i)
        {
            add(0, SHARED_MAKEUP[i], 1792 + 64 * i);
            add(1, SHARED_MAKEUP[i], 1792 + 64 * i);
        }
    }
};

const Lookup& lookup()
{
    static const Lookup table;
    return table;
}

// Bits from the most significant of each byte; past the end they read as zero, and ended()
// says whether any such bit was taken.
class BitReader
{
public:
    BitReader(const unsigned char* bytes, size_t size) : in(bytes), bits(uint64_t(size) * 8) {}

    unsigned peek(int n) const
    {
        uint32_t window = 0;
        const size_t byte = size_t(at / 8);
        for (size_t k = 0; k < 4; ++k)
            window = window << 8 | (at / 8 + k < bits / 8 ? in[byte + k] : 0u);
        return (window << (at % 8)) >> (32 - n);
    }
    void skip(int n) { at += uint64_t(n); }
    void back(int n) { at -= uint64_t(n); }
    bool ended() const { return at > bits; }
    // Nothing but zero bits from here on: the padding of a stream that stops.
    bool restIsZero() const
    {
        for (uint64_t i = at; i < bits; ++i)
        {
            if (in[i / 8] & (0x80 >> (i % 8)))
                return false;
        }
        return true;
    }
    bool atEnd() const { return at >= bits; }

private:
    const unsigned char* in;
    uint64_t bits;
    uint64_t at = 0;
};

// Skips EOL codes, each after any number of fill zeros, at a row boundary.
void skipEndsOfLine(BitReader& reader)
{
    for (;;)
    {
        int zeros = 0;
        while (!reader.atEnd() && reader.peek(1) == 0)
        {
            reader.skip(1);
            ++zeros;
        }
        if (zeros < EOL_BITS - 1 || reader.atEnd())
        {
            // No EOL: give the zeros back (they begin a code).
            reader.back(zeros);
            return;
        }
        reader.skip(1);
    }
}

} // namespace

const char* decodeHuffman(const unsigned char* in, size_t size, const Layout& l,
                          unsigned char* rgba)
{
    const Lookup& codes = lookup();
    const uint32_t colours[2] = {l.table[0], l.table[1]};
    const size_t width = size_t(l.width);
    BitReader reader(in, size);
    for (int y = 0; y < l.height; ++y)
    {
        skipEndsOfLine(reader);
        unsigned char* row = rgba + size_t(l.topDown ? y : l.height - 1 - y) * width * 4;
        size_t x = 0;
        int colour = 0;
        bool makeup = false; // a makeup code was read: the run goes on
        while (x < width || makeup)
        {
            if (reader.atEnd())
                return "Huffman data ends before the last row.";
            const Entry e = codes.entries[colour][reader.peek(LOOKUP_BITS)];
            if (e.length == 0)
                return reader.restIsZero() ? "Huffman data ends before the last row."
                                           : "Huffman data holds an invalid code.";
            reader.skip(e.length);
            if (reader.ended())
                return "Huffman data ends before the last row.";
            if (e.run > width - x)
                return "A Huffman run passes the end of its row.";
            fillAlternating(row + x * 4, colours[colour], colours[colour], e.run);
            x += e.run;
            makeup = e.run >= 64;
            if (!makeup)
                colour ^= 1;
        }
    }
    return nullptr;
}

} // namespace Image
