/*
 * Times decodeBmp against stb_image on generated bitmaps, read from memory and from disk.
 * registerDecodeBenchmarks writes the files to a new temporary directory and registers the
 * benchmarks, which keep pointers to the file-scope DecodeFile objects. Once they have run,
 * printDecodeResults compares the pixels, finds the times by the names benchName builds, and
 * deletes the files, so nothing can be decoded from disk after it.
 */
#include "DecodeBench.h"

#include "BenchPictures.h"

#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// One bitmap held twice, in memory and on disk with the same bytes, so both sources give a decoder
// the same work.
struct DecodeFile
{
    // Forms both the file name and the benchmark name, so it must be unique.
    const char* name;
    std::string path;
    Bytes bytes;
};

std::string dir;
// The files in the order of the comparisons; the RLE8 file's stb side is
// the uncompressed 8-bit twin.
DecodeFile rgb24{"24bit_512", {}, {}};
DecodeFile rgb32{"32bit_2048", {}, {}};
DecodeFile pal8{"pal8_1024", {}, {}};
// stb_image does not read run-length coded bitmaps, so it gets a twin holding the same picture
// uncompressed.
DecodeFile rle8{"rle8_2048", {}, {}};
DecodeFile rle8Twin{"rle8_2048_uncompressed", {}, {}};
DecodeFile rle4{"rle4_2048", {}, {}};
DecodeFile dither{"rle8_dither_2048", {}, {}};
DecodeFile ditherTwin{"rle8_dither_2048_uncompressed", {}, {}};

// Wide enough for runsStream's literal stretch at pixel 512 in every row.
const int RLE_SIZE = 2048;

bool writeDecodeFile(DecodeFile& f, Bytes bytes)
{
    f.path = dir + "/" + f.name + ".bmp";
    f.bytes = std::move(bytes);
    return writeBytes(f.path, f.bytes);
}

// A file written by the codec's own writer, its grey table made colourful.
bool save(DecodeFile& f, int width, int height, int channels, const Bytes& pixels)
{
    f.path = dir + "/" + f.name + ".bmp";
    Image::Bmp writer;
    if (!writer.save(f.path.c_str(), width, height, channels, pixels.data()))
        return false;
    std::ifstream in(f.path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 1078 is 54 header bytes plus 256 colours of 4 bytes. The twins thus get the same colours as
    // rleFile's files, without which samePixels would find them different.
    if (channels == 1 && bytes.size() >= 1078)
        colourTable(bytes.data() + 54);
    return writeDecodeFile(f, std::move(bytes));
}

bool makeFiles()
{
    // mkdtemp overwrites the X's with the name it chose, so this must be a writable array.
    char pattern[] = "/tmp/bench-decode-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    dir = pattern;
    Bytes indices8;
    Bytes indices4;
    Bytes ditherIndices;
    // The stream makers also fill the index pictures, so they run before the twins are saved from
    // them.
    const Bytes ditherRuns = ditherStream(RLE_SIZE, RLE_SIZE, ditherIndices);
    const Bytes stream8 = runsStream(RLE_SIZE, RLE_SIZE, false, indices8);
    const Bytes stream4 = runsStream(RLE_SIZE, RLE_SIZE, true, indices4);
    return save(rgb24, 512, 512, 3, noise(512 * 512 * 3)) &&
           save(rgb32, 2048, 2048, 4, noise(size_t(2048) * 2048 * 4)) &&
           save(pal8, 1024, 1024, 1, noise(1024 * 1024)) &&
           writeDecodeFile(rle8, rleFile(RLE_SIZE, RLE_SIZE, false, stream8)) &&
           save(rle8Twin, RLE_SIZE, RLE_SIZE, 1, indices8) &&
           writeDecodeFile(rle4, rleFile(RLE_SIZE, RLE_SIZE, true, stream4)) &&
           writeDecodeFile(dither, rleFile(RLE_SIZE, RLE_SIZE, false, ditherRuns)) &&
           save(ditherTwin, RLE_SIZE, RLE_SIZE, 1, ditherIndices);
}

// ---------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------

void decodeOurs(benchmark::State& state, const DecodeFile* f, bool fromFile)
{
    // Declared outside the loop so that its size can be read afterwards for the byte count.
    Image::Picture picture;
    for (auto _ : state)
    {
        std::string error;
        const bool ok = fromFile
                            ? Image::decodeBmp(f->path.c_str(), picture, &error)
                            : Image::decodeBmp(f->bytes.data(), f->bytes.size(), picture, &error);
        if (!ok)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(picture.rgba());
        benchmark::ClobberMemory();
    }
    // Throughput counts decoded RGBA bytes, not file bytes: a 2048 by 2048 picture adds 16,777,216
    // a round, however small its coded file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.byteSize()));
}

void decodeStb(benchmark::State& state, const DecodeFile* f, bool fromFile)
{
    for (auto _ : state)
    {
        int w, h, n;
        // The final 4 asks for RGBA whatever the file holds, as decodeBmp delivers; n receives the
        // file's own channel count.
        unsigned char* pixels =
            fromFile ? stbi_load(f->path.c_str(), &w, &h, &n, 4)
                     : stbi_load_from_memory(f->bytes.data(), int(f->bytes.size()), &w, &h, &n, 4);
        if (!pixels)
        {
            state.SkipWithError(stbi_failure_reason());
            break;
        }
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
        // Freed within the round, so stb's time includes giving back its buffer.
        stbi_image_free(pixels);
    }
}

struct Comparison
{
    const DecodeFile* ours;
    const DecodeFile* theirs;
};

const Comparison COMPARISONS[] = {
    {&rgb24, &rgb24}, {&rgb32, &rgb32}, {&pal8, &pal8}, {&rle8, &rle8Twin}, {&dither, &ditherTwin}};

// Registration and lookup both build names here, so they cannot drift apart. Example:
// decode_rle8_2048/memory/ours. The stb side is also named after our file, even when it reads the
// twin.
std::string benchName(const DecodeFile* f, const char* source, const char* who)
{
    return std::string("decode_") + f->name + "/" + source + "/" + who;
}

// Red, green and blue agree (stb keeps a 40-byte 32-bit file's fourth byte
// as alpha, where decodeBmp takes it as opaque); alpha is compared too when
// the file has none.
bool samePixels(const DecodeFile& ours, const DecodeFile& theirs)
{
    Image::Picture picture;
    int w = 0, h = 0, n = 0;
    unsigned char* stb =
        stbi_load_from_memory(theirs.bytes.data(), int(theirs.bytes.size()), &w, &h, &n, 4);
    // The order matters: the sizes are compared only after both decoders succeeded, and the loop
    // below touches pixels only if the sizes agree.
    bool same = Image::decodeBmp(ours.bytes.data(), ours.bytes.size(), picture) && stb &&
                w == picture.width && h == picture.height;
    const bool withAlpha = n != 4;
    // Every fourth byte is alpha (i = 3, 7, 11) and is passed over when stb reports 4 channels.
    // The loop stops at the first difference.
    for (size_t i = 0; same && i < picture.byteSize(); ++i)
        same = (i % 4 == 3 && !withAlpha) || stb[i] == picture.rgba()[i];
    stbi_image_free(stb);
    return same;
}

} // namespace

