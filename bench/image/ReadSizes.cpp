// Bmp::read against decodeBmp on 24-bit files of 256, 512, 1024 and 2048 pixels square,
// from the page cache, with the allocator as a program finds it: no mallopt here, since how
// the heap grows and shrinks between reads is what is measured, with the minor page faults
// of an iteration beside the time. Each size is best run in a
// process of its own, as a program reading one kind of picture over and over would:
//     bench_image_read --benchmark_filter=/512/
#include "RatioReporter.h"

#include "BenchPictures.h"

#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

const int SIZES[] = {256, 512, 1024, 2048};

std::string dir;

long minorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per iteration: fresh pages are what the reuse of arrays saves.
void countFaults(benchmark::State& state, long before)
{
    state.counters["faults"] =
        benchmark::Counter(double(minorFaults() - before), benchmark::Counter::kAvgIterations);
}

std::string pathOf(int size)
{
    return dir + "/" + std::to_string(size) + ".bmp";
}

void readBmp(benchmark::State& state, int size)
{
    const std::string path = pathOf(size);
    Image::Bmp bmp;
    const long before = minorFaults();
    for (auto _ : state)
    {
        if (!bmp.read(path.c_str()))
        {
            state.SkipWithError(bmp.getErrorMessage().c_str());
            break;
        }
        benchmark::DoNotOptimize(bmp.getRgbData());
        benchmark::ClobberMemory();
    }
    countFaults(state, before);
}

void decodeFile(benchmark::State& state, int size)
{
    const std::string path = pathOf(size);
    Image::Picture picture;
    const long before = minorFaults();
    for (auto _ : state)
    {
        std::string error;
        if (!Image::decodeBmp(path.c_str(), picture, &error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(picture.rgba());
        benchmark::ClobberMemory();
    }
    countFaults(state, before);
}

std::string name(int size, const char* who)
{
    return "read_vs_decode/" + std::to_string(size) + "/" + who;
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench-read-XXXXXX";
    if (!mkdtemp(pattern))
    {
        std::printf("[ERROR] cannot make a temporary directory\n");
        return 0; // benchmarks report, they do not fail
    }
    dir = pattern;
    Image::Bmp writer;
    for (int size : SIZES)
    {
        if (!writer.save(pathOf(size).c_str(), size, size, 3,
                         noise(size_t(size) * size_t(size) * 3).data()))
        {
            std::printf("[ERROR] %s\n", writer.getErrorMessage().c_str());
            return 0;
        }
        benchmark::RegisterBenchmark(name(size, "read").c_str(), readBmp, size);
        benchmark::RegisterBenchmark(name(size, "decodeBmp").c_str(), decodeFile, size);
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (int size : SIZES)
    {
        const std::string what =
            "read / decodeBmp " + std::to_string(size) + "x" + std::to_string(size) + " 24-bit";
        reporter.printRatio(what.c_str(), name(size, "read"), name(size, "decodeBmp"),
                            "goal <= 1.5");
        std::remove(pathOf(size).c_str());
    }
    rmdir(dir.c_str());
    return 0;
}
