// decodeBmp: header kinds, validation, then one row converter per pixel kind,
// or the RLE decoders, writing RGBA rows straight into their top-down place; and
// the ways in: a file, bytes, an OS/2 bitmap array's image, a headerless DIB.
//
// Sections, in order: constants; header parsing and validation; uncompressed rows; 64-bit
// rows; RLE8 and RLE4; RLE24; decoding the pixels; Picture; bitmap arrays; decodeBmp.
#include "Picture.h"

#include "BmpFile.h"
#include "BmpHeader.h"
#include "BmpLayout.h"
#include "BmpPixels.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

const uint32_t CORE_HEADER_SIZE = 12; // OS/2 1.x
const uint32_t OS2_MIN_SIZE = 16;     // OS/2 2.x headers run from 16 to 64 bytes
const uint32_t OS2_MAX_SIZE = 64;
const uint32_t OPAQUE_BLACK = 0xFF000000u;
// Red, green and blue of uncompressed 16- and 32-bit pixels.
const uint32_t DEFAULT_MASKS_16[3] = {0x7C00, 0x03E0, 0x001F};
const uint32_t DEFAULT_MASKS_32[3] = {0xFF0000, 0xFF00, 0xFF};

// An OS/2 bitmap array's element: 'BA', its size, the next element's offset and two display
// sizes, then the image's own file header.
const size_t ARRAY_HEADER_SIZE = 14;
const size_t ARRAY_NEXT_AT = 6;

// ---------------------------------------------------------------------------
// Header parsing and validation
// ---------------------------------------------------------------------------

HeaderKind kindOf(uint32_t infoSize)
{
    if (infoSize == CORE_HEADER_SIZE)
        return HeaderKind::Core;
    if (infoSize >= OS2_MIN_SIZE && infoSize <= OS2_MAX_SIZE && infoSize != 40 && infoSize != 52 &&
        infoSize != 56)
        return HeaderKind::Os2;
    return HeaderKind::Windows;
}

bool isContiguous(uint32_t mask)
{
    if (mask == 0)
        return true;
    const uint32_t low = mask >> __builtin_ctz(mask);
    return (low & (low + 1)) == 0;
}

// The coding of the pixels, or the reason they cannot be decoded.
const char* checkCompression(HeaderKind kind, uint32_t compression, int bitCount, Coding& coding)
{
    if (kind == HeaderKind::Os2 && compression == BI_BITFIELDS)
    {
        coding = Coding::Huffman;
        return bitCount == 1 ? nullptr : "Huffman 1D compression needs 1 bit per pixel.";
    }
    if (kind == HeaderKind::Os2 && compression == BI_JPEG)
    {
        coding = Coding::Rle24;
        return bitCount == 24 ? nullptr : "RLE24 compression needs 24 bits per pixel.";
    }
    switch (compression)
    {
    case BI_RGB:
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        coding = Coding::Rows;
        break;
    case BI_RLE8:
        coding = Coding::Rle8;
        break;
    case BI_RLE4:
        coding = Coding::Rle4;
        break;
    case BI_JPEG:
        // The payload says how deep it is; biBitCount is not read.
        coding = Coding::Jpeg;
        return nullptr;
    case BI_PNG:
        coding = Coding::Png;
        return nullptr;
    default:
        return "Unsupported compression mode.";
    }
    if (bitCount == 64)
    {
        coding = Coding::Rows64;
        return compression == BI_RGB ? nullptr : "64-bit pixels need BI_RGB compression.";
    }
    if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 &&
        bitCount != 24 && bitCount != 32)
        return "Unsupported bit count.";
    if (compression == BI_RLE8 && bitCount != 8)
        return "RLE8 compression needs 8 bits per pixel.";
    if (compression == BI_RLE4 && bitCount != 4)
        return "RLE4 compression needs 4 bits per pixel.";
    if ((compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) && bitCount != 16 &&
        bitCount != 32)
        return "Bit-field compression needs 16 or 32 bits per pixel.";
    return nullptr;
}

// The colour space of a V4 or V5 header, its endpoints and gamma, and where its profile is.
void readColourFields(const unsigned char* bytes, size_t infoAt, uint32_t infoSize, ColourFields& c)
{
    if (infoSize < V4_HEADER_SIZE)
        return;
    const unsigned char* info = bytes + infoAt;
    c.space = int(readU32(info + CS_TYPE_AT));
    for (int i = 0; i < 9; ++i)
        c.endpoints[i] = int32_t(readU32(info + ENDPOINTS_AT + 4 * size_t(i)));
    for (int i = 0; i < 3; ++i)
        c.gamma[i] = readU32(info + GAMMA_AT + 4 * size_t(i));
    if (infoSize < V5_HEADER_SIZE)
        return;
    c.intent = readU32(info + INTENT_AT);
    // From the start of the info header; kept in 64 bits' worth until checked against the size.
    c.profileAt = infoAt + size_t(readU32(info + PROFILE_DATA_AT));
    c.profileSize = readU32(info + PROFILE_SIZE_AT);
}

