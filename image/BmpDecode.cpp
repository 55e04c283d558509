// decodeBmp: header kinds, validation, then one row converter per pixel kind,
// or the RLE decoders, writing RGBA rows straight into their top-down place.
//
// Sections, in order: constants; header parsing and validation; uncompressed rows; RLE8 and RLE4;
// decoding a whole file held in memory; Picture; decodeBmp.
#include "Picture.h"

#include "BmpFile.h"
#include "BmpHeader.h"
#include "BmpPixels.h"

#include <algorithm>
#include <cerrno>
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

enum class HeaderKind
{
    Core,    // OS/2 1.x: 16-bit sizes, 3-byte colour entries
    Os2,     // OS/2 2.x: compression 3 and 4 mean Huffman and RLE24
    Windows, // 40 bytes and up
};

// ---------------------------------------------------------------------------
// Header parsing and validation
// ---------------------------------------------------------------------------

// Everything the pixel decoders need, found and checked.
struct Layout
{
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t masks[4] = {}; // red, green, blue, alpha; for 16 and 32 bits
    uint32_t table[256] = {};
    size_t pixelOffset = 0;
};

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

const char* checkCompression(HeaderKind kind, uint32_t compression, int bitCount)
{
    if (kind == HeaderKind::Os2 && compression == BI_BITFIELDS)
        return "OS/2 Huffman compression is not supported.";
    if (kind == HeaderKind::Os2 && compression == BI_JPEG)
        return "RLE24 compression is not supported.";
    switch (compression)
    {
    case BI_RGB:
    case BI_RLE8:
    case BI_RLE4:
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        break;
    case BI_JPEG:
        return "Embedded JPEG images are not supported.";
    case BI_PNG:
        return "Embedded PNG images are not supported.";
    default:
        return "Unsupported compression mode.";
    }
    if (bitCount == 64)
        return "64-bit pixels are not supported.";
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

const char* parseLayout(const unsigned char* bytes, size_t size, Layout& layout)
{
    if (!hasBmpMagic(bytes, size))
    {
        const bool os2Array =
            size >= 2 &&
            ((bytes[0] == 'B' && bytes[1] == 'A') || (bytes[0] == 'C' && bytes[1] == 'I') ||
             (bytes[0] == 'C' && bytes[1] == 'P') || (bytes[0] == 'I' && bytes[1] == 'C') ||
             (bytes[0] == 'P' && bytes[1] == 'T'));
        return os2Array ? "OS/2 bitmap arrays, icons and pointers are not supported."
                        : "Magic ID is invalid.";
    }
    if (size < FILE_HEADER_SIZE + 4)
        return "File is too short for a BMP header.";
    const uint32_t infoSize = readU32(bytes + FILE_HEADER_SIZE);
    if (infoSize < CORE_HEADER_SIZE || (infoSize > CORE_HEADER_SIZE && infoSize < OS2_MIN_SIZE))
        return "Unsupported info header size.";
    if (uint64_t(infoSize) > size - FILE_HEADER_SIZE)
        return "File is too short for a BMP header.";
    const HeaderKind kind = kindOf(infoSize);

    BmpHeader h;
    int64_t width = 0;
    int64_t height = 0;
    size_t maskBlock = 0;
    if (kind == HeaderKind::Core)
    {
        h.offBits = readU32(bytes + 10);
        width = readU16(bytes + 18);
        height = readU16(bytes + 20);
        h.bitCount = readU16(bytes + 24);
    }
    else
    {
        // Fields a short header lacks read as zero, as do the mask words
        // unless the header holds them or a mask block follows it.
        unsigned char fields[HEADER_LAYOUT_SIZE] = {};
        const size_t held = kind == HeaderKind::Os2
                                ? std::min<size_t>(FILE_HEADER_SIZE + infoSize, MASKS_OFFSET)
                                : std::min<size_t>(FILE_HEADER_SIZE + infoSize, HEADER_LAYOUT_SIZE);
        std::memcpy(fields, bytes, held);
        const uint32_t compression = readU32(fields + 30);
        if (infoSize == INFO_HEADER_SIZE && compression == BI_BITFIELDS)
            maskBlock = 12;
        else if (infoSize == INFO_HEADER_SIZE && compression == BI_ALPHABITFIELDS)
            maskBlock = 16;
        if (maskBlock > 0 && MASKS_OFFSET + maskBlock > size)
            return "File is too short for a BMP header.";
        std::memcpy(fields + MASKS_OFFSET, bytes + MASKS_OFFSET, maskBlock);
        h = parseHeaderLayout(fields);
        width = h.width;
        height = h.height;
        if (height < 0)
        {
            layout.topDown = true;
            height = -height;
        }
    }

    if (width < 0 || height < 0)
        return "Invalid width or height.";
    if (width == 0 || height == 0)
        return "Zero width or height.";
    if (width * height > MAX_PICTURE_PIXELS)
        return "Image is too large.";
    if (const char* error = checkCompression(kind, h.compression, h.bitCount))
        return error;

    layout.width = int(width);
    layout.height = int(height);
    layout.bitCount = h.bitCount;
    layout.compression = h.compression;

    if (h.bitCount == 16 || h.bitCount == 32)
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
    const size_t tableOffset = FILE_HEADER_SIZE + infoSize + maskBlock;
    size_t entries = 0;
    if (h.bitCount <= 8)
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

// Decodes an RLE8 (FOUR false) or RLE4 stream; returns whether any pixel was
// left transparent. One instance per depth, so that no test of the depth is
// left in the loop.
template <bool FOUR>
bool decodeRle(const unsigned char* in, size_t size, const Layout& l, unsigned char* rgba)
{
    RleCanvas canvas(l, rgba);
    const uint32_t* table = l.table;
    const RunPatterns patterns(table, FOUR);
    // The cursor and the end of its row in locals between escapes: a store
    // through a byte pointer could change the canvas's members, as far as the
    // compiler knows, and they would be reloaded after every run. The room
    // left in the row is their difference, so that a short run adds to one
    // pointer only and runs do not wait on each other's clipping.
    unsigned char* at = canvas.at();
    unsigned char* rowEnd = at + canvas.room() * 4;
    const auto done = [&] { return size_t(at - canvas.at()) / 4; };
    const ptrdiff_t block = sizeof patterns.words[0];
    size_t i = 0;
    while (i + 2 <= size)
    {
        // Stretches of short runs, as dithered pictures have, four at a time
        // while the row has room for four blocks. The four counts are all 1
        // to 4 when 1 subtracted from each leaves no bit above the lowest
        // two: a count of 0 (an escape) borrows and shows, and the first
        // count out of range takes no borrow from below, so it always shows.
        while (i + 8 <= size && rowEnd - at >= 4 * block)
        {
            uint64_t four;
            std::memcpy(&four, in + i, 8);
            if ((four - 0x0001000100010001ull) & 0x00FC00FC00FC00FCull)
                break;
            for (size_t k = 0; k < 8; k += 2)
            {
                std::memcpy(at, patterns.words[in[i + k + 1]], block);
                at += size_t(in[i + k]) * 4;
            }
            i += 8;
        }
        if (i + 2 > size)
            break;
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        i += 2;
        if (count > 0)
        {
            // Encoded run; RLE4 alternates the byte's two nibbles. Most are
            // short and end well inside their row: one or two copies of the
            // run's block.
            const uint32_t* pattern = patterns.words[code];
            if (count <= 4 && rowEnd - at >= block)
            {
                std::memcpy(at, pattern, block);
                at += count * 4;
                continue;
            }
            if (count <= 8 && rowEnd - at >= 2 * block)
            {
                std::memcpy(at, pattern, block);
                std::memcpy(at + block, pattern, block);
                at += count * 4;
                continue;
            }
            const size_t n = std::min<size_t>(count, size_t(rowEnd - at) / 4);
            fillAlternating(at, pattern[0], pattern[1], n);
            at += n * 4;
            continue;
        }
        if (code >= 3)
        {
            // Absolute run of `code` pixels, padded to a 2-byte boundary; its
            // indices are packed as in an uncompressed row.
            const size_t runBytes = FOUR ? (code + 1) / 2 : code;
            const size_t available = std::min(runBytes, size - i);
            const size_t pixelsHeld = FOUR ? std::min<size_t>(code, available * 2) : available;
            const size_t n = std::min(pixelsHeld, size_t(rowEnd - at) / 4);
            expandIndices(in + i, FOUR ? 4 : 8, n, table, at);
            at += n * 4;
            if (available < runBytes)
                break;
            i += runBytes + (runBytes & 1);
            continue;
        }
        // An escape that moves the cursor: the canvas takes over.
        canvas.advance(done());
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
        at = canvas.at();
        rowEnd = at + canvas.room() * 4;
        if (canvas.finished())
            break;
    }
    canvas.advance(done());
    canvas.finish();
    return canvas.leftGaps();
}

// ---------------------------------------------------------------------------
// Decoding a whole file held in memory
// ---------------------------------------------------------------------------

const char* decode(const unsigned char* bytes, size_t size, Picture& picture)
{
    Layout layout;
    if (const char* error = parseLayout(bytes, size, layout))
        return error;

    const unsigned char* pixels = bytes + layout.pixelOffset;
    const size_t pixelBytes = size - layout.pixelOffset;
    const int64_t count = int64_t(layout.width) * layout.height;
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    size_t stride = 0;
    if (rle)
    {
        if (rleStreamTooShort(count, pixelBytes))
            return "Compressed pixel data is too short for the image size.";
    }
    else
    {
        const uint64_t rowBits = uint64_t(layout.width) * uint64_t(layout.bitCount);
        stride = size_t((rowBits + 31) / 32 * 4);
        const uint64_t needed = uint64_t(layout.height - 1) * stride + (rowBits + 7) / 8;
        if (pixelBytes < needed)
            return "Pixel data is shorter than the image needs.";
    }

    if (!picture.allocate(layout.width, layout.height))
        return "Failed to allocate memory.";
    if (!rle)
        picture.hasAlpha = decodeRows(pixels, stride, layout, picture.rgba());
    else if (layout.compression == BI_RLE4)
        picture.hasAlpha = decodeRle<true>(pixels, pixelBytes, layout, picture.rgba());
    else
        picture.hasAlpha = decodeRle<false>(pixels, pixelBytes, layout, picture.rgba());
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

// ---------------------------------------------------------------------------
// Picture
// ---------------------------------------------------------------------------

Picture::Picture(Picture&& rhs) noexcept
    : width(rhs.width), height(rhs.height), hasAlpha(rhs.hasAlpha), pixels(rhs.pixels),
      bytes(rhs.bytes), capacity(rhs.capacity)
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
    return true;
}

// ---------------------------------------------------------------------------
// decodeBmp
// ---------------------------------------------------------------------------

// The picture's array is kept for the next decode to reuse; a failure empties
// it (finish).
bool decodeBmp(const char* fileName, Picture& picture, std::string* error)
{
    if (!fileName)
        return finish("File name is not defined (NULL pointer).", picture, error);
    PixelArray bytes;
    size_t size = 0;
    errno = 0;
    const InputFile::Status status = readWholeFile(fileName, MAX_FILE_SIZE, bytes, size);
    const char* failure = nullptr;
    if (status == InputFile::TOO_LARGE || status == InputFile::NO_MEMORY)
        failure =
            status == InputFile::TOO_LARGE ? "Image is too large." : "Failed to allocate memory.";
    else if (status != InputFile::OPENED)
    {
        const std::string message = inputFailure(fileName, status, errno);
        return finish(message.c_str(), picture, error);
    }
    else
        failure = decode(bytes.get(), size, picture);
    if (!failure)
        return finish(nullptr, picture, error);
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

bool decodeBmp(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    if (!bytes && size > 0)
        return finish("No bytes to decode (NULL pointer).", picture, error);
    return finish(decode(bytes, size, picture), picture, error);
}

bool probeBmp(const unsigned char* bytes, std::size_t size, int& width, int& height,
              std::string* error)
{
    Layout layout;
    const char* failure = !bytes && size > 0 ? "No bytes to decode (NULL pointer)."
                                             : parseLayout(bytes, size, layout);
    if (error)
        *error = failure ? failure : "No error.";
    if (failure)
        return false;
    width = layout.width;
    height = layout.height;
    return true;
}

} // namespace Image
