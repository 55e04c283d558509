/*
 * Builds one bitmap per kind in memory, times decodeBmp, wuffs and a bare memcpy, then prints
 * whether the pixels agree and how the times compare. Registration first fills the shared `files`
 * list, then hands the benchmarks pointers to its entries, so the list must not change until the
 * runs are over. Printing comes after the runs, walks the same list and finds each timing by
 * rebuilding the name it was registered under.
 */
#include "PeerBench.h"

#include "BenchPictures.h"
#include "WuffsPeer.h"

#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

const int SIZE = 1024;

struct KindFile
{
    const char* name;
    const char* goal; // ours / memcpy
    Bytes bytes;
};

// The benchmarks hold pointers to these entries: a push_back after registration could move them
// and leave the pointers dangling.
std::vector<KindFile> files;

// A picture of `colours` colours (0: any) and, when asked, alpha, from noise.
Image::Picture noisePicture(unsigned colours, bool alpha)
{
    Image::Picture picture;
    if (!picture.allocate(SIZE, SIZE))
        return picture;
    const Bytes values = noise(picture.byteSize());
    unsigned char* p = picture.rgba();
    for (size_t i = 0; i < picture.byteSize(); i += 4)
    {
        if (colours > 0)
        {
            // Red steps by 17, so up to 16 colours stay distinct: c = 15 gives 255, 180 and 1515
            // mod 256 = 235.
            const unsigned c = values[i] % colours;
            p[i] = (unsigned char)(c * 17);
            p[i + 1] = (unsigned char)(255 - c * 5);
            p[i + 2] = (unsigned char)(c * 101);
        }
        else
        {
            std::memcpy(p + i, values.data() + i, 3);
        }
        p[i + 3] = alpha ? values[i + 3] : 255;
    }
    picture.hasAlpha = alpha;
    return picture;
}

bool encoded(const char* name, const char* goal, unsigned colours, bool alpha,
             Image::BmpFormat format)
{
    KindFile f{name, goal, {}};
    if (!Image::encodeBmp(noisePicture(colours, alpha), {format}, f.bytes))
        return false;
    files.push_back(std::move(f));
    return true;
}

// Bmp::save's own 32-bit file (40-byte header, opaque) and its 8-bit one with a colourful
// table.
bool saved(const char* name, const char* goal, int channels)
{
    const Bytes pixels = noise(size_t(SIZE) * SIZE * size_t(channels));
    char dir[] = "/tmp/bench-peer-XXXXXX";
    // mkdtemp fills in the X's in place, so the name has to be a writable array.
    if (!mkdtemp(dir))
        return false;
    const std::string path = std::string(dir) + "/saved.bmp";
    Image::Bmp writer;
    bool ok = writer.save(path.c_str(), SIZE, SIZE, channels, pixels.data());
    KindFile f{name, goal, {}};
    if (std::FILE* in = std::fopen(path.c_str(), "rb"))
    {
        unsigned char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            f.bytes.insert(f.bytes.end(), buffer, buffer + n);
        std::fclose(in);
    }
    // Cleanup runs whether or not the save worked; the file goes first, since rmdir only removes
    // an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
    // Headers of 14 + 40 bytes and 256 table entries of 4 bytes make 1078, so a longer file has
    // room for the whole table that is rewritten from offset 54. The pixel indices behind it stay
    // as saved.
    ok = ok && f.bytes.size() > 1078;
    if (ok && channels == 1)
        colourTable(f.bytes.data() + 54);
    if (ok)
        files.push_back(std::move(f));
    return ok;
}

bool rle(const char* name, const char* goal, bool four, bool dithered)
{
    Bytes indices;
    // The indices are dropped: agreement() compares the two decoders with each other, not with the
    // source picture. `four` does not reach the dithered stream, so `dithered` goes with RLE8
    // only.
    const Bytes stream =
        dithered ? ditherStream(SIZE, SIZE, indices) : runsStream(SIZE, SIZE, four, indices);
    files.push_back({name, goal, rleFile(SIZE, SIZE, four, stream)});
    return true;
}

