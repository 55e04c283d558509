#include "PngPage.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

namespace
{

// Level 5: pages packed tightly and wide (one page of 3308 x 3786 for every code point of
// DejaVu Sans at 64 px) hold few rows in deflate's 32 KiB window, and at the lower levels come
// out a quarter larger than narrow pages of the same glyphs (2.40 MB at level 2, 2.13 at 4,
// 2.02 at 5, 1.97 at 6; stb_image_write's 256 x 256 pages: 1.90 MB). Level 6 takes twice
// level 5's time for 2 per cent.
constexpr int DEFLATE_LEVEL = 5;

// A page is deflated in pieces of whole rows, about this many bytes each, on threads of their
// own, so that one large page is not one thread's work. Each piece takes the 32 KiB before it
// as its dictionary and ends on a byte boundary (a sync flush): joined, the pieces are one
// deflate stream, 0.1 per cent larger than one call's. Where the pieces fall depends on the
// page alone, never on the threads, so the bytes are the same on any machine.
constexpr std::size_t PIECE_BYTES = std::size_t(1) << 20;
constexpr std::size_t WINDOW = 32768;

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

// Runs work(0) to work(count - 1) on up to `threads` threads, the calling one among them;
// false when one of them returned false or ran out of memory.
bool inParallel(std::size_t count, std::size_t threads,
                const std::function<bool(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto run = [&]()
    {
        for (std::size_t i = next++; i < count && ok; i = next++)
        {
            try
            {
                if (!work(i))
                    ok = false;
            }
            catch (const std::bad_alloc&)
            {
                ok = false;
            }
        }
    };
    std::vector<std::thread> pool;
    try
    {
        for (std::size_t t = 1; t < std::min(threads, count); ++t)
            pool.emplace_back(run);
    }
    catch (const std::exception&)
    {
        // Fewer threads (a limit on processes or memory): those there share the work.
    }
    run();
    for (std::thread& t : pool)
        t.join();
    return ok;
}

// Bytes [from, to) of data deflated, raw, with the 32 KiB before them as the dictionary; the
// last piece ends the stream, the others end on a sync flush.
bool deflatePiece(const std::uint8_t* data, std::size_t from, std::size_t to, bool last,
                  std::string& out)
{
    z_stream z{};
    z.zalloc = allocate;
    z.zfree = release;
    if (deflateInit2(&z, DEFLATE_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    try
    {
        const std::size_t dictionary = std::min(from, WINDOW);
        if (dictionary > 0)
            ok = deflateSetDictionary(&z, data + from - dictionary, uInt(dictionary)) == Z_OK;
        // Room for the sync flush's empty block as well.
        out.resize(deflateBound(&z, uLong(to - from)) + 16);
        z.next_in = const_cast<Bytef*>(data + from);
        z.avail_in = uInt(to - from);
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = uInt(out.size());
        ok = ok && deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) == (last ? Z_STREAM_END : Z_OK) &&
             z.avail_in == 0 && z.avail_out > 0;
        out.resize(z.total_out);
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    deflateEnd(&z);
    return ok;
}

// The rows, each behind its filter byte, as a zlib stream; pieces on up to `threads` threads.
bool deflateRows(const std::uint8_t* pixels, std::size_t rowBytes, int height, std::size_t step,
                 bool filtered, std::size_t threads, std::string& compressed)
{
    const std::size_t lineBytes = rowBytes + 1, rows = std::size_t(height);
    const std::size_t pieces =
        std::max<std::size_t>(1, std::min(rows, lineBytes * rows / PIECE_BYTES));
    auto firstRow = [&](std::size_t piece) { return piece * rows / pieces; };
    try
    {
        std::vector<std::uint8_t> lines(lineBytes * rows);
        const std::vector<std::uint8_t> none(rowBytes, 0);
        auto filter = [&](std::size_t piece)
        {
            std::string row(lineBytes, '\0'), candidate(lineBytes, '\0');
            for (std::size_t y = firstRow(piece); y < firstRow(piece + 1); ++y)
            {
                const std::uint8_t* line = pixels + y * rowBytes;
                encodeRow(line, y ? line - rowBytes : none.data(), rowBytes, step, filtered,
                          candidate, row);
                std::memcpy(&lines[y * lineBytes], row.data(), lineBytes);
            }
            return true;
        };
        std::vector<std::string> deflated(pieces);
        std::vector<uLong> adlers(pieces);
        auto deflatePieceOf = [&](std::size_t piece)
        {
            const std::size_t from = firstRow(piece) * lineBytes,
                              to = firstRow(piece + 1) * lineBytes;
            adlers[piece] = adler32_z(adler32(0, nullptr, 0), lines.data() + from, to - from);
            return deflatePiece(lines.data(), from, to, piece + 1 == pieces, deflated[piece]);
        };
        if (!inParallel(pieces, threads, filter) || !inParallel(pieces, threads, deflatePieceOf))
            return false;
        // zlib's header for a 32 KiB window at this level, the pieces, and the Adler-32 of
        // every byte.
        compressed.assign("\x78\x5E", 2);
        uLong adler = adler32(0, nullptr, 0);
        for (std::size_t piece = 0; piece < pieces; ++piece)
        {
            compressed += deflated[piece];
            const std::size_t bytes = (firstRow(piece + 1) - firstRow(piece)) * lineBytes;
            adler = adler32_combine(adler, adlers[piece], z_off_t(bytes));
        }
        const char check[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
        compressed.append(check, 4);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels,
               bool filtered, std::size_t threads, std::string& png)
{
    png.clear();
    try
    {
        std::string compressed;
        if (!deflateRows(pixels.data(), std::size_t(width) * std::size_t(channels), height,
                         std::size_t(channels), filtered, threads, compressed))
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
                   bool filtered, std::size_t threads)
{
    return encodePng(pixels, width, height, 1, filtered, threads, png);
}

bool encodeRgbaPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png,
                   std::size_t threads)
{
    return encodePng(pixels, width, height, 4, true, threads, png);
}
