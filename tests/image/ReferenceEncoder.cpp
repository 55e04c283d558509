// encodeBmp as it was before its rows were written by wide kernels and its colour table built
// in one pass: plain loops over every pixel, kept as the reference whose bytes the encoder
// must still give, refusals and their messages included.
#include "ReferenceEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

using Image::BmpEncoding;
using Image::BmpFormat;
using Image::MAX_PICTURE_PIXELS;
using Image::Picture;
using Image::rleRowBound;

const size_t FILE_HEADER_SIZE = 14;
const uint32_t INFO_HEADER_SIZE = 40;
const uint32_t PELS_PER_METER = 2835;
const uint32_t BI_RGB = 0;
const uint32_t BI_RLE8 = 1;
const uint32_t BI_RLE4 = 2;
const uint32_t BI_BITFIELDS = 3;

void putU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

void putU16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

uint32_t readU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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

// Up to 256 distinct colours (red, green, blue words) and the index of each,
// in a small open-addressed hash table.
class ColourTable
{
public:
    ColourTable() { std::fill(keys, keys + SLOTS, EMPTY); }

    size_t size() const { return count; }
    uint32_t colour(size_t i) const { return colours[i]; }

    // Adds `rgb` when new; false when that would make more than `limit`.
    bool add(uint32_t rgb, size_t limit)
    {
        size_t slot = find(rgb);
        if (keys[slot] == rgb)
            return true;
        if (count == limit)
            return false;
        keys[slot] = rgb;
        indices[slot] = (unsigned char)count;
        colours[count++] = rgb;
        return true;
    }

    // Sorted, so that a file depends on the picture's colours alone.
    void sort()
    {
        std::sort(colours, colours + count);
        std::fill(keys, keys + SLOTS, EMPTY);
        for (size_t i = 0; i < count; ++i)
        {
            const size_t slot = find(colours[i]);
            keys[slot] = colours[i];
            indices[slot] = (unsigned char)i;
        }
    }

    // The index of a colour that was added.
    unsigned char indexOf(uint32_t rgb) const { return indices[find(rgb)]; }

private:
    static constexpr size_t SLOTS = 1024; // a quarter full at most: short probes
    static constexpr uint32_t EMPTY = NO_COLOUR;

    size_t find(uint32_t rgb) const
    {
        size_t slot = (rgb * 2654435761u) >> 22;
        while (keys[slot] != EMPTY && keys[slot] != rgb)
            slot = (slot + 1) & (SLOTS - 1);
        return slot;
    }

    uint32_t keys[SLOTS];
    unsigned char indices[SLOTS] = {};
    uint32_t colours[256] = {};
    size_t count = 0;
};