bool makeFiles()
{
    // The chain stops at the first kind that fails. Its order is also that of the benchmarks and
    // of the printed results.
    return encoded("rgb24", "goal <= 1.5", 0, false, Image::BmpFormat::Rgb24) &&
           saved("rgb32", "goal <= 1.5", 4) &&
           encoded("rgba32_v5", "goal <= 1.5", 0, true, Image::BmpFormat::Rgba32) &&
           encoded("rgb565", "goal <= 2", 0, false, Image::BmpFormat::Rgb565) &&
           encoded("rgb555", "goal <= 2", 0, false, Image::BmpFormat::Rgb555) &&
           saved("pal8", "goal <= 2", 1) &&
           encoded("pal4", "goal <= 2", 16, false, Image::BmpFormat::Palette4) &&
           encoded("pal1", "goal <= 2", 2, false, Image::BmpFormat::Palette1) &&
           rle("rle8_long_runs", "goal <= 3", false, false) &&
           rle("rle8_short_runs", "goal <= 3", false, true) &&
           rle("rle4", "goal <= 3", true, false);
}

// ---------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------

void decodeOurs(benchmark::State& state, const KindFile* f)
{
    Image::Picture picture;
    for (auto _ : state)
    {
        std::string error;
        if (!Image::decodeBmp(f->bytes.data(), f->bytes.size(), picture, &error))
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(picture.rgba());
        benchmark::ClobberMemory();
    }
}

void decodeWuffs(benchmark::State& state, const KindFile* f)
{
    std::vector<unsigned char> rgba;
    for (auto _ : state)
    {
        int w = 0, h = 0;
        if (!wuffsPeer::decode(f->bytes.data(), f->bytes.size(), rgba, w, h))
        {
            state.SkipWithError("wuffs refused the file");
            break;
        }
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
}

void copyOutput(benchmark::State& state)
{
    // Filling both arrays touches their pages before timing starts, so the loop measures the copy
    // of 1024 * 1024 * 4 = 4194304 bytes without first-touch page faults.
    std::vector<unsigned char> from(size_t(SIZE) * SIZE * 4, 1), to(from.size(), 2);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Registration and printing both build names here, so that they match exactly: rgb24 and "ours"
// give peer_rgb24/ours.
std::string benchName(const KindFile& f, const char* who)
{
    return std::string("peer_") + f.name + "/" + who;
}

const char* agreement(const KindFile& f)
{
    // Checked first: without wuffs its decode always fails, which would read as a refusal below.
    if (!wuffsPeer::available())
        return "wuffs absent";
    Image::Picture picture;
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    if (!Image::decodeBmp(f.bytes.data(), f.bytes.size(), picture) ||
        !wuffsPeer::decode(f.bytes.data(), f.bytes.size(), rgba, w, h))
        return "NO (one refused it)";
    // Sizes are compared before memcmp, so it cannot run past the shorter buffer; one differing
    // byte, alpha included, gives NO.
    return w == picture.width && h == picture.height && rgba.size() == picture.byteSize() &&
                   std::memcmp(rgba.data(), picture.rgba(), rgba.size()) == 0
               ? "yes"
               : "NO";
}

} // namespace

bool registerPeerBenchmarks()
{
    if (!makeFiles())
        return false;
    benchmark::RegisterBenchmark("peer_memcpy_1024x1024x4", copyOutput);
    for (const KindFile& f : files)
    {
        // `f` refers to the entry inside `files`, so its address outlives this loop.
        benchmark::RegisterBenchmark(benchName(f, "ours").c_str(), decodeOurs, &f);
        if (wuffsPeer::available())
            benchmark::RegisterBenchmark(benchName(f, "wuffs").c_str(), decodeWuffs, &f);
    }
    return true;
}

void printPeerResults(const RatioReporter& reporter)
{
    std::printf("\ndecodeBmp against wuffs v0.4 and a warm memcpy of the output, 1024 x 1024, "
                "from memory:\n");
    if (!wuffsPeer::available())
        std::printf("wuffs: skipped (its release was not found when this was built)\n");
    for (const KindFile& f : files)
        std::printf("pixels agree with wuffs on %s: %s\n", f.name, agreement(f));
    for (const KindFile& f : files)
    {
        const std::string what = std::string(f.name) + ": ours / memcpy";
        reporter.printRatio(what.c_str(), benchName(f, "ours"), "peer_memcpy_1024x1024x4", f.goal);
        reporter.printRatio((std::string(f.name) + ": ours / wuffs").c_str(), benchName(f, "ours"),
                            benchName(f, "wuffs"), "goal <= 1");
        reporter.printRatio((std::string(f.name) + ": wuffs / memcpy").c_str(),
                            benchName(f, "wuffs"), "peer_memcpy_1024x1024x4");
    }
}