// The colour table as RGBA words; entries the file does not hold are opaque
// black, so that no index can read past what is there.
void readTable(const unsigned char* bytes, size_t size, size_t offset, size_t entries,
               size_t entrySize, uint32_t* table)
{
    std::fill(table, table + 256, OPAQUE_BLACK);
    if (offset >= size)
        return;
    entries = std::min(entries, (size - offset) / entrySize);
    for (size_t i = 0; i < entries; ++i)
    {
        const unsigned char* e = bytes + offset + i * entrySize;
        table[i] = rgbaWord(e[2], e[1], e[0], 255);
    }
}

} // namespace

const char* parseLayout(const unsigned char* bytes, size_t size, size_t infoAt, uint32_t offBits,
                        Layout& layout)
{
    if (size < infoAt || size - infoAt < 4)
        return "File is too short for a BMP header.";
    const uint32_t infoSize = readU32(bytes + infoAt);
    if (infoSize < CORE_HEADER_SIZE || (infoSize > CORE_HEADER_SIZE && infoSize < OS2_MIN_SIZE))
        return "Unsupported info header size.";
    if (uint64_t(infoSize) > size - infoAt)
        return "File is too short for a BMP header.";
    const HeaderKind kind = kindOf(infoSize);
    const unsigned char* info = bytes + infoAt;

    BmpHeader h;
    int64_t width = 0;
    int64_t height = 0;
    size_t maskBlock = 0;
    if (kind == HeaderKind::Core)
    {
        h.offBits = offBits;
        width = readU16(info + 4);
        height = readU16(info + 6);
        h.bitCount = readU16(info + 10);
    }
    else
    {
        // Laid out as a file header, the info header and four words. Fields a short header
        // lacks read as zero, as do the mask words unless the header holds them or a mask
        // block follows it.
        unsigned char fields[HEADER_LAYOUT_SIZE] = {};
        putU32(fields + 10, offBits);
        const size_t held = kind == HeaderKind::Os2
                                ? std::min<size_t>(infoSize, INFO_HEADER_SIZE)
                                : std::min<size_t>(infoSize, HEADER_LAYOUT_SIZE - FILE_HEADER_SIZE);
        std::memcpy(fields + FILE_HEADER_SIZE, info, held);
        const uint32_t compression = readU32(fields + 30);
        if (infoSize == INFO_HEADER_SIZE && compression == BI_BITFIELDS)
            maskBlock = 12;
        else if (infoSize == INFO_HEADER_SIZE && compression == BI_ALPHABITFIELDS)
            maskBlock = 16;
        if (maskBlock > 0 && INFO_HEADER_SIZE + maskBlock > size - infoAt)
            return "File is too short for a BMP header.";
        std::memcpy(fields + MASKS_OFFSET, info + INFO_HEADER_SIZE, maskBlock);
        h = parseHeaderLayout(fields);
        width = h.width;
        height = h.height;
        if (height < 0)
        {
            layout.topDown = true;
            height = -height;
        }
        layout.sizeImage = readU32(fields + 34);
        if (kind == HeaderKind::Windows)
            readColourFields(bytes, infoAt, infoSize, layout.colour);
    }

    if (width < 0 || height < 0)
        return "Invalid width or height.";
    if (width == 0 || height == 0)
        return "Zero width or height.";
    if (width * height > MAX_PICTURE_PIXELS)
        return "Image is too large.";
    if (const char* error = checkCompression(kind, h.compression, h.bitCount, layout.coding))
        return error;

    layout.width = int(width);
    layout.height = int(height);
    layout.bitCount = h.bitCount;

    if (layout.coding == Coding::Rows && (h.bitCount == 16 || h.bitCount == 32))
    {
        const bool fields = h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS;
        if (fields)
            std::copy(h.masks, h.masks + 3, layout.masks);
        else if (h.bitCount == 16)
            std::copy(DEFAULT_MASKS_16, DEFAULT_MASKS_16 + 3, layout.masks);
        else
            std::copy(DEFAULT_MASKS_32, DEFAULT_MASKS_32 + 3, layout.masks);
        // Only a header that has the field, or a 16-byte block, gives alpha.
        if (h.compression == BI_ALPHABITFIELDS ||
            (kind == HeaderKind::Windows && infoSize >= V3_HEADER_SIZE))
            layout.masks[3] = h.masks[3];
        for (uint32_t mask : layout.masks)
        {
            if (!isContiguous(mask))
                return "Bit-field mask is not contiguous.";
        }
    }

    // The colour table: 2^n entries unless the header says fewer; past 8 bits
    // an optional table that only moves the pixels.
    const size_t entrySize = kind == HeaderKind::Core ? 3 : 4;
    const size_t tableOffset = infoAt + infoSize + maskBlock;
    size_t entries = 0;
    if (layout.coding == Coding::Jpeg || layout.coding == Coding::Png)
    {
        entries = 0;
    }
    else if (h.bitCount <= 8)
    {
        const size_t full = size_t(1) << h.bitCount;
        entries = h.colorsUsed == 0 ? full : std::min<size_t>(h.colorsUsed, full);
        readTable(bytes, size, tableOffset, entries, entrySize, layout.table);
    }
    else
    {
        entries = std::min<size_t>(h.colorsUsed, 256);
    }
    // An offset into the headers or the table means the pixels follow it.
    const uint64_t tableEnd = uint64_t(tableOffset) + entries * entrySize;
    const uint64_t pixelOffset = h.offBits >= tableEnd ? h.offBits : tableEnd;
    if (pixelOffset > size)
        return "Pixel data offset is beyond the end of file.";
    layout.pixelOffset = size_t(pixelOffset);
    return nullptr;
}

