// Reads the same bitmap files with Image::Bmp and with stb_image, side by
// side, and prints the time ratios, ours / stb's; also the speed of
// decodeRLE8 on long runs, in GB/s of output. The files are written once to a
// temporary directory and then read from the page cache.
//
// stb_image does not read RLE8 files, so its side of that comparison reads
// the same picture stored uncompressed.
//
// The reader is also measured against a plain fread of the same file, the
// floor of any reader, in the way an independent harness would: both sides
// live in other translation units and every result is stored. Each pair runs
// twice: with warm memory (the allocator hands back the pages of the last
// read) and with fresh memory (every large array is a new mapping, so its
// pages fault in on first touch, as on a program's first read of a picture).
// The goals are stated on fresh memory.
#include "RatioReporter.h"
#include <viewer/image/Bmp.h>

#include "BenchPictures.h"
#include "DecodeBench.h"
#include "EncodeBench.h"
#include "KindsBench.h"
#include "PeerBench.h"
#include "PlainRead.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int RLE_SIZE = 2048;

std::string tempDir;
std::string path24;   // 512 x 512, 24-bit, bottom-up
std::string path32;   // 2048 x 2048, 32-bit, bottom-up
std::string pathRle8; // 2048 x 2048, RLE8, bottom-up
std::string path8;    // the same picture, 8-bit uncompressed
Bytes rleStream;      // the RLE8 file's pixel bytes

bool makeFiles()
{
    char pattern[] = "/tmp/bench-image-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    tempDir = pattern;
    path24 = tempDir + "/512x512x24.bmp";
    path32 = tempDir + "/2048x2048x32.bmp";
    pathRle8 = tempDir + "/2048x2048_rle8.bmp";
    path8 = tempDir + "/2048x2048x8.bmp";

    Image::Bmp writer;
    Bytes decoded;
    rleStream = runsStream(RLE_SIZE, RLE_SIZE, false, decoded);
    return writer.save(path24.c_str(), 512, 512, 3, noise(512 * 512 * 3).data()) &&
           writer.save(path32.c_str(), 2048, 2048, 4, noise(size_t(2048) * 2048 * 4).data()) &&
           writeBytes(pathRle8, rleFile(RLE_SIZE, RLE_SIZE, false, rleStream)) &&
           writer.save(path8.c_str(), RLE_SIZE, RLE_SIZE, 1, decoded.data());
}

void removeFiles()
{
    for (const std::string* p : {&path24, &path32, &pathRle8, &path8})
        std::remove(p->c_str());
    rmdir(tempDir.c_str());
}

// ---------------------------------------------------------------------------
// Memory and results
// ---------------------------------------------------------------------------

enum class Memory
{
    WARM,
    FRESH,
};

const char* memoryName(Memory memory)
{
    return memory == Memory::WARM ? "warm" : "fresh";
}

