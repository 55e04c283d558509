/*
 * Builds the benchmarks' pictures and run-length coded bitmaps from fixed formulas and seeds, so
 * every run of the program measures the same bytes. The two stream makers write the codes and the
 * plain indices in one loop, which keeps both descriptions of the picture equal and lets one
 * decoder's output be checked against another's. rleFile then puts headers and colourTable's
 * colours before such a stream, and writeBytes stores the result.
 */
#include "BenchPictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// Writes the low `size` bytes of v, lowest first, as bitmap headers need: 1078 in 4 bytes becomes
// 36 04 00 00 in hex. The bytes must already exist in b.
void put(Bytes& b, size_t at, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + size_t(i)] = (unsigned char)(v >> (8 * i));
}

} // namespace

Bytes noise(size_t size)
{
    Bytes pixels(size);
    for (size_t i = 0; i < size; ++i)
        pixels[i] = (unsigned char)((i * 2654435761u) >> 13);
    return pixels;
}

// Fills 1024 bytes, which the caller provides. Green is 255 - i, so no two entries can be equal.
void colourTable(unsigned char* table)
{
    for (int i = 0; i < 256; ++i)
    {
        table[i * 4] = (unsigned char)(i * 7);
        table[i * 4 + 1] = (unsigned char)(255 - i);
        table[i * 4 + 2] = (unsigned char)(i ^ 0x5A);
        table[i * 4 + 3] = 0;
    }
}

Bytes ditherStream(int width, int height, Bytes& indices)
{
    Bytes out;
    indices.clear();
    unsigned seed = 777;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width;)
        {
            seed = seed * 1103515245u + 12345u;
            // The last run is cut at the row's edge, so no run crosses into the next row.
            const int run = std::min(1 + int((seed >> 16) % 4), width - x);
            const unsigned char v = (unsigned char)(x / 32 + y / 32 + (seed >> 28));
            out.insert(out.end(), {(unsigned char)run, v});
            indices.insert(indices.end(), size_t(run), v);
            x += run;
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

Bytes runsStream(int width, int height, bool four, Bytes& indices)
{
    Bytes out;
    indices.clear();
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
    {
        int x = 0;
        while (x < width)
        {
            seed = seed * 1103515245u + 12345u;
            const int left = width - x;
            // Runs are cut to end at 512, so a wide enough row always lands here. The pair 0, 8
            // opens 8 literal pixels: 8 bytes in RLE8, 4 in RLE4. Both are even, so the padding
            // byte that odd literal stretches need never arises.
            if (x == 512 && left >= 8)
            {
                out.insert(out.end(), {0, 8});
                for (int k = 0; k < (four ? 4 : 8); ++k)
                {
                    const unsigned char v = (unsigned char)(seed >> (k * 3));
                    out.push_back(v);
                    if (four)
                        indices.insert(indices.end(),
                                       {(unsigned char)(v >> 4), (unsigned char)(v & 15)});
                    else
                        indices.push_back(v);
                }
                x += 8;
                continue;
            }
            // At most 160 + 95 = 255, the largest count one byte holds.
            int run = 160 + int((seed >> 16) % 96);
            if (x < 512 && x + run > 512)
                run = 512 - x;
            run = std::min(run, left);
            const unsigned char v = (unsigned char)((y / 16 + x / 256) * 7);
            out.insert(out.end(), {(unsigned char)run, v});
            // An RLE4 run starts with the high half of its byte: v = 0x15 gives 1, 5, 1, 5.
            for (int k = 0; k < run; ++k)
                indices.push_back(four ? (unsigned char)(k % 2 ? v & 15 : v >> 4) : v);
            x += run;
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

Bytes rleFile(int width, int height, bool four, const Bytes& stream)
{
    const size_t colours = four ? 16 : 256;
    Bytes file(54 + colours * 4, 0);
    file[0] = 'B';
    file[1] = 'M';
    put(file, 2, uint32_t(file.size() + stream.size()), 4);
    // The pixels start where the file ends so far, 54 + 1024 = 1078 for RLE8 and 54 + 64 = 118 for
    // RLE4, so this must be set before the stream is appended.
    put(file, 10, uint32_t(file.size()), 4);
    put(file, 14, 40, 4);
    put(file, 18, uint32_t(width), 4);
    put(file, 22, uint32_t(height), 4);
    put(file, 26, 1, 2);
    put(file, 28, four ? 4 : 8, 2);
    // Compression 1 stands for RLE8 and 2 for RLE4; it has to agree with the bit depth above.
    put(file, 30, four ? 2 : 1, 4);
    put(file, 34, uint32_t(stream.size()), 4);
    put(file, 46, uint32_t(colours), 4);
    Bytes table(1024);
    colourTable(table.data());
    std::memcpy(file.data() + 54, table.data(), colours * 4);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

bool writeBytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose flushes the last buffered bytes and can fail, so its result counts too. It stands
    // first so that the file is closed even after a short write.
    return std::fclose(out) == 0 && ok;
}