namespace
{

// ---------------------------------------------------------------------------
// Uncompressed rows
// ---------------------------------------------------------------------------

// Channel scaling of bit fields: an n-bit value v becomes
// round(v * 255 / (2^n - 1)); through a table for up to 16 bits.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::vector<unsigned char> scale;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (!mask)
            return;
        shift = __builtin_ctz(mask);
        bits = __builtin_popcount(mask);
        if (bits <= 16)
        {
            scale.resize(size_t(1) << bits);
            for (size_t v = 0; v < scale.size(); ++v)
                scale[v] = (unsigned char)(scaled(uint32_t(v)));
        }
    }

    static unsigned scaledBits(uint32_t v, int n)
    {
        const uint64_t top = (uint64_t(1) << n) - 1;
        return unsigned((uint64_t(v) * 255 * 2 + top) / (top * 2));
    }
    unsigned scaled(uint32_t v) const { return scaledBits(v, bits); }

    unsigned of(uint32_t pixel, unsigned absent) const
    {
        if (!mask)
            return absent;
        const uint32_t v = (pixel & mask) >> shift;
        return bits <= 16 ? scale[v] : scaled(v);
    }
};

// Bit fields of any contiguous masks; returns the AND of the alpha bytes.
unsigned decodeFieldRows(const unsigned char* rows, size_t stride, const Layout& l,
                         unsigned char* rgba)
{
    const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
    const size_t bytesPerPixel = size_t(l.bitCount / 8);
    unsigned alphaAnd = 255;
    for (int y = 0; y < l.height; ++y)
    {
        const unsigned char* src = rows + size_t(y) * stride;
        unsigned char* dst = rgba + size_t(l.topDown ? y : l.height - 1 - y) * size_t(l.width) * 4;
        for (int x = 0; x < l.width; ++x)
        {
            const unsigned char* p = src + size_t(x) * bytesPerPixel;
            const uint32_t pixel = bytesPerPixel == 2 ? readU16(p) : readU32(p);
            const unsigned a = alpha.of(pixel, 255);
            alphaAnd &= a;
            const uint32_t word =
                rgbaWord(red.of(pixel, 0), green.of(pixel, 0), blue.of(pixel, 0), a);
            std::memcpy(dst + size_t(x) * 4, &word, 4);
        }
    }
    return alphaAnd;
}

// Returns whether any alpha byte is below 255.
bool decodeRows(const unsigned char* rows, size_t stride, const Layout& l, unsigned char* rgba)
{
    const bool standard32 = l.bitCount == 32 && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 &&
                            l.masks[2] == 0xFF && (l.masks[3] == 0 || l.masks[3] == 0xFF000000u);
    // The two usual 16-bit layouts, opaque, have a kernel of their own.
    const bool is565 = l.masks[0] == 0xF800 && l.masks[1] == 0x07E0;
    const bool standard16 = l.bitCount == 16 && l.masks[2] == 0x001F && l.masks[3] == 0 &&
                            (is565 || (l.masks[0] == 0x7C00 && l.masks[1] == 0x03E0));
    if ((l.bitCount == 16 && !standard16) || (l.bitCount == 32 && !standard32))
        return decodeFieldRows(rows, stride, l, rgba) != 255;

    unsigned alphaAnd = 255;
    const size_t w = size_t(l.width);
    // Built once for all the rows.
    std::optional<NibblePairs> nibbles;
    std::optional<ByteTable> bytes;
    if (l.bitCount == 4)
        nibbles.emplace(l.table);
    else if (l.bitCount == 8)
        bytes.emplace(l.table);
    for (int y = 0; y < l.height; ++y)
    {
        const unsigned char* src = rows + size_t(y) * stride;
        unsigned char* dst = rgba + size_t(l.topDown ? y : l.height - 1 - y) * w * 4;
        if (nibbles)
            expandNibbles(src, w, *nibbles, dst);
        else if (bytes)
            expandBytes(src, w, *bytes, dst);
        else if (l.bitCount <= 8)
            expandIndices(src, l.bitCount, w, l.table, dst);
        else if (l.bitCount == 16)
            rgb16ToRgba(src, dst, w, is565);
        else if (l.bitCount == 24)
            bgrToRgba(src, dst, w);
        else
            alphaAnd &= bgraToRgba(src, dst, w, l.masks[3] != 0);
    }
    return alphaAnd != 255;
}

// ---------------------------------------------------------------------------
// 64-bit rows
// ---------------------------------------------------------------------------

// Built once, on first use.
const SrgbTable& srgbTable()
{
    static const SrgbTable table;
    return table;
}