// Set before each benchmark, for both sides alike. Fresh: arrays from 128 KiB
// up are mappings of their own, returned to the system when released, so
// each read faults its pages in anew. Warm: nothing is mapped or trimmed
// below 32 MiB, so the heap keeps the pages of the last read for the next.
void useMemory(Memory memory)
{
    if (memory == Memory::FRESH)
    {
        malloc_trim(0);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    else
    {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
}

// Every result is stored, as a user's code keeps what it reads: its last
// byte goes to memory the compiler must assume is read later.
unsigned char kept[256];
size_t keptCount = 0;

void keep(const unsigned char* bytes, size_t size)
{
    kept[keptCount++ % sizeof kept] = size ? bytes[size - 1] : 0;
    benchmark::ClobberMemory();
}

int64_t fileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

// ---------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------

void readOurs(benchmark::State& state, const std::string* path)
{
    useMemory(Memory::WARM);
    Image::Bmp bmp;
    for (auto _ : state)
    {
        if (!bmp.read(path->c_str()))
        {
            state.SkipWithError(bmp.getErrorMessage().c_str());
            break;
        }
        benchmark::DoNotOptimize(bmp.getRgbData());
    }
}

void readStb(benchmark::State& state, const std::string* path, int channels)
{
    useMemory(Memory::WARM);
    for (auto _ : state)
    {
        int w, h, n;
        unsigned char* pixels = stbi_load(path->c_str(), &w, &h, &n, channels);
        if (!pixels)
        {
            state.SkipWithError(stbi_failure_reason());
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void readStored(benchmark::State& state, const std::string* path, Memory memory)
{
    useMemory(memory);
    Image::Bmp bmp;
    for (auto _ : state)
    {
        if (!bmp.read(path->c_str()))
        {
            state.SkipWithError(bmp.getErrorMessage().c_str());
            break;
        }
        keep(bmp.getRgbData(), size_t(bmp.getDataSize()));
    }
}

void freadStored(benchmark::State& state, const std::string* path, Memory memory)
{
    useMemory(memory);
    const int64_t size = fileSize(*path);
    for (auto _ : state)
    {
        unsigned char* bytes = size >= 0 ? freadWholeFile(path->c_str(), size_t(size)) : nullptr;
        if (!bytes)
        {
            state.SkipWithError("fread failed");
            break;
        }
        keep(bytes, size_t(size));
        std::free(bytes);
    }
}

void decodeLongRuns(benchmark::State& state)
{
    Bytes out(size_t(RLE_SIZE) * RLE_SIZE);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Image::Bmp::decodeRLE8(rleStream.data(), int(rleStream.size()),
                                                        out.data(), int(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// Pixels as both decoders see them agree, or the timings would mean nothing.
bool samePixels(const std::string& path, int channels)
{
    Image::Bmp bmp;
    int w, h, n;
    unsigned char* theirs = stbi_load(path.c_str(), &w, &h, &n, channels);
    const bool same = bmp.read(path.c_str()) && theirs && w == bmp.getWidth() &&
                      h == bmp.getHeight() &&
                      std::memcmp(theirs, bmp.getRgbData(), size_t(bmp.getDataSize())) == 0;
    stbi_image_free(theirs);
    return same;
}

struct PlainCase
{
    const char* name;
    const std::string* path;
    const char* goal;
};

const PlainCase PLAIN_CASES[] = {
    {"24bit_512", &path24, "goal <= 6"},
    {"32bit_2048", &path32, "goal <= 3"},
    {"rle8_2048", &pathRle8, nullptr},
};

} // namespace

int main(int argc, char** argv)
{
    // Before anything grows the heap, so the fresh runs below find it small.
    useMemory(Memory::FRESH);
    if (!makeFiles())
    {
        std::printf("[ERROR] cannot write the benchmark files\n");
        return 0; // benchmarks report, they do not fail
    }

    std::printf("pixels agree with stb_image: 24-bit %s, 32-bit %s\n",
                samePixels(path24, 3) ? "yes" : "NO", samePixels(path32, 4) ? "yes" : "NO");
    int w, h, n;
    unsigned char* rle = stbi_load(pathRle8.c_str(), &w, &h, &n, 0);
    std::printf("stb_image on the RLE8 file: %s\n", rle ? "read" : stbi_failure_reason());
    stbi_image_free(rle);

    // Fresh memory first: once a warm run has grown the heap, its free
    // chunks would be handed out again and the memory would not be fresh.
    for (Memory memory : {Memory::FRESH, Memory::WARM})
        for (const PlainCase& c : PLAIN_CASES)
        {
            const std::string suffix = std::string(c.name) + "/" + memoryName(memory);
            benchmark::RegisterBenchmark(("read/" + suffix).c_str(), readStored, c.path, memory);
            benchmark::RegisterBenchmark(("fread/" + suffix).c_str(), freadStored, c.path, memory);
        }
    benchmark::RegisterBenchmark("read_24bit_512/ours", readOurs, &path24);
    benchmark::RegisterBenchmark("read_24bit_512/stb", readStb, &path24, 3);
    benchmark::RegisterBenchmark("read_32bit_2048/ours", readOurs, &path32);
    benchmark::RegisterBenchmark("read_32bit_2048/stb", readStb, &path32, 4);
    benchmark::RegisterBenchmark("read_rle8_2048/ours", readOurs, &pathRle8);
    benchmark::RegisterBenchmark("read_rle8_2048/stb_uncompressed", readStb, &path8, 0);
    benchmark::RegisterBenchmark("decodeRLE8_long_runs", decodeLongRuns);
    const bool decodeFiles = registerDecodeBenchmarks();
    if (!decodeFiles)
        std::printf("[ERROR] cannot write the decodeBmp benchmark files\n");
    const bool peerFiles = registerPeerBenchmarks();
    if (!peerFiles)
        std::printf("[ERROR] cannot make the files of the peer benchmarks\n");
    const bool kindFiles = registerKindsBenchmarks();
    if (!kindFiles)
        std::printf("[ERROR] cannot make the files of the kinds' benchmarks\n");
    const bool encodePictures = registerEncodeBenchmarks();
    if (!encodePictures)
        std::printf("[ERROR] cannot make or encode the encodeBmp benchmark pictures\n");

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    reporter.printRatio("512x512 24-bit", "read_24bit_512/ours", "read_24bit_512/stb");
    reporter.printRatio("2048x2048 32-bit", "read_32bit_2048/ours", "read_32bit_2048/stb");
    reporter.printRatio("2048x2048 RLE8 (stb: uncompressed)", "read_rle8_2048/ours",
                        "read_rle8_2048/stb_uncompressed");
    if (const RatioReporter::Times* rle = reporter.find("decodeRLE8_long_runs"))
        std::printf("decodeRLE8 on long runs: %.2f GB/s of output\n", rle->bytesPerSecond / 1e9);

    std::printf("\nread / fread of the same file (goals on fresh memory):\n");
    for (const PlainCase& c : PLAIN_CASES)
        for (Memory memory : {Memory::WARM, Memory::FRESH})
        {
            const std::string suffix = std::string(c.name) + "/" + memoryName(memory);
            const std::string what = "read / fread " + suffix;
            reporter.printRatio(what.c_str(), "read/" + suffix, "fread/" + suffix,
                                memory == Memory::FRESH ? c.goal : nullptr);
        }
    for (Memory memory : {Memory::WARM, Memory::FRESH})
    {
        const std::string name = std::string("read/rle8_2048/") + memoryName(memory);
        if (const RatioReporter::Times* t = reporter.find(name))
            std::printf("RLE8 whole read, %s memory: %.3f ms (goal: half the time of the reader "
                        "before its rework)\n",
                        memoryName(memory), t->real * 1e3);
    }

    if (decodeFiles)
        printDecodeResults(reporter);
    if (peerFiles)
        printPeerResults(reporter);
    if (encodePictures)
        printEncodeResults(reporter);
    if (kindFiles)
        printKindsResults(reporter);

    removeFiles();
    return 0;
}