// Must succeed before the benchmarks run; on false nothing has been registered.
bool registerDecodeBenchmarks()
{
    if (!makeFiles())
        return false;
    for (const char* source : {"memory", "file"})
    {
        const bool fromFile = std::strcmp(source, "file") == 0;
        for (const Comparison& c : COMPARISONS)
        {
            benchmark::RegisterBenchmark(benchName(c.ours, source, "ours").c_str(), decodeOurs,
                                         c.ours, fromFile);
            benchmark::RegisterBenchmark(benchName(c.ours, source, "stb").c_str(), decodeStb,
                                         c.theirs, fromFile);
        }
    }
    // RLE4 has no uncompressed twin, so it is timed alone and judged by throughput instead of a
    // ratio.
    benchmark::RegisterBenchmark(benchName(&rle4, "memory", "ours").c_str(), decodeOurs, &rle4,
                                 false);
    return true;
}

void printDecodeResults(const RatioReporter& reporter)
{
    std::printf("\ndecodeBmp / stb_image (4 channels), warm memory:\n");
    for (const Comparison& c : COMPARISONS)
        std::printf("pixels agree on %s: %s\n", c.ours->name,
                    samePixels(*c.ours, *c.theirs) ? "yes" : "NO");
    for (const char* source : {"memory", "file"})
        for (const Comparison& c : COMPARISONS)
        {
            const std::string what = std::string("decodeBmp ") + c.ours->name + " from " + source;
            reporter.printRatio(what.c_str(), benchName(c.ours, source, "ours"),
                                benchName(c.ours, source, "stb"), "goal <= 1.0");
        }
    for (const DecodeFile* f : {&rle8, &dither, &rle4})
        if (const RatioReporter::Times* t = reporter.find(benchName(f, "memory", "ours")))
            std::printf("decodeBmp %s: %.2f GB/s of RGBA output; goal >= 1\n", f->name,
                        t->bytesPerSecond / 1e9);

    // Has to list every file makeFiles wrote, because rmdir removes only an empty directory.
    for (const DecodeFile* f :
         {&rgb24, &rgb32, &pal8, &rle8, &rle8Twin, &rle4, &dither, &ditherTwin})
        std::remove(f->path.c_str());
    rmdir(dir.c_str());
}