// Returns whether any alpha byte is below 255.
bool decodeRows64(const unsigned char* rows, const Layout& l, unsigned char* rgba, uint16_t* rgba16)
{
    const SrgbTable& table = srgbTable();
    const size_t w = size_t(l.width);
    unsigned alphaAnd = 255;
    for (int y = 0; y < l.height; ++y)
    {
        const unsigned char* src = rows + size_t(y) * w * 8;
        const size_t top = size_t(l.topDown ? y : l.height - 1 - y);
        alphaAnd &= wideToRgba(src, rgba + top * w * 4, w, table);
        if (rgba16)
        {
            uint16_t* wide = rgba16 + top * w * 4;
            for (size_t x = 0; x < w; ++x)
            {
                const unsigned char* p = src + x * 8;
                wide[x * 4] = readU16(p + 4);
                wide[x * 4 + 1] = readU16(p + 2);
                wide[x * 4 + 2] = readU16(p);
                wide[x * 4 + 3] = readU16(p + 6);
            }
        }
    }
    return alphaAnd != 255;
}

// ---------------------------------------------------------------------------
// RLE8 and RLE4
// ---------------------------------------------------------------------------

// Writes pixels at a cursor that only moves forward through the rows in file
// order; every jump leaves transparent black behind it, so each pixel is
// written exactly once. The cursor's address is kept, not recomputed for
// every run.
class RleCanvas
{
public:
    RleCanvas(const Layout& l, unsigned char* rgba)
        : width(size_t(l.width)), height(size_t(l.height)), topDown(l.topDown), pixels(rgba),
          cursor(row(0))
    {
    }

    bool finished() const { return y >= height; }
    bool leftGaps() const { return gaps; }
    size_t room() const { return width - x; }
    unsigned char* at() const { return cursor; }
    void advance(size_t n) // n <= room()
    {
        x += n;
        cursor += n * 4;
    }

    // To (x + dx, y + dy), clipped to the row and the picture.
    void moveBy(size_t dx, size_t dy)
    {
        size_t toY = y + dy;
        size_t toX = std::min(x + dx, width);
        if (toY >= height)
        {
            toY = height;
            toX = 0;
        }
        clearUpTo(toX, toY);
    }
    void nextLine() { clearUpTo(0, std::min(y + 1, height)); }
    void finish() { clearUpTo(0, height); }

private:
    unsigned char* row(size_t r) const
    {
        return pixels + (topDown ? r : height - 1 - r) * width * 4;
    }

    void clear(size_t r, size_t from, size_t to)
    {
        if (to > from)
        {
            std::memset(row(r) + from * 4, 0, (to - from) * 4);
            gaps = true;
        }
    }

    void clearUpTo(size_t toX, size_t toY)
    {
        if (toY == y)
        {
            clear(y, x, std::max(x, toX));
        }
        else
        {
            clear(y, x, width);
            for (size_t r = y + 1; r < toY; ++r)
                clear(r, 0, width);
            if (toY < height)
                clear(toY, 0, toX);
        }
        x = toY < height ? std::max(toY == y ? x : 0, toX) : 0;
        y = toY;
        // Past the last row nothing is written: the cursor stays put.
        if (y < height)
            cursor = row(y) + x * 4;
    }

    const size_t width;
    const size_t height;
    const bool topDown;
    unsigned char* const pixels;
    unsigned char* cursor;
    size_t x = 0;
    size_t y = 0;
    bool gaps = false;
};

// Indices are gathered, one a byte, a stretch of a row at a time before the row kernels turn
// them into pixels: a run or a stretch then costs byte stores, and the colours are looked up
// as fast as in plain rows. The buffer becomes pixels at every escape and whenever it fills.
const size_t INDEX_BUFFER = 2048;
// Room past the buffer's fill mark for the longest run or stretch (255 indices), written in
// whole 16-byte blocks.
const size_t INDEX_SLACK = 256 + 16;
const size_t INDEX_BLOCK = 16;

// `count` indices taking turns, first, second, first... (one index twice for RLE8), in whole
// blocks: up to 15 bytes past them are written too, to be rewritten or never used.
inline void runOfIndices(unsigned char* dst, unsigned first, unsigned second, size_t count)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(short(first | second << 8));
    for (size_t k = 0; k < count; k += INDEX_BLOCK)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
#else
    for (size_t k = 0; k < count; k += 2)
    {
        dst[k] = (unsigned char)first;
        dst[k + 1] = (unsigned char)second;
    }
#endif
}

// `count` 8-bit indices of an absolute stretch; `held` bytes may be read from src. Whole
// blocks where the input has them, as runOfIndices writes.
inline void stretchOfBytes(unsigned char* dst, const unsigned char* src, size_t count, size_t held)
{
#if defined(__SSE2__)
    if (held >= (count + INDEX_BLOCK - 1) / INDEX_BLOCK * INDEX_BLOCK)
    {
        for (size_t k = 0; k < count; k += INDEX_BLOCK)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
        return;
    }
#endif
    (void)held;
    std::memcpy(dst, src, count);
}

