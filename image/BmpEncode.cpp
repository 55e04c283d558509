// encodeBmp and saveBmp: a Picture written as any common kind of bitmap.
//
// Sections, in order: constants; checks and messages; the colour table; headers; rows of each
// kind; RLE8 and RLE4; encodeBmp; saveBmp.
//
// The output vector is sized, not cleared: bytes an earlier file left in it are overwritten,
// padding included, rather than zeroed first. Palette kinds take one pass that finds the colours
// and writes each pixel's index in the order the colours came; once the table is sorted, the
// indices are renumbered as they are moved to their place behind it. RLE codes each row from
// those indices, found for the whole picture first (the sorted table decides every index),
// stepping from run that pays to run that pays by bit masks of where the pixels change (RLE8
// lists every run's ends from the masks first, so that no step waits on the last one's search).
#include "Picture.h"

#include "BmpEncodeRows.h"
#include "BmpFile.h"
#include "BmpHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

const uint32_t V5_HEADER_SIZE = 124;
const uint32_t LCS_SRGB = 0x73524742; // 'sRGB'
const uint32_t LCS_GM_IMAGES = 4;
const uint32_t MASKS_565[3] = {0xF800, 0x07E0, 0x001F};
const uint32_t MASKS_RGBA[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// A run or an absolute stretch holds at most 255 pixels. Stretches longer
// than that are cut into pieces whose bytes need no padding: 254 bytes of
// RLE8, 252 pixels (126 bytes) of RLE4.
const size_t MAX_RUN = 255;
const size_t RLE8_PIECE = 254;
const size_t RLE4_PIECE = 252;
// Within an RLE8 row a run of this many pixels is coded as a run; within an
// RLE4 row, an alternating run of this many (shorter ones cost no less than
// the absolute bytes they would interrupt).
const size_t RLE8_MIN_RUN = 3;
const size_t RLE4_MIN_RUN = 6;

const uint32_t NO_COLOUR = 0xFFFFFFFFu; // above every 24-bit colour

// The colour-counting bit set covers every 24-bit colour: 2 MiB.
const size_t ALL_COLOURS = size_t(1) << 24;

struct Kind
{
    int bitCount;
    uint32_t compression;
    uint32_t infoSize;
    size_t maskWords; // after a 40-byte header, or inside a larger one
    const uint32_t* masks;
};

// Depths of 8 bits and fewer go through a colour table of at most this many entries; 0 for
// the others, which have none.
size_t maxColours(const Kind& kind)
{
    return kind.bitCount <= 8 ? size_t(1) << kind.bitCount : 0;
}

Kind kindOf(BmpFormat format)
{
    switch (format)
    {
    case BmpFormat::Rgba32:
        return {32, BI_BITFIELDS, V5_HEADER_SIZE, 4, MASKS_RGBA};
    case BmpFormat::Rgb565:
        return {16, BI_BITFIELDS, INFO_HEADER_SIZE, 3, MASKS_565};
    case BmpFormat::Rgb555:
        return {16, BI_RGB, INFO_HEADER_SIZE, 0, nullptr};
    case BmpFormat::Palette8:
        return {8, BI_RGB, INFO_HEADER_SIZE, 0, nullptr};
    case BmpFormat::Palette4:
        return {4, BI_RGB, INFO_HEADER_SIZE, 0, nullptr};
    case BmpFormat::Palette1:
        return {1, BI_RGB, INFO_HEADER_SIZE, 0, nullptr};
    case BmpFormat::Rle8:
        return {8, BI_RLE8, INFO_HEADER_SIZE, 0, nullptr};
    case BmpFormat::Rle4:
        return {4, BI_RLE4, INFO_HEADER_SIZE, 0, nullptr};
    case BmpFormat::Auto:
    case BmpFormat::Rgb24:
        break;
    }
    return {24, BI_RGB, INFO_HEADER_SIZE, 0, nullptr};
}

bool isRle(const Kind& kind)
{
    return kind.compression == BI_RLE8 || kind.compression == BI_RLE4;
}

// ---------------------------------------------------------------------------
// Checks and messages
// ---------------------------------------------------------------------------

// 3017 as "3,017".
std::string grouped(uint64_t n)
{
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

const char* checkPicture(const Picture& picture)
{
    if (picture.empty() || picture.width <= 0 || picture.height <= 0)
        return "The picture is empty.";
    // width and height are public: pixels must be there for all of them.
    if (int64_t(picture.width) * picture.height > MAX_PICTURE_PIXELS ||
        picture.byteSize() != size_t(picture.width) * size_t(picture.height) * 4)
        return "The picture's width and height do not match its pixels.";
    return nullptr;
}

size_t countTransparent(const Picture& picture)
{
    const unsigned char* p = picture.rgba();
    size_t count = 0;
    for (size_t i = 3; i < picture.byteSize(); i += 4)
        count += p[i] != 255;
    return count;
}

// ---------------------------------------------------------------------------
// The colour table
// ---------------------------------------------------------------------------

inline uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A pixel's red, green and blue as a word in memory order (red in the low byte), and as the
// colour table sorts them: red, then green, then blue.
const uint32_t RGB_BITS = 0x00FFFFFF;
inline uint32_t sortKeyOf(uint32_t rgb)
{
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// Up to 256 distinct colours, each given the next index as the pixels bring it (one pass
// finds them and writes the indices), then sorted, so that a file depends on the picture's
// colours alone; renumbering() turns the first indices into the sorted ones.
//
// The colours are kept in a hash table of slot words (ColourSlots), which the wide kernels look
// up many pixels at a time: 128 slots a colour the depth holds (a table nearly empty, so that
// almost every colour is in its home slot), no more than a slot a pixel for a small picture.
// Where the processor has VBMI, the colours of the 8-bit depth are also kept in a CuckooTable,
// which byte permutes look up with no load a pixel (a megapixel of 256 colours of noise: about
// 0.5 ms by gathers, 0.2 ms by permutes).
class ColourTable
{
public:
    ColourTable(size_t limit, size_t pixels, const EncodeKernels& kernels)
        : limit(limit), kernels(kernels)
    {
        unsigned bits = 8;
        while (bits < 15 && (size_t(1) << bits) < limit * 128 && (size_t(1) << bits) < pixels)
            ++bits;
        // Black's home is slot 0; colour 1's is in the upper half.
        words.assign(size_t(1) << bits, 0u);
        words[0] = words[1] = 1;
        used.assign(words.size(), 0);
        slots = {words.data(), used.data(), bits};
        cuckooed = limit > 16 && kernels.vbmi;
    }

    size_t size() const { return count; }
    // Red << 16 | green << 8 | blue, once sorted.
    uint32_t colour(size_t i) const { return sorted[i]; }

    // The indices of `n` pixels, one a byte; false when they bring more colours than the
    // limit. Runs of pixels whose colours are known go through the wide kernel; the others,
    // four at a time, take the index of the colour before them when they are that colour,
    // else each is looked up (which costs less than a test that pixels in short runs could
    // not predict).
    bool index(const unsigned char* src, size_t n, unsigned char* dst)
    {
        size_t x = 0;
        while (x < n)
        {
            // Up to four colours are compared with each pixel; five to 16 looked up by
            // permutes where the processor has AVX-512, else by gathers, as more are.
            if (limit <= 16 && count <= 4)
                x += indexFewColours(src + x * 4, n - x, found, count, lastColour, lastFound,
                                     wordAnd, kernels, dst + x);
            else if (permuted)
                x += indexByPermute(src + x * 4, n - x, permutes, lastColour, lastFound, wordAnd,
                                    kernels, dst + x);
            else if (cuckooed)
                x += indexByCuckoo(src + x * 4, n - x, cuckoo, lastColour, lastFound, wordAnd,
                                   kernels, dst + x);
            else
                x += indexKnownColours(src + x * 4, n - x, slots, lastColour, lastFound, wordAnd,
                                       kernels, dst + x);
            // At least the block the kernel stopped at, looked up here and added to; all of
            // them where there is no kernel.
            const size_t end = kernels.avx2 ? std::min(n, x + 16) : n;
            uint32_t last = lastColour;
            unsigned char lastIndex = lastFound;
            uint32_t all = wordAnd;
            while (x < end)
            {
                if (x + 4 <= end)
                {
                    const uint64_t a = load64(src + x * 4), b = load64(src + x * 4 + 8);
                    const uint64_t rgbBits = uint64_t(RGB_BITS) << 32 | RGB_BITS;
                    const uint64_t twice = uint64_t(last) << 32 | last;
                    if ((((a & rgbBits) ^ twice) | ((b & rgbBits) ^ twice)) == 0)
                    {
                        const uint64_t both = a & b;
                        all &= uint32_t(both) & uint32_t(both >> 32);
                        const uint32_t four = lastIndex * 0x01010101u;
                        std::memcpy(dst + x, &four, 4);
                        x += 4;
                        continue;
                    }
                }
                for (const size_t stop = std::min(end, x + 4); x < stop; ++x)
                {
                    const uint32_t word = load32(src + x * 4);
                    all &= word;
                    const uint32_t rgb = word & RGB_BITS;
                    // The home slot needs no test of use (see ColourSlots).
                    size_t slot = slots.home(rgb);
                    if (((words[slot] ^ rgb) & RGB_BITS) != 0)
                        for (;;)
                        {
                            if (!used[slot])
                            {
                                if (!add(slot, rgb))
                                    return false;
                                break;
                            }
                            if (((words[slot] ^ rgb) & RGB_BITS) == 0)
                                break;
                            slot = slots.next(slot);
                        }
                    last = rgb;
                    lastIndex = (unsigned char)(words[slot] >> 24);
                    dst[x] = lastIndex;
                }
            }
            lastColour = last;
            lastFound = lastIndex;
            wordAnd = all;
        }
        return true;
    }

    // The AND of the alpha bytes of every pixel indexed.
    unsigned alpha() const { return wordAnd >> 24; }

    // Sorts the colours; false when their order is the order they were found in, so that the
    // indices need no renumbering.
    bool sort()
    {
        uint32_t keyed[256];
        for (size_t i = 0; i < count; ++i)
            keyed[i] = sortKeyOf(found[i]) << 8 | uint32_t(i);
        std::sort(keyed, keyed + count);
        bool moved = false;
        for (size_t i = 0; i < 256; ++i)
            renumber[i] = (unsigned char)i;
        for (size_t i = 0; i < count; ++i)
        {
            sorted[i] = keyed[i] >> 8;
            renumber[keyed[i] & 255] = (unsigned char)i;
            moved = moved || (keyed[i] & 255) != i;
        }
        return moved;
    }

    // The sorted index of each first index (256 entries).
    const unsigned char* renumbering() const { return renumber; }

private:
    bool add(size_t slot, uint32_t rgb)
    {
        if (count == limit)
            return false;
        words[slot] = rgb | uint32_t(count) << 24;
        used[slot] = 1;
        found[count++] = rgb;
        permuted = limit <= 16 && count > 4 && kernels.avx512 && permutes.build(found, count);
        if (limit > 16 && kernels.vbmi)
            cuckooed = cuckoo.add(rgb, (unsigned char)(count - 1)) && cuckooed;
        return true;
    }

    const size_t limit;
    const EncodeKernels kernels;
    std::vector<uint32_t> words;
    std::vector<unsigned char> used;
    ColourSlots slots;
    PermuteTable permutes;
    bool permuted = false;
    CuckooTable cuckoo;
    bool cuckooed = false; // true until a colour cannot be placed, where it is used
    uint32_t found[256] = {};
    uint32_t sorted[256] = {};
    unsigned char renumber[256] = {};
    size_t count = 0;
    uint32_t lastColour = NO_COLOUR;
    unsigned char lastFound = 0;
    uint32_t wordAnd = ~0u;
};

inline uint32_t rgbOf(const unsigned char* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The number of distinct colours, for the message of a refusal; 0 when the memory for
// counting cannot be had. A small picture is counted in a hash set of twice its pixels, a
// large one in a bit set of every 24-bit colour (2 MiB).
uint64_t countColours(const Picture& picture)
{
    const size_t pixels = picture.byteSize() / 4;
    const unsigned char* p = picture.rgba();
    uint64_t count = 0;
    if (pixels < ALL_COLOURS / 64)
    {
        unsigned bits = 6;
        while ((size_t(1) << bits) < pixels * 2)
            ++bits;
        const size_t slots = size_t(1) << bits;
        std::vector<uint32_t> set(slots, NO_COLOUR);
        for (size_t i = 0; i < pixels; ++i)
        {
            const uint32_t rgb = rgbOf(p + i * 4);
            size_t slot = (rgb * 2654435761u) >> (32 - bits);
            while (set[slot] != NO_COLOUR && set[slot] != rgb)
                slot = (slot + 1) & (slots - 1);
            count += set[slot] == NO_COLOUR;
            set[slot] = rgb;
        }
        return count;
    }
    uint64_t* seen = static_cast<uint64_t*>(std::calloc(ALL_COLOURS / 64, sizeof(uint64_t)));
    if (!seen)
        return 0;
    for (size_t i = 0; i < pixels; ++i)
    {
        const uint32_t rgb = rgbOf(p + i * 4);
        const uint64_t bit = uint64_t(1) << (rgb & 63);
        count += (seen[rgb >> 6] & bit) == 0;
        seen[rgb >> 6] |= bit;
    }
    std::free(seen);
    return count;
}

std::string transparentRefusal(size_t transparent)
{
    return "The picture has " + grouped(transparent) + (transparent == 1 ? " pixel" : " pixels") +
           " with alpha below 255; a palette holds only opaque colours.";
}

// Why the picture's colours do not fit a table of `limit`, once more than that were found;
// alpha below 255 is named first, as it would be in any case.
std::string paletteRefusal(const Picture& picture, const Kind& kind)
{
    const size_t transparent = countTransparent(picture);
    if (transparent > 0)
        return transparentRefusal(transparent);
    const size_t limit = maxColours(kind);
    const uint64_t all = countColours(picture);
    const std::string count = all > 0 ? grouped(all) : "more than " + std::to_string(limit);
    return "The picture has " + count + " colours; " + (kind.bitCount == 8 ? "an " : "a ") +
           std::to_string(kind.bitCount) + "-bit palette holds " + std::to_string(limit) + ".";
}

// ---------------------------------------------------------------------------
// Headers
// ---------------------------------------------------------------------------

size_t headersSize(const Kind& kind, size_t colours)
{
    const size_t maskBlock = kind.infoSize == INFO_HEADER_SIZE ? kind.maskWords * 4 : 0;
    return FILE_HEADER_SIZE + kind.infoSize + maskBlock + colours * 4;
}

// Both headers, the masks and the colour table; bfSize and biSizeImage are
// filled in once the pixels are known (RLE).
void writeHeaders(unsigned char* out, const Kind& kind, const Picture& picture, bool topDown,
                  const ColourTable& table)
{
    const size_t offBits = headersSize(kind, table.size());
    std::memset(out, 0, offBits);
    out[0] = 'B';
    out[1] = 'M';
    putU32(out + 10, uint32_t(offBits));
    unsigned char* info = out + FILE_HEADER_SIZE;
    putU32(info, kind.infoSize);
    putU32(info + 4, uint32_t(picture.width));
    putU32(info + 8, uint32_t(topDown ? -picture.height : picture.height));
    putU16(info + 12, 1);
    putU16(info + 14, uint16_t(kind.bitCount));
    putU32(info + 16, kind.compression);
    putU32(info + 24, PELS_PER_METER);
    putU32(info + 28, PELS_PER_METER);
    putU32(info + 32, uint32_t(table.size()));
    for (size_t i = 0; i < kind.maskWords; ++i)
        putU32(info + 40 + 4 * i, kind.masks[i]);
    if (kind.infoSize == V5_HEADER_SIZE)
    {
        putU32(info + 56, LCS_SRGB);
        putU32(info + 108, LCS_GM_IMAGES);
    }
    unsigned char* entries = out + offBits - table.size() * 4;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const uint32_t rgb = table.colour(i);
        entries[i * 4] = (unsigned char)(rgb);
        entries[i * 4 + 1] = (unsigned char)(rgb >> 8);
        entries[i * 4 + 2] = (unsigned char)(rgb >> 16);
    }
}

void setSizes(unsigned char* out, size_t fileSize)
{
    putU32(out + 2, uint32_t(fileSize));
    putU32(out + 34, uint32_t(fileSize - readU32(out + 10)));
}

// ---------------------------------------------------------------------------
// Rows of each kind
// ---------------------------------------------------------------------------

// One true-colour row from the picture's RGBA row, its padding not included.
void encodeTrueColourRow(BmpFormat format, const unsigned char* src, size_t width,
                         const EncodeKernels& kernels, unsigned char* dst)
{
    switch (format)
    {
    case BmpFormat::Rgba32:
        rgbaToBgra(src, dst, width, kernels);
        return;
    case BmpFormat::Rgb565:
        rgbaToRgb16(src, dst, width, true, kernels);
        return;
    case BmpFormat::Rgb555:
        rgbaToRgb16(src, dst, width, false, kernels);
        return;
    default:
        rgbaToBgr(src, dst, width, kernels);
        return;
    }
}

// What a whole byte of first indices at `bitCount` bits becomes with every index renumbered.
void byteRenumbering(int bitCount, const unsigned char* renumber, unsigned char* table)
{
    const unsigned mask = (1u << bitCount) - 1;
    for (unsigned b = 0; b < 256; ++b)
    {
        unsigned out = 0;
        for (int at = 0; at < 8; at += bitCount)
            out |= unsigned(renumber[(b >> at) & mask]) << at;
        table[b] = (unsigned char)out;
    }
}

// A row of first indices moved from src down to dst (dst <= src, or in place), renumbered
// through `table` (byteRenumbering's), and padded with zeros to `stride`; the bits of a last
// byte past the row stay zero.
void renumberRow(int bitCount, const unsigned char* src, size_t width, size_t stride,
                 const unsigned char* table, const EncodeKernels& kernels, unsigned char* dst)
{
    const size_t bits = width * size_t(bitCount);
    const size_t whole = bits / 8;
    remapBytes(src, whole, table, kernels, dst);
    size_t used = whole;
    if (bits % 8 != 0)
        dst[used++] = (unsigned char)(table[src[whole]] & (0xFF00u >> (bits % 8)));
    std::memset(dst + used, 0, stride - used);
}

// ---------------------------------------------------------------------------
// RLE8 and RLE4
// ---------------------------------------------------------------------------

// One row of colour indices (one a byte for both depths) to code, with RLE4's pairing
// (`four`) fixed when compiled: passed by value in two registers, so that the coder's stores,
// which may alias anything, never make it read the row's fields again.
struct RleRow
{
    const unsigned char* p; // with ROW_SLACK bytes readable past its end
    size_t w;
};

// Absolute stretches of at most this many RLE8 pixels are written in fixed-size copies, for
// which a row's indices and its coding have ROW_SLACK bytes more than they use.
const size_t SHORT_STRETCH = 16;
const size_t ROW_SLACK = SHORT_STRETCH + 4;

// The first bit set at or after `from`, in bits that have one set at or after every place
// asked about.
inline size_t nextSet(const uint64_t* bits, size_t from)
{
    size_t k = from / 64;
    uint64_t word = bits[k] & (~uint64_t(0) << (from % 64));
    while (word == 0)
        word = bits[++k];
    return k * 64 + size_t(__builtin_ctzll(word));
}

// Where a row's runs break, as the coder asks: bit x of `differ` says whether pixel x differs
// from the one a run would repeat (one before it for RLE8, two for RLE4: see rowDifferences);
// bit x of `pays` whether a run that pays begins at x (three alike for RLE8, six taking turns
// for RLE4), with a bit set at the row's end. Each holds width / 64 + 2 words.
template <bool four>
void findRuns(const unsigned char* p, size_t w, uint64_t* differ, uint64_t* pays)
{
    rowDifferences(p, w, four ? 2 : 1, differ);
    const size_t words = w / 64 + 2;
    for (size_t k = 0; k < words; ++k)
    {
        const uint64_t same = ~differ[k], after = k + 1 < words ? ~differ[k + 1] : 0;
        // Bit x: pixel x + j repeats as a run from x would have it.
        const auto repeats = [same, after](unsigned j) { return same >> j | after << (64 - j); };
        uint64_t all = ~uint64_t(0);
        for (unsigned j = four ? 2 : 1; j < (four ? RLE4_MIN_RUN : RLE8_MIN_RUN); ++j)
            all &= repeats(j);
        pays[k] = all;
    }
    pays[w / 64] |= uint64_t(1) << (w % 64);
}

// Pixels from i on that a single run codes: one index for RLE8, two taking turns for RLE4.
template <bool four> inline size_t runAt(const RleRow row, const uint64_t* differ, size_t i)
{
    const size_t end = std::min(row.w, i + MAX_RUN);
    const size_t from = i + (four ? 2 : 1);
    if (from > end)
        return end - i;
    return std::min(nextSet(differ, from), end) - i;
}

// A run of n pixels from i at `out`; returns the end of what it wrote.
template <bool four>
inline unsigned char* putRun(const RleRow row, size_t i, size_t n, unsigned char* out)
{
    out[0] = (unsigned char)n;
    out[1] = four ? (unsigned char)(row.p[i] << 4 | (n > 1 ? row.p[i + 1] : row.p[i])) : row.p[i];
    return out + 2;
}

// Absolute bytes for pixels [from, to), in pieces of at most MAX_RUN; pieces of 1 or 2
// pixels, which absolute mode cannot hold, as runs. Returns the end of what it wrote.
template <bool four>
inline unsigned char* putLiteral(const RleRow row, size_t from, size_t to, unsigned char* out)
{
    const unsigned char* const p = row.p;
    const size_t shortest = to - from;
    if (!four && shortest <= SHORT_STRETCH)
    {
        // Without a branch the stretch's length could not predict: the absolute form is
        // written, then its first word becomes the runs of 1 that 1 or 2 pixels take. Reads
        // and writes SHORT_STRETCH bytes and a few past the stretch (see RleRow).
        std::memcpy(out + 2, p + from, SHORT_STRETCH);
        out[2 + shortest] = 0; // the padding of an odd stretch
        // Chosen between by masks: compilers turn a conditional here into a branch, which
        // stretches of random lengths would mispredict.
        const uint32_t first = p[from], second = p[from + 1];
        const uint32_t asRuns = 1 | first << 8 | 1 << 16 | second << 24;
        const uint32_t asAbsolute = uint32_t(shortest) << 8 | first << 16 | second << 24;
        const uint32_t runs = 0u - uint32_t(shortest < 3);
        const uint32_t head = (asRuns & runs) | (asAbsolute & ~runs);
        std::memcpy(out, &head, 4);
        const size_t runsSize = 2 * shortest, absoluteSize = (shortest + 3) & ~size_t(1);
        return out + (absoluteSize ^ ((runsSize ^ absoluteSize) & size_t(int32_t(runs))));
    }
    while (from < to)
    {
        const size_t left = to - from;
        size_t n = left > MAX_RUN ? (four ? RLE4_PIECE : RLE8_PIECE) : left;
        // Pillow reads an odd absolute RLE4 stretch a byte short and loses its place in the
        // stream: RLE4 stretches are kept even, an odd last pixel coded as a run.
        if (four && n % 2 == 1 && n >= 3)
            --n;
        if (n < 3)
        {
            if (four)
            {
                out = putRun<four>(row, from, n, out);
            }
            else
            {
                for (size_t k = 0; k < n; ++k)
                    out = putRun<four>(row, from + k, 1, out);
            }
            from += n;
            continue;
        }
        *out++ = 0;
        *out++ = (unsigned char)n;
        size_t bytes = n;
        if (four)
        {
            bytes = (n + 1) / 2;
            packNibbles(p + from, n, out);
        }
        else
        {
            std::memcpy(out, p + from, n);
        }
        out += bytes;
        if (bytes & 1)
            *out++ = 0;
        from += n;
    }
    return out;
}

// Runs where they pay, absolute stretches between them; returns the bytes written, no end of
// line. Never more than 2 bytes a pixel: every piece of a stretch costs that at most.
template <bool four>
size_t codeMixed(const RleRow row, const uint64_t* differ, const uint64_t* pays,
                 unsigned char* const out)
{
    unsigned char* o = out;
    size_t literal = 0; // where the pixels not yet written begin
    // From run to run that pays: an RLE8 run is maximal, but an alternating RLE4 one may hide
    // a longer run starting one pixel on, which `pays` finds as well.
    for (size_t i = nextSet(pays, 0); i < row.w; i = nextSet(pays, i))
    {
        const size_t run = runAt<four>(row, differ, i);
        // An odd absolute RLE4 stretch takes the run's first pixel: see putLiteral.
        const size_t taken = four && (i - literal) % 2 == 1 && i - literal >= 3 ? 1 : 0;
        o = putLiteral<four>(row, literal, i + taken, o);
        o = putRun<four>(row, i + taken, run - taken, o);
        i += run;
        literal = i;
    }
    return size_t(putLiteral<four>(row, literal, row.w, o) - out);
}

// Where RLE8 runs that pay begin and end, from `differ` (rowDifferences at distance 1): a run
// begins at x when pixel x differs from the one before and the next two repeat it, and one
// ends at x (x the row's end, or a pixel that differs) when the two pixels before x repeat the
// one before them. Runs are maximal, so the k-th start and the k-th end belong together.
// `begins` and `ends` hold width / 64 + 1 words; `starts` and `stops` width / 3 + 33 entries.
// Returns the runs found.
size_t findRle8Runs(const uint64_t* differ, size_t w, const EncodeKernels& kernels,
                    uint64_t* begins, uint64_t* ends, uint32_t* starts, uint32_t* stops)
{
    uint64_t before = 0; // the last word's `same`
    for (size_t k = 0; k <= w / 64; ++k)
    {
        const uint64_t same = ~differ[k], after = ~differ[k + 1];
        begins[k] = differ[k] & (same >> 1 | after << 63) & (same >> 2 | after << 62);
        ends[k] = differ[k] & (same << 1 | before >> 63) & (same << 2 | before >> 62);
        before = same;
    }
    listSetBits(ends, w / 64 + 1, kernels, stops);
    return listSetBits(begins, w / 64 + 1, kernels, starts);
}

// The same bytes as codeMixed<false>, from the runs findRle8Runs found: with every run's ends
// known beforehand, no step waits on the search of the one before. A run of more than MAX_RUN
// pixels is cut as codeMixed cuts it, its last 1 or 2 pixels left to the next stretch.
size_t codeRle8(const RleRow row, const uint32_t* starts, const uint32_t* ends, size_t runs,
                unsigned char* const out)
{
    unsigned char* o = out;
    size_t literal = 0;
    for (size_t r = 0; r < runs; ++r)
    {
        const size_t start = starts[r], end = ends[r];
        o = putLiteral<false>(row, literal, start, o);
        if (end - start <= MAX_RUN)
        {
            o[0] = (unsigned char)(end - start);
            o[1] = row.p[start];
            o += 2;
            literal = end;
            continue;
        }
        size_t i = start;
        for (; end - i >= RLE8_MIN_RUN; i += std::min(end - i, MAX_RUN))
            o = putRun<false>(row, i, std::min(end - i, MAX_RUN), o);
        literal = i;
    }
    return size_t(putLiteral<false>(row, literal, row.w, o) - out);
}

// The whole row absolute.
template <bool four> size_t codeLiteral(const RleRow row, unsigned char* out)
{
    return size_t(putLiteral<four>(row, 0, row.w, out) - out);
}

// The rows, bottom-up, from the indices of each (`indices`, one a byte, the bottom row first),
// each closed by end of line and the last by end of bitmap; returns the bytes written. Short
// stretches between runs cost more than their bytes: a row that comes out longer than
// all-absolute is coded all-absolute, which keeps the bound. `out` may overlap `indices`
// from row j's end on when each row has at least its uncompressed stride before it.
size_t encodeRle(const unsigned char* indices, size_t width, size_t rows, bool four,
                 const unsigned char* renumber, const EncodeKernels& kernels, unsigned char* out)
{
    // A row's indices renumbered, where its runs break, and its coding (at most 2 bytes a
    // pixel and 16 more).
    std::vector<unsigned char> row(width + ROW_SLACK), code(2 * width + 16 + ROW_SLACK);
    std::vector<uint64_t> differ(width / 64 + 2), pays(four ? width / 64 + 2 : 0);
    std::vector<uint64_t> begins(four ? 0 : width / 64 + 1), ends(begins.size());
    std::vector<uint32_t> starts(four ? 0 : width / 3 + 33), stops(starts.size());
    const auto literal = four ? codeLiteral<true> : codeLiteral<false>;
    std::memcpy(row.data(), indices, width);
    const size_t literalSize = literal({row.data(), width}, code.data());
    size_t at = 0;
    for (size_t j = 0; j < rows; ++j)
    {
        const unsigned char* const p = row.data();
        if (renumber)
            remapBytes(indices + j * width, width, renumber, kernels, row.data());
        else
            std::memcpy(row.data(), indices + j * width, width);
        size_t size = 0;
        if (four)
        {
            findRuns<true>(p, width, differ.data(), pays.data());
            size = codeMixed<true>({p, width}, differ.data(), pays.data(), code.data());
        }
        else
        {
            rowDifferences(p, width, 1, differ.data());
            const size_t runs = findRle8Runs(differ.data(), width, kernels, begins.data(),
                                             ends.data(), starts.data(), stops.data());
            size = codeRle8({p, width}, starts.data(), stops.data(), runs, code.data());
        }
        if (size > literalSize)
            size = literal({p, width}, code.data());
        std::memcpy(out + at, code.data(), size);
        at += size;
        out[at++] = 0;
        out[at++] = j + 1 < rows ? 0 : 1;
    }
    return at;
}

// ---------------------------------------------------------------------------
// encodeBmp
// ---------------------------------------------------------------------------

size_t strideOf(const Kind& kind, int width)
{
    return (size_t(width) * size_t(kind.bitCount) + 31) / 32 * 4;
}

// The rows of a kind without a colour table.
void encodeTrueColour(const Picture& picture, BmpFormat format, const Kind& kind, bool topDown,
                      const EncodeKernels& kernels, unsigned char* pixels)
{
    const size_t w = size_t(picture.width), rows = size_t(picture.height);
    const size_t stride = strideOf(kind, picture.width);
    const size_t rowBytes = w * size_t(kind.bitCount) / 8;
    for (size_t y = 0; y < rows; ++y)
    {
        unsigned char* dst = pixels + (topDown ? y : rows - 1 - y) * stride;
        encodeTrueColourRow(format, picture.rgba() + y * w * 4, w, kernels, dst);
        std::memset(dst + rowBytes, 0, stride - rowBytes);
    }
}

// The first indices of every row in place, as an uncompressed palette file holds them; false
// when the colours do not fit the table.
bool indexRows(const Picture& picture, const Kind& kind, bool topDown, ColourTable& table,
               unsigned char* pixels)
{
    const size_t w = size_t(picture.width), rows = size_t(picture.height);
    const size_t stride = strideOf(kind, picture.width);
    std::vector<unsigned char> indices(kind.bitCount < 8 ? w : 0);
    for (size_t y = 0; y < rows; ++y)
    {
        const unsigned char* src = picture.rgba() + y * w * 4;
        unsigned char* dst = pixels + (topDown ? y : rows - 1 - y) * stride;
        size_t used = w;
        if (kind.bitCount == 8)
        {
            if (!table.index(src, w, dst))
                return false;
        }
        else
        {
            if (!table.index(src, w, indices.data()))
                return false;
            if (kind.bitCount == 4)
                packNibbles(indices.data(), w, dst);
            else
                packBits(indices.data(), w, dst);
            used = (w * size_t(kind.bitCount) + 7) / 8;
        }
        std::memset(dst + used, 0, stride - used);
    }
    return true;
}

std::string encode(const Picture& picture, const BmpEncoding& encoding,
                   std::vector<unsigned char>& out)
{
    if (const char* error = checkPicture(picture))
        return error;
    BmpFormat format = encoding.format;
    if (format < BmpFormat::Auto || format > BmpFormat::Rle4)
        return "Unknown BMP format.";
    if (format == BmpFormat::Auto)
        format = alphaAnd(picture.rgba(), picture.byteSize() / 4) != 255 ? BmpFormat::Rgba32
                                                                         : BmpFormat::Rgb24;
    const Kind kind = kindOf(format);
    const bool rle = isRle(kind);
    if (rle && encoding.topDown)
        return "RLE rows cannot be stored top-down: most readers refuse such files.";

    // The pixels first go behind room for the largest colour table; once the colours are
    // known they move down to their place. RLE codes each row from the indices of the whole
    // picture, kept in the last part of the output, which each row's coding cannot reach
    // before its indices are read: every row has room for its largest coding or its
    // indices, whichever is more.
    // No file of a picture of MAX_PICTURE_PIXELS comes near 4 GiB: a row is at most 4 bytes
    // a pixel and the RLE bound a few bytes a row more.
    const size_t limit = maxColours(kind);
    const size_t w = size_t(picture.width), rows = size_t(picture.height);
    const size_t stride = strideOf(kind, picture.width);
    const size_t rleRoom = std::max(stride + rleRowBound(picture.width), w);
    const size_t firstOffBits = headersSize(kind, limit);
    const size_t room = firstOffBits + rows * (rle ? rleRoom : stride);
    if (room > UINT32_MAX)
        return "Image is too large.";
    try
    {
        out.resize(room); // no bytes written where the vector already reaches
    }
    catch (const std::bad_alloc&)
    {
        out.clear();
        out.shrink_to_fit();
        return "Failed to allocate memory.";
    }
    const EncodeKernels kernels = EncodeKernels::choose();
    ColourTable table(limit, rows * w, kernels);
    if (limit == 0)
    {
        writeHeaders(out.data(), kind, picture, encoding.topDown, table);
        encodeTrueColour(picture, format, kind, encoding.topDown, kernels,
                         out.data() + firstOffBits);
        setSizes(out.data(), out.size());
        return std::string();
    }

    unsigned char* const first = out.data() + firstOffBits;
    unsigned char* const indices = out.data() + room - rows * w;
    bool fits = true;
    if (rle)
    {
        for (size_t j = 0; j < rows && fits; ++j)
            fits = table.index(picture.rgba() + (rows - 1 - j) * w * 4, w, indices + j * w);
    }
    else
    {
        fits = indexRows(picture, kind, encoding.topDown, table, first);
    }
    if (!fits)
        return paletteRefusal(picture, kind);
    if (table.alpha() != 255)
        return transparentRefusal(countTransparent(picture));

    const bool renumbered = table.sort();
    const size_t offBits = headersSize(kind, table.size());
    writeHeaders(out.data(), kind, picture, encoding.topDown, table);
    unsigned char* const pixels = out.data() + offBits;
    if (rle)
    {
        const size_t used = encodeRle(indices, w, rows, kind.compression == BI_RLE4,
                                      renumbered ? table.renumbering() : nullptr, kernels, pixels);
        out.resize(offBits + used);
    }
    else
    {
        if (renumbered)
        {
            unsigned char byteTable[256];
            byteRenumbering(kind.bitCount, table.renumbering(), byteTable);
            for (size_t y = 0; y < rows; ++y)
                renumberRow(kind.bitCount, first + y * stride, w, stride, byteTable, kernels,
                            pixels + y * stride);
        }
        else if (pixels != first)
        {
            std::memmove(pixels, first, rows * stride);
        }
        out.resize(offBits + rows * stride);
    }
    setSizes(out.data(), out.size());
    return std::string();
}

bool finish(const std::string& problem, std::string* error)
{
    if (error)
        *error = problem.empty() ? "No error." : problem;
    return problem.empty();
}

} // namespace

bool encodeBmp(const Picture& picture, const BmpEncoding& encoding, std::vector<unsigned char>& out,
               std::string* error)
{
    std::string problem;
    try
    {
        problem = encode(picture, encoding, out);
    }
    catch (const std::bad_alloc&) // a message string
    {
        problem = "Failed to allocate memory.";
    }
    if (!problem.empty())
        out.clear();
    return finish(problem, error);
}

// ---------------------------------------------------------------------------
// saveBmp
// ---------------------------------------------------------------------------

bool saveBmp(const char* fileName, const Picture& picture, const BmpEncoding& encoding,
             std::string* error)
{
    if (!fileName)
        return finish("File name is not defined (NULL pointer).", error);
    std::vector<unsigned char> bytes;
    if (!encodeBmp(picture, encoding, bytes, error))
        return false;
    OutputFile file;
    const char* failed = nullptr;
    if (!file.open(fileName))
        failed = "Cannot create ";
    else if (!file.write(bytes.data(), bytes.size()) || !file.commit())
        failed = "Cannot write ";
    if (!failed)
        return finish(std::string(), error);
    const int code = errno;
    try
    {
        if (file.noTemporaryBeside())
            return finish(noTemporaryMessage(fileName, file.folder(), code), error);
        return finish(failed + std::string(fileName) + ": " + std::strerror(code) + ".", error);
    }
    catch (const std::bad_alloc&) // the message
    {
        return false;
    }
}

} // namespace Image