inline uint32_t rgbOf(const unsigned char* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The number of distinct colours, for the message of a refusal; 0 when the
// bit set cannot be had.
uint64_t countColours(const Picture& picture)
{
    uint64_t* seen = static_cast<uint64_t*>(std::calloc(ALL_COLOURS / 64, sizeof(uint64_t)));
    if (!seen)
        return 0;
    uint64_t count = 0;
    const unsigned char* p = picture.rgba();
    for (size_t i = 0; i < picture.byteSize(); i += 4)
    {
        const uint32_t rgb = rgbOf(p + i);
        const uint64_t bit = uint64_t(1) << (rgb & 63);
        count += (seen[rgb >> 6] & bit) == 0;
        seen[rgb >> 6] |= bit;
    }
    std::free(seen);
    return count;
}

// Fills `table` with the picture's colours, or says why they do not fit.
std::string buildTable(const Picture& picture, const Kind& kind, ColourTable& table)
{
    const size_t transparent = countTransparent(picture);
    if (transparent > 0)
        return "The picture has " + grouped(transparent) +
               (transparent == 1 ? " pixel" : " pixels") +
               " with alpha below 255; a palette holds only opaque colours.";
    const size_t limit = maxColours(kind);
    const unsigned char* p = picture.rgba();
    uint32_t last = NO_COLOUR;
    for (size_t i = 0; i < picture.byteSize(); i += 4)
    {
        const uint32_t rgb = rgbOf(p + i);
        if (rgb == last)
            continue;
        last = rgb;
        if (!table.add(rgb, limit))
        {
            const uint64_t all = countColours(picture);
            const std::string count = all > 0 ? grouped(all) : "more than " + std::to_string(limit);
            return "The picture has " + count + " colours; " + (kind.bitCount == 8 ? "an " : "a ") +
                   std::to_string(kind.bitCount) + "-bit palette holds " + std::to_string(limit) +
                   ".";
        }
    }
    table.sort();
    return std::string();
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

// Nearest n-bit level of an 8-bit value: round(v * top / 255), never a tie.
struct Levels
{
    unsigned char five[256];
    unsigned char six[256];
    Levels()
    {
        for (unsigned v = 0; v < 256; ++v)
        {
            five[v] = (unsigned char)((v * 31 * 2 + 255) / 510);
            six[v] = (unsigned char)((v * 63 * 2 + 255) / 510);
        }
    }
};

// One uncompressed row from the picture's RGBA row; padding is left as it is
// (zero).
void encodeRow(BmpFormat format, const unsigned char* src, size_t width, const ColourTable& table,
               const Levels& levels, unsigned char* dst)
{
    switch (format)
    {
    case BmpFormat::Rgba32:
        for (size_t x = 0; x < width; ++x)
        {
            dst[x * 4] = src[x * 4 + 2];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4];
            dst[x * 4 + 3] = src[x * 4 + 3];
        }
        return;
    case BmpFormat::Rgb565:
    case BmpFormat::Rgb555:
        for (size_t x = 0; x < width; ++x, src += 4)
        {
            const unsigned r = levels.five[src[0]], b = levels.five[src[2]];
            const unsigned v = format == BmpFormat::Rgb565
                                   ? r << 11 | unsigned(levels.six[src[1]]) << 5 | b
                                   : r << 10 | unsigned(levels.five[src[1]]) << 5 | b;
            putU16(dst + x * 2, uint16_t(v));
        }
        return;
    case BmpFormat::Palette8:
    case BmpFormat::Rle8:
        for (size_t x = 0; x < width; ++x)
            dst[x] = table.indexOf(rgbOf(src + x * 4));
        return;
    case BmpFormat::Palette4:
    case BmpFormat::Rle4:
        for (size_t x = 0; x < width; ++x)
        {
            const unsigned index = table.indexOf(rgbOf(src + x * 4));
            dst[x / 2] = (unsigned char)((x & 1) ? dst[x / 2] | index : index << 4);
        }
        return;
    case BmpFormat::Palette1:
        for (size_t x = 0; x < width; ++x)
        {
            const unsigned bit = table.indexOf(rgbOf(src + x * 4)) << (7 - (x & 7));
            dst[x / 8] = (unsigned char)((x & 7) ? dst[x / 8] | bit : bit);
        }
        return;
    case BmpFormat::Auto:
    case BmpFormat::Rgb24:
        break;
    }
    for (size_t x = 0; x < width; ++x, src += 4)
    {
        dst[x * 3] = src[2];
        dst[x * 3 + 1] = src[1];
        dst[x * 3 + 2] = src[0];
    }
}

// ---------------------------------------------------------------------------
// RLE8 and RLE4
// ---------------------------------------------------------------------------

// Codes one row of colour indices (one a byte for both depths) into `out`
// and returns the bytes written, no end of line.
class RleRow
{
public:
    RleRow(const unsigned char* indices, size_t width, bool four, unsigned char* out)
        : p(indices), w(width), four(four), out(out)
    {
    }

    // Runs where they pay, absolute stretches between them. Never more than
    // 2 bytes a pixel: every piece of a stretch costs that at most.
    size_t mixed()
    {
        size_t literal = 0; // where the pixels not yet written begin
        size_t i = 0;
        while (i < w)
        {
            const size_t run = runAt(i);
            if (run < (four ? RLE4_MIN_RUN : RLE8_MIN_RUN))
            {
                // An RLE8 run is maximal; an alternating RLE4 one may hide a
                // longer run starting one pixel on.
                i += four ? 1 : run;
                continue;
            }
            // An odd absolute RLE4 stretch takes the run's first pixel: see
            // putLiteral.
            const size_t taken = four && (i - literal) % 2 == 1 && i - literal >= 3 ? 1 : 0;
            putLiteral(literal, i + taken);
            putRun(i + taken, run - taken);
            i += run;
            literal = i;
        }
        putLiteral(literal, w);
        return at;
    }

    // The whole row absolute.
    size_t literal()
    {
        putLiteral(0, w);
        return at;
    }

private:
    // Pixels from i on that a single run codes: one index for RLE8, two
    // taking turns for RLE4.
    size_t runAt(size_t i) const
    {
        const size_t end = std::min(w, i + MAX_RUN);
        size_t k = i + 1;
        if (!four)
        {
            while (k < end && p[k] == p[i])
                ++k;
            return k - i;
        }
        while (k < end && p[k] == p[(k - i) & 1 ? i + 1 : i])
            ++k;
        return k - i;
    }

    void putRun(size_t i, size_t n)
    {
        out[at++] = (unsigned char)n;
        out[at++] = four ? (unsigned char)(p[i] << 4 | (n > 1 ? p[i + 1] : p[i])) : p[i];
    }

    // Absolute bytes for pixels [from, to), in pieces of at most MAX_RUN;
    // pieces of 1 or 2 pixels, which absolute mode cannot hold, as runs.
    void putLiteral(size_t from, size_t to)
    {
        while (from < to)
        {
            const size_t left = to - from;
            size_t n = left > MAX_RUN ? (four ? RLE4_PIECE : RLE8_PIECE) : left;
            // Pillow reads an odd absolute RLE4 stretch a byte short and loses
            // its place in the stream: RLE4 stretches are kept even, an odd
            // last pixel coded as a run.
            if (four && n % 2 == 1 && n >= 3)
                --n;
            if (n < 3)
            {
                if (four)
                {
                    putRun(from, n);
                }
                else
                {
                    for (size_t k = 0; k < n; ++k)
                        putRun(from + k, 1);
                }
                from += n;
                continue;
            }
            out[at++] = 0;
            out[at++] = (unsigned char)n;
            size_t bytes = n;
            if (four)
            {
                bytes = (n + 1) / 2;
                for (size_t k = 0; k < bytes; ++k)
                {
                    const size_t x = from + 2 * k;
                    out[at + k] = (unsigned char)(p[x] << 4 | (x + 1 < from + n ? p[x + 1] : 0));
                }
            }
            else
            {
                std::memcpy(out + at, p + from, n);
            }
            at += bytes;
            if (bytes & 1)
                out[at++] = 0;
            from += n;
        }
    }

    const unsigned char* const p;
    const size_t w;
    const bool four;
    unsigned char* const out;
    size_t at = 0;
};

// The rows, bottom-up, each closed by end of line and the last by end of
// bitmap; returns the bytes written. `out` has room for the bound, `scratch`
// for two codings of 2 bytes a pixel and 16 more, `indices` for one a pixel.
size_t encodeRle(const Picture& picture, bool four, const ColourTable& table, unsigned char* out,
                 unsigned char* scratch, unsigned char* indices)
{
    const size_t w = size_t(picture.width);
    const Levels levels;
    size_t at = 0;
    for (int y = picture.height - 1; y >= 0; --y)
    {
        // One index a byte for RLE4 too: the coder pairs them.
        encodeRow(BmpFormat::Rle8, picture.rgba() + size_t(y) * w * 4, w, table, levels, indices);
        // Short stretches between runs cost more than their bytes: a row that
        // comes out longer than all-absolute is coded all-absolute, which keeps
        // the bound.
        unsigned char* const literal = scratch + 2 * w + 16;
        const size_t mixedSize = RleRow(indices, w, four, scratch).mixed();
        const size_t literalSize = RleRow(indices, w, four, literal).literal();
        const bool mixed = mixedSize <= literalSize;
        std::memcpy(out + at, mixed ? scratch : literal, mixed ? mixedSize : literalSize);
        at += mixed ? mixedSize : literalSize;
        out[at++] = 0;
        out[at++] = y > 0 ? 0 : 1;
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

std::string encode(const Picture& picture, const BmpEncoding& encoding,
                   std::vector<unsigned char>& out)
{
    if (const char* error = checkPicture(picture))
        return error;
    BmpFormat format = encoding.format;
    if (format < BmpFormat::Auto || format > BmpFormat::Rle4)
        return "Unknown BMP format.";
    if (format == BmpFormat::Auto)
        format = countTransparent(picture) > 0 ? BmpFormat::Rgba32 : BmpFormat::Rgb24;
    const Kind kind = kindOf(format);
    if (isRle(kind) && encoding.topDown)
        return "RLE rows cannot be stored top-down: most readers refuse such files.";

    ColourTable table;
    if (maxColours(kind) > 0)
    {
        const std::string refusal = buildTable(picture, kind, table);
        if (!refusal.empty())
            return refusal;
    }

    // No file of a picture of MAX_PICTURE_PIXELS comes near 4 GiB: stride
    // is at most 4 bytes a pixel and the RLE bound a few bytes a row more.
    const size_t offBits = headersSize(kind, table.size());
    const size_t stride = strideOf(kind, picture.width);
    const size_t rows = size_t(picture.height);
    const size_t pixelBytes =
        isRle(kind) ? rows * (stride + rleRowBound(picture.width)) : rows * stride;
    if (offBits + pixelBytes > UINT32_MAX)
        return "Image is too large.";
    try
    {
        out.assign(offBits + pixelBytes, 0);
    }
    catch (const std::bad_alloc&)
    {
        out.clear();
        out.shrink_to_fit();
        return "Failed to allocate memory.";
    }
    writeHeaders(out.data(), kind, picture, encoding.topDown, table);
    unsigned char* pixels = out.data() + offBits;
    const size_t w = size_t(picture.width);
    if (isRle(kind))
    {
        std::vector<unsigned char> scratch(w * 5 + 32);
        const size_t used = encodeRle(picture, kind.compression == BI_RLE4, table, pixels,
                                      scratch.data(), scratch.data() + w * 4 + 32);
        out.resize(offBits + used);
    }
    else
    {
        const Levels levels;
        for (size_t y = 0; y < rows; ++y)
        {
            const size_t place = encoding.topDown ? y : rows - 1 - y;
            encodeRow(format, picture.rgba() + y * w * 4, w, table, levels,
                      pixels + place * stride);
        }
    }
    setSizes(out.data(), out.size());
    return std::string();
}

} // namespace

bool referenceEncodeBmp(const Picture& picture, const BmpEncoding& encoding,
                        std::vector<unsigned char>& out, std::string& error)
{
    out.clear();
    error = encode(picture, encoding, out);
    if (!error.empty())
        out.clear();
    return error.empty();
}