#if defined(__SSE2__)
// Each byte value repeated through a block: an RLE8 run's indices.
struct RepeatedBytes
{
    alignas(16) unsigned char block[256][INDEX_BLOCK];
    constexpr RepeatedBytes() : block()
    {
        for (unsigned v = 0; v < 256; ++v)
            for (size_t k = 0; k < INDEX_BLOCK; ++k)
                block[v][k] = (unsigned char)v;
    }
};
constexpr RepeatedBytes REPEATED;

// The 16 indices of 8 bytes of 4-bit indices, high nibble first.
inline __m128i nibblesOf(__m128i packed)
{
    const __m128i low = _mm_set1_epi8(15);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(packed, 4), low);
    return _mm_unpacklo_epi8(high, _mm_and_si128(packed, low));
}
#endif

// `count` 4-bit indices of an absolute stretch, packed high nibble first, one a byte; `held`
// bytes may be read from src.
inline void stretchOfNibbles(unsigned char* dst, const unsigned char* src, size_t count,
                             size_t held)
{
    size_t k = 0;
#if defined(__SSE2__)
    for (; k < count && held >= k / 2 + 8; k += INDEX_BLOCK)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         nibblesOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k / 2))));
#else
    (void)held;
#endif
    for (; k < count; ++k)
        dst[k] = (unsigned char)(k & 1 ? src[k / 2] & 15 : src[k / 2] >> 4);
}

// Decodes an RLE8 (FOUR false) or RLE4 stream; returns whether any pixel was
// left transparent. One instance per depth, so that no test of the depth is
// left in the loop.
template <bool FOUR>
bool decodeRle(const unsigned char* in, size_t size, const Layout& l, unsigned char* rgba)
{
    RleCanvas canvas(l, rgba);
    std::optional<SixteenTable> sixteen;
    std::optional<ByteTable> bytes;
    if (FOUR)
        sixteen.emplace(l.table);
    else
        bytes.emplace(l.table);
    alignas(16) unsigned char buffer[INDEX_BUFFER + INDEX_SLACK];
    size_t n = 0;                // indices gathered, for the pixels from the canvas's cursor on
    size_t left = canvas.room(); // pixels of the row past them
    const auto flush = [&]
    {
        if (FOUR)
            expandSixteen(buffer, n, *sixteen, canvas.at());
        else
            expandBytes(buffer, n, *bytes, canvas.at());
        canvas.advance(n);
        n = 0;
    };
    size_t i = 0;
    while (i + 2 <= size)
    {
#if defined(__SSE2__)
        // Runs and stretches of at most a block, the bulk of a dithered picture, without a
        // branch on which they are, while a block's load past the op stays inside the stream.
        while (i + 2 + INDEX_BLOCK <= size)
        {
            if (n > INDEX_BUFFER)
                flush();
            const unsigned count = in[i];
            const unsigned code = in[i + 1];
            const unsigned length = count ? count : code;
            if (((count == 0) & (code < 3)) | (length > INDEX_BLOCK))
                break; // an escape or a longer op
            // A run's block comes from the table, a stretch's from the stream: one load
            // either way (RLE4's runs repeat their byte, whose two nibbles then take turns).
            const unsigned char* from = count ? REPEATED.block[code] : in + i + 2;
            const __m128i block =
                FOUR ? nibblesOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)))
                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + n), block);
            const size_t k = std::min<size_t>(length, left);
            n += k;
            left -= k;
            const size_t stretchBytes = FOUR ? (code + 1) / 2 : code;
            i += count ? 2 : 2 + stretchBytes + (stretchBytes & 1);
        }
        if (i + 2 > size)
            break;
#endif
        if (n > INDEX_BUFFER)
            flush();
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        i += 2;
        if (count > 0)
        {
            // Encoded run; RLE4 alternates the byte's two nibbles.
            const size_t k = std::min<size_t>(count, left);
            runOfIndices(buffer + n, FOUR ? code >> 4 : code, FOUR ? code & 15 : code, k);
            n += k;
            left -= k;
            continue;
        }
        if (code >= 3)
        {
            // Absolute run of `code` pixels, padded to a 2-byte boundary; its
            // indices are packed as in an uncompressed row.
            const size_t runBytes = FOUR ? (code + 1) / 2 : code;
            const size_t available = std::min(runBytes, size - i);
            const size_t pixelsHeld = FOUR ? std::min<size_t>(code, available * 2) : available;
            const size_t k = std::min(pixelsHeld, left);
            if (FOUR)
                stretchOfNibbles(buffer + n, in + i, k, size - i);
            else
                stretchOfBytes(buffer + n, in + i, k, size - i);
            n += k;
            left -= k;
            if (available < runBytes)
                break;
            i += runBytes + (runBytes & 1);
            continue;
        }
        // An escape that moves the cursor: the canvas takes over.
        flush();
        if (code == 1)
            break;
        if (code == 0)
        {
            canvas.nextLine();
        }
        else
        {
            if (i + 2 > size)
                break;
            canvas.moveBy(in[i], in[i + 1]);
            i += 2;
        }
        left = canvas.room();
        if (canvas.finished())
            break;
    }
    flush();
    canvas.finish();
    return canvas.leftGaps();
}

// ---------------------------------------------------------------------------
// RLE24
// ---------------------------------------------------------------------------

