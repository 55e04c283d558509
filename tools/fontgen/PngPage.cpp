#include "PngPage.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Level 2: on fontgen's pages about the size of stb_image_write's files (level 8 of its own
// deflate) in a small part of its time; higher levels cost several times as much for a few per
// cent.
constexpr int DEFLATE_LEVEL = 2;

void putU32(std::string& out, std::uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// Appends a chunk: its length, type and data, and the CRC of the type and data.
void putChunk(std::string& png, const char* type, const std::string& data)
{
    putU32(png, std::uint32_t(data.size()));
    const std::size_t start = png.size();
    png.append(type, 4);
    png += data;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(png.data() + start), uInt(data.size() + 4));
    putU32(png, std::uint32_t(crc));
}

// zlib's allocations through operator new without exceptions: a shortage of memory is a
// Z_MEM_ERROR, not an exception through its C code.
voidpf allocate(voidpf, uInt items, uInt size)
{
    return ::operator new(std::size_t(items) * size, std::nothrow);
}

void release(voidpf, voidpf address)
{
    ::operator delete(address);
}

// PNG's filter `type` of one row: each byte less the prediction from the byte `step` to its
// left (a), the one above (b) and the one above that (c).
void filterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
               std::size_t step, std::uint8_t* out)
{
    for (std::size_t x = 0; x < bytes; ++x)
    {
        const int a = x >= step ? row[x - step] : 0, b = above[x],
                  c = x >= step ? above[x - step] : 0;
        int predicted = 0;
        switch (type)
        {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) / 2;
            break;
        case 4:
        {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        default:
            break;
        }
        out[x] = std::uint8_t(row[x] - predicted);
    }
}

// The row behind its filter byte: none, or the filter whose bytes, taken as signed, sum to the
// least.
void encodeRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
               std::size_t step, bool filtered, std::string& candidate, std::string& out)
{
    out[0] = 0;
    std::memcpy(&out[1], row, bytes);
    if (!filtered)
        return;
    auto cost = [bytes](const std::string& line)
    {
        long sum = 0;
        for (std::size_t x = 1; x <= bytes; ++x)
            sum += std::abs(int(std::int8_t(line[x])));
        return sum;
    };
    long best = cost(out);
    for (int type = 1; type <= 4; ++type)
    {
        filterRow(type, row, above, bytes, step, reinterpret_cast<std::uint8_t*>(&candidate[1]));
        const long sum = cost(candidate);
        if (sum < best)
        {
            best = sum;
            candidate[0] = char(type);
            out.swap(candidate);
        }
    }
}

// The deflated rows, each behind its filter byte.
bool deflateRows(const std::uint8_t* pixels, std::size_t rowBytes, int height, std::size_t step,
                 bool filtered, std::string& compressed)
{
    z_stream z{};
    z.zalloc = allocate;
    z.zfree = release;
    if (deflateInit(&z, DEFLATE_LEVEL) != Z_OK)
        return false;
    bool ok = true;
    try
    {
        compressed.resize(deflateBound(&z, uLong((rowBytes + 1) * std::size_t(height))));
        z.next_out = reinterpret_cast<Bytef*>(&compressed[0]);
        z.avail_out = uInt(compressed.size());
        std::string row(rowBytes + 1, '\0'), candidate(rowBytes + 1, '\0');
        const std::vector<std::uint8_t> none(rowBytes, 0);
        for (int y = 0; y < height && ok; ++y)
        {
            const std::uint8_t* line = pixels + std::size_t(y) * rowBytes;
            encodeRow(line, y ? line - rowBytes : none.data(), rowBytes, step, filtered, candidate,
                      row);
            z.next_in = reinterpret_cast<Bytef*>(&row[0]);
            z.avail_in = uInt(row.size());
            const bool last = y + 1 == height;
            ok = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) == (last ? Z_STREAM_END : Z_OK);
        }
        compressed.resize(z.total_out);
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    deflateEnd(&z);
    return ok;
}

bool encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels,
               bool filtered, std::string& png)
{
    png.clear();
    try
    {
        std::string compressed;
        if (!deflateRows(pixels.data(), std::size_t(width) * std::size_t(channels), height,
                         std::size_t(channels), filtered, compressed))
            return false;
        std::string header(13, '\0');
        for (int i = 0; i < 4; ++i)
        {
            header[std::size_t(i)] = char((unsigned(width) >> (24 - 8 * i)) & 0xFF);
            header[std::size_t(4 + i)] = char((unsigned(height) >> (24 - 8 * i)) & 0xFF);
        }
        // 8 bits a sample, grey (colour type 0) or RGBA (6); deflate, filter method 0, no
        // interlacing.
        header[8] = 8;
        header[9] = channels == 4 ? 6 : 0;
        png.reserve(8 + 25 + compressed.size() + 12 + 12);
        png.append("\x89PNG\r\n\x1A\n", 8);
        putChunk(png, "IHDR", header);
        putChunk(png, "IDAT", compressed);
        putChunk(png, "IEND", std::string());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

} // namespace

bool encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png,
                   bool filtered)
{
    return encodePng(pixels, width, height, 1, filtered, png);
}

bool encodeRgbaPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png)
{
    return encodePng(pixels, width, height, 4, true, png);
}