// RLE8's escapes with 3-byte colours. A run must end inside its row; stretches and deltas
// are clipped as RLE8's are. Returns the reason for a refusal, or null; `gaps` says whether
// any pixel was left transparent.
const char* decodeRle24(const unsigned char* in, size_t size, const Layout& l, unsigned char* rgba,
                        bool& gaps)
{
    RleCanvas canvas(l, rgba);
    size_t i = 0;
    while (i + 2 <= size && !canvas.finished())
    {
        const unsigned count = in[i];
        if (count > 0)
        {
            if (size - i < 4)
                break;
            if (count > canvas.room())
                return "An RLE24 run passes the end of its row.";
            const uint32_t word = rgbaWord(in[i + 3], in[i + 2], in[i + 1], 255);
            fillAlternating(canvas.at(), word, word, count);
            canvas.advance(count);
            i += 4;
            continue;
        }
        const unsigned code = in[i + 1];
        i += 2;
        if (code >= 3)
        {
            const size_t runBytes = size_t(code) * 3;
            const size_t available = std::min(runBytes, size - i);
            const size_t n = std::min(available / 3, canvas.room());
            bgrToRgba(in + i, canvas.at(), n);
            canvas.advance(n);
            if (available < runBytes)
                break;
            i += runBytes + (runBytes & 1);
            continue;
        }
        if (code == 1)
            break;
        if (code == 0)
        {
            canvas.nextLine();
        }
        else
        {
            if (size - i < 2)
                break;
            canvas.moveBy(in[i], in[i + 1]);
            i += 2;
        }
    }
    canvas.finish();
    gaps = canvas.leftGaps();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Bitmap arrays
// ---------------------------------------------------------------------------

// Null for a bitmap ('BM') or an OS/2 bitmap array ('BA'), else why the bytes are neither.
const char* magicError(const unsigned char* bytes, size_t size)
{
    if (hasBmpMagic(bytes, size) || (size >= 2 && bytes[0] == 'B' && bytes[1] == 'A'))
        return nullptr;
    const bool os2Icon =
        size >= 2 &&
        ((bytes[0] == 'C' && bytes[1] == 'I') || (bytes[0] == 'C' && bytes[1] == 'P') ||
         (bytes[0] == 'I' && bytes[1] == 'C') || (bytes[0] == 'P' && bytes[1] == 'T'));
    return os2Icon ? "OS/2 icons and pointers are not supported." : "Magic ID is invalid.";
}

// Where the file header of image `index` starts, and how many images there are: an OS/2
// bitmap array chains its elements by offsets from the start of the file, each further on
// than the one before; any other bitmap is one image.
const char* findImage(const unsigned char* bytes, size_t size, int index, size_t& fileHeader,
                      int& count)
{
    count = 1;
    fileHeader = 0;
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'A')
    {
        count = 0;
        size_t at = 0;
        for (;;)
        {
            if (size - at < ARRAY_HEADER_SIZE + 2)
                return "The bitmap array is cut off.";
            if (bytes[at] != 'B' || bytes[at + 1] != 'A')
                return "The bitmap array's chain leads to something that is no array element.";
            if (count == index)
                fileHeader = at + ARRAY_HEADER_SIZE;
            ++count;
            const uint32_t next = readU32(bytes + at + ARRAY_NEXT_AT);
            if (next == 0)
                break;
            if (next <= at || next >= size)
                return "The bitmap array's chain points backwards or past the end.";
            at = next;
        }
    }
    if (index < 0 || index >= count)
        return count == 1 ? "The bitmap holds one image; the index asked for is out of range."
                          : "The bitmap array holds fewer images than the index asked for.";
    if (fileHeader == 0 || hasBmpMagic(bytes + fileHeader, size - fileHeader))
        return nullptr;
    const char* error = magicError(bytes + fileHeader, size - fileHeader);
    return error && std::strcmp(error, "Magic ID is invalid.") == 0
               ? "The bitmap array's element is not a bitmap."
               : error;
}

// ---------------------------------------------------------------------------
// Decoding the pixels
// ---------------------------------------------------------------------------

// A Huffman stream gives at most this many pixels a bit (the longest makeup code, 2560
// pixels, takes 12 bits); a stream too short for its picture is refused as RLE's are.
const int64_t HUFFMAN_PIXELS_PER_BIT = 256;

// The payload of a BI_JPEG or BI_PNG file: biSizeImage bytes, or the rest of the file.
const char* decodePayload(const unsigned char* bytes, size_t size, const Layout& l,
                          Picture& picture)
{
    const bool png = l.coding == Coding::Png;
    const size_t rest = size - l.pixelOffset;
    if (l.sizeImage > rest)
        return png ? "Embedded PNG data is shorter than the header says."
                   : "Embedded JPEG data is shorter than the header says.";
    const size_t length = l.sizeImage ? l.sizeImage : rest;
    const unsigned char* payload = bytes + l.pixelOffset;
    return png ? decodePngPayload(payload, length, l.width, l.height, picture)
               : decodeJpegPayload(payload, length, l.width, l.height, picture);
}

const char* decode(const unsigned char* bytes, size_t size, Picture& picture,
                   const DecodeOptions& options)
{
    if (const char* error = magicError(bytes, size))
        return error;
    size_t fileHeader = 0;
    int count = 0;
    if (const char* error = findImage(bytes, size, options.arrayIndex, fileHeader, count))
        return error;
    if (size - fileHeader < FILE_HEADER_SIZE + 4)
        return "File is too short for a BMP header.";
    Layout layout;
    if (const char* error = parseLayout(bytes, size, fileHeader + FILE_HEADER_SIZE,
                                        readU32(bytes + fileHeader + 10), layout))
        return error;
    if (const char* error = decodePixels(bytes, size, layout, picture, options.keep16Bit))
        return error;
    return nullptr;
}

bool finish(const char* error, Picture& picture, std::string* message)
{
    if (error)
        picture.clear();
    if (message)
        *message = error ? error : "No error.";
    return error == nullptr;
}

} // namespace

const char* decodePixels(const unsigned char* bytes, size_t size, const Layout& layout,
                         Picture& picture, bool keep16Bit)
{
    if (layout.coding == Coding::Jpeg || layout.coding == Coding::Png)
        return decodePayload(bytes, size, layout, picture);

    const unsigned char* pixels = bytes + layout.pixelOffset;
    const size_t pixelBytes = size - layout.pixelOffset;
    const int64_t count = int64_t(layout.width) * layout.height;
    size_t stride = 0;
    switch (layout.coding)
    {
    case Coding::Rle8:
    case Coding::Rle4:
        if (rleStreamTooShort(count, pixelBytes))
            return "Compressed pixel data is too short for the image size.";
        break;
    case Coding::Rle24:
        // Each run takes 4 bytes, not 2.
        if (rleStreamTooShort(count, pixelBytes / 2))
            return "Compressed pixel data is too short for the image size.";
        break;
    case Coding::Huffman:
        if (count > std::max(int64_t(pixelBytes) * 8 * HUFFMAN_PIXELS_PER_BIT, MIN_RLE_FILL))
            return "Compressed pixel data is too short for the image size.";
        break;
    default:
    {
        const uint64_t rowBits = uint64_t(layout.width) * uint64_t(layout.bitCount);
        stride = size_t((rowBits + 31) / 32 * 4);
        const uint64_t needed = uint64_t(layout.height - 1) * stride + (rowBits + 7) / 8;
        if (pixelBytes < needed)
            return "Pixel data is shorter than the image needs.";
    }
    }

    if (!picture.allocate(layout.width, layout.height))
        return "Failed to allocate memory.";
    unsigned char* rgba = picture.rgba();
    switch (layout.coding)
    {
    case Coding::Rows:
        picture.hasAlpha = decodeRows(pixels, stride, layout, rgba);
        break;
    case Coding::Rows64:
        if (keep16Bit && !picture.allocate16())
            return "Failed to allocate memory.";
        picture.hasAlpha = decodeRows64(pixels, layout, rgba, picture.rgba16());
        break;
    case Coding::Rle4:
        picture.hasAlpha = decodeRle<true>(pixels, pixelBytes, layout, rgba);
        break;
    case Coding::Rle8:
        picture.hasAlpha = decodeRle<false>(pixels, pixelBytes, layout, rgba);
        break;
    case Coding::Rle24:
        return decodeRle24(pixels, pixelBytes, layout, rgba, picture.hasAlpha);
    case Coding::Huffman:
        return decodeHuffman(pixels, pixelBytes, layout, rgba);
    case Coding::Jpeg:
    case Coding::Png:
        break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Picture
// ---------------------------------------------------------------------------

Picture::Picture(Picture&& rhs) noexcept
    : width(rhs.width), height(rhs.height), hasAlpha(rhs.hasAlpha), pixels(rhs.pixels),
      bytes(rhs.bytes), capacity(rhs.capacity), wide(std::move(rhs.wide))
{
    rhs.pixels = nullptr;
    rhs.clear();
}

Picture& Picture::operator=(Picture&& rhs) noexcept
{
    if (this != &rhs)
    {
        deletePixelArray(pixels);
        width = rhs.width;
        height = rhs.height;
        hasAlpha = rhs.hasAlpha;
        pixels = rhs.pixels;
        bytes = rhs.bytes;
        capacity = rhs.capacity;
        wide = std::move(rhs.wide);
        rhs.pixels = nullptr;
        rhs.clear();
    }
    return *this;
}

Picture::~Picture()
{
    deletePixelArray(pixels);
}

void Picture::clear()
{
    deletePixelArray(pixels);
    pixels = nullptr;
    bytes = 0;
    capacity = 0;
    width = 0;
    height = 0;
    hasAlpha = false;
    wide.reset();
}

bool Picture::allocate(int w, int h)
{
    if (w <= 0 || h <= 0 || int64_t(w) * h > MAX_PICTURE_PIXELS)
    {
        clear();
        return false;
    }
    const size_t size = size_t(w) * size_t(h) * 4;
    if (!pixels || capacity < size)
    {
        clear();
        pixels = newPixelArray(size);
        if (!pixels)
            return false;
        capacity = size;
    }
    bytes = size;
    width = w;
    height = h;
    hasAlpha = false;
    wide.reset();
    return true;
}

bool Picture::allocate16()
{
    if (!pixels)
        return false;
    wide.reset(new (std::nothrow) uint16_t[size_t(width) * size_t(height) * 4]);
    return wide != nullptr;
}

// ---------------------------------------------------------------------------
// decodeBmp
// ---------------------------------------------------------------------------

namespace
{

// One decode from bytes, with the colour conversion asked for; `note` gets the sentence of a
// conversion that was not made.
const char* decodeWithOptions(const unsigned char* bytes, size_t size, Picture& picture,
                              const DecodeOptions& options, std::string& note)
{
    if (const char* error = decode(bytes, size, picture, options))
        return error;
    if (options.colour != ColourHandling::Srgb)
        return nullptr;
    // The headers were read once already; they are read again for their colour fields.
    size_t fileHeader = 0;
    int count = 0;
    Layout layout;
    findImage(bytes, size, options.arrayIndex, fileHeader, count);
    parseLayout(bytes, size, fileHeader + FILE_HEADER_SIZE, readU32(bytes + fileHeader + 10),
                layout);
    convertToSrgb(bytes, size, layout, options.allowLinkedProfile, picture, note);
    return nullptr;
}

bool finishWithNote(const char* error, const std::string& note, Picture& picture,
                    std::string* message)
{
    const bool ok = finish(error, picture, message);
    if (ok && message && !note.empty())
        *message = note;
    return ok;
}

} // namespace

// The picture's array is kept for the next decode to reuse; a failure empties
// it (finish).
bool decodeBmp(const char* fileName, Picture& picture, std::string* error,
               const DecodeOptions& options)
{
    if (!fileName)
        return finish("File name is not defined (NULL pointer).", picture, error);
    PixelArray bytes;
    size_t size = 0;
    errno = 0;
    const InputFile::Status status = readWholeFile(fileName, MAX_FILE_SIZE, bytes, size);
    const char* failure = nullptr;
    std::string note;
    if (status == InputFile::TOO_LARGE || status == InputFile::NO_MEMORY)
        failure =
            status == InputFile::TOO_LARGE ? "Image is too large." : "Failed to allocate memory.";
    else if (status != InputFile::OPENED)
    {
        const std::string message = inputFailure(fileName, status, errno);
        return finish(message.c_str(), picture, error);
    }
    else
        failure = decodeWithOptions(bytes.get(), size, picture, options, note);
    if (!failure)
        return finishWithNote(nullptr, note, picture, error);
    // What was wrong with the content, said of the file it was read from.
    try
    {
        return finish((std::string("'") + fileName + "': " + failure).c_str(), picture, error);
    }
    catch (const std::bad_alloc&) // the message
    {
        return finish(failure, picture, error);
    }
}

bool decodeBmp(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error,
               const DecodeOptions& options)
{
    if (!bytes && size > 0)
        return finish("No bytes to decode (NULL pointer).", picture, error);
    std::string note;
    const char* failure = decodeWithOptions(bytes, size, picture, options, note);
    return finishWithNote(failure, note, picture, error);
}

namespace
{

const char* probe(const unsigned char* bytes, size_t size, BmpInfo& info)
{
    if (!bytes && size > 0)
        return "No bytes to decode (NULL pointer).";
    if (const char* error = magicError(bytes, size))
        return error;
    size_t fileHeader = 0;
    int count = 0;
    if (const char* error = findImage(bytes, size, 0, fileHeader, count))
        return error;
    if (size - fileHeader < FILE_HEADER_SIZE + 4)
        return "File is too short for a BMP header.";
    Layout layout;
    if (const char* error = parseLayout(bytes, size, fileHeader + FILE_HEADER_SIZE,
                                        readU32(bytes + fileHeader + 10), layout))
        return error;
    info.width = layout.width;
    info.height = layout.height;
    info.imageCount = count;
    info.colourSpace = layout.colour.space;
    info.profileSize =
        layout.colour.space == PROFILE_EMBEDDED || layout.colour.space == PROFILE_LINKED
            ? layout.colour.profileSize
            : 0;
    return nullptr;
}

} // namespace

bool probeBmp(const unsigned char* bytes, std::size_t size, int& width, int& height,
              std::string* error)
{
    BmpInfo info;
    const char* failure = probe(bytes, size, info);
    if (error)
        *error = failure ? failure : "No error.";
    if (failure)
        return false;
    width = info.width;
    height = info.height;
    return true;
}

bool probeBmp(const unsigned char* bytes, std::size_t size, BmpInfo& info, std::string* error)
{
    BmpInfo found;
    const char* failure = probe(bytes, size, found);
    if (error)
        *error = failure ? failure : "No error.";
    if (failure)
        return false;
    info = found;
    return true;
}

bool decodeDib(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    if (!bytes && size > 0)
        return finish("No bytes to decode (NULL pointer).", picture, error);
    Layout layout;
    const char* failure = parseLayout(bytes, size, 0, 0, layout);
    if (!failure)
        failure = decodePixels(bytes, size, layout, picture, false);
    return finish(failure, picture, error);
}

} // namespace Image
