/*
 * Builds synthetic pictures suited to each BMP format, times encodeBmp on them at several kernel
 * widths and sets each time against a plain memcpy. registerEncodeBenchmarks must run first: it
 * fills the file-level list of cases and the copy source, which the benchmarks then read while the
 * library runs them. printEncodeResults comes last and finds the times again by name, so benchName
 * and COPY_NAME tie the two halves together.
 */
#include "EncodeBench.h"

#include "BenchPictures.h"
#include "BmpPixels.h"

#include <viewer/image/Picture.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Image::BmpFormat;
using Image::KernelWidth;

const int SIZE = 1024;

// Distinct opaque colours for indices 0 to 255, every channel used.
uint32_t colourOf(unsigned i)
{
    // 17 is odd, so i * 17 + 3 takes 256 different values modulo 256 and red alone keeps the
    // colours apart. Red is the lowest byte, which a little-endian store puts first: index 1 gives
    // red 20, green 250 and blue 101, that is 0xFF65FA14.
    return 0xFF000000u | ((i * 17 + 3) & 0xFF) | ((255 - i * 5) & 0xFF) << 8 |
           ((i * 101 + i / 3) & 0xFF) << 16;
}

void putWord(unsigned char* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Every byte from noise; alpha from noise too, or 255.
Image::Picture noisePicture(bool alpha)
{
    Image::Picture picture;
    if (!picture.allocate(SIZE, SIZE))
        return picture;
    const Bytes values = noise(picture.byteSize());
    std::memcpy(picture.rgba(), values.data(), values.size());
    // The test of alpha sits in the loop condition, so with alpha wanted the loop ends at once and
    // the noise in every fourth byte stays.
    for (size_t i = 3; i < picture.byteSize() && !alpha; i += 4)
        picture.rgba()[i] = 255;
    picture.hasAlpha = alpha;
    return picture;
}

// Each pixel one of `colours` colours at random: no two neighbours alike more often than
// chance, the worst case for a palette coder.
Image::Picture palettePicture(unsigned colours)
{
    Image::Picture picture;
    if (!picture.allocate(SIZE, SIZE))
        return picture;
    const Bytes values = noise(picture.byteSize());
    // One noise byte decides each pixel. The palette sizes used, 256, 16 and 2, divide 256 evenly,
    // so the modulo favours no index.
    for (size_t i = 0; i < picture.byteSize(); i += 4)
        putWord(picture.rgba() + i, colourOf(values[i] % colours));
    return picture;
}

// Rows of runs of `shortest` to `longest` pixels, each of another of `colours` colours than
// the run before it (a run that meets the row's end is cut there).
Image::Picture runsPicture(unsigned colours, unsigned shortest, unsigned longest)
{
    Image::Picture picture;
    if (!picture.allocate(SIZE, SIZE))
        return picture;
    unsigned seed = 4242;
    unsigned char* p = picture.rgba();
    for (int y = 0; y < SIZE; ++y)
    {
        unsigned colour = 0;
        for (int x = 0; x < SIZE;)
        {
            seed = seed * 1103515245u + 12345u;
            const unsigned run = shortest + (seed >> 16) % (longest - shortest + 1);
            // The step is 1 to colours - 1, so modulo colours it cannot land on the same colour
            // again: with 16 colours, index 15 and the largest step of 15 give 30 % 16 = 14. At
            // least two colours are needed, or the inner modulo divides by zero.
            colour = (colour + 1 + (seed >> 8) % (colours - 1)) % colours;
            for (unsigned k = 0; k < run && x < SIZE; ++k, ++x, p += 4)
                putWord(p, colourOf(colour));
        }
    }
    return picture;
}

struct EncodeCase
{
    const char* name;
    BmpFormat format;
    const char* goal; // ours / memcpy of the input
    Image::Picture picture;
};

// The benchmarks hold pointers to these elements, so nothing may be added or removed once
// registration has begun.
std::vector<EncodeCase> cases;
Image::Picture copySource;

const struct
{
    const char* name;
    KernelWidth width;
} WIDTHS[] = {{"widest", KernelWidth::Widest},
              {"avx2", KernelWidth::Avx2},
              {"sse4.1", KernelWidth::Sse41},
              {"ssse3", KernelWidth::Ssse3},
              {"sse2", KernelWidth::Portable}};

void encodeOurs(benchmark::State& state, const EncodeCase* c, KernelWidth width)
{
    Image::limitKernelWidth(width);
    std::vector<unsigned char> out;
    std::string error;
    for (auto _ : state)
    {
        if (!Image::encodeBmp(c->picture, {c->format}, out, &error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The limit outlasts this function, so it is lifted here, after a failed encode too, or later
    // benchmarks would run narrowed.
    Image::limitKernelWidth(KernelWidth::Widest);
    // Counts input bytes, as copyInput does, so the two throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->picture.byteSize()));
}

void copyInput(benchmark::State& state)
{
    // Filling the target touches its pages before the timing starts.
    std::vector<unsigned char> to(copySource.byteSize(), 1);
    for (auto _ : state)
    {
        std::memcpy(to.data(), copySource.rgba(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}

const char* const COPY_NAME = "encode_memcpy_1024x1024x4";

std::string benchName(const EncodeCase& c, const char* width)
{
    return std::string("encode_") + c.name + "/" + width;
}

} // namespace

bool registerEncodeBenchmarks()
{
    const char* const rawGoal = "goal <= 2";
    const char* const paletteGoal = "goal <= 6";
    const char* const longRunsGoal = "goal <= 8";
    const char* const shortRunsGoal = "goal <= 15";
    cases.push_back({"rgb24", BmpFormat::Rgb24, rawGoal, noisePicture(false)});
    cases.push_back({"rgba32", BmpFormat::Rgba32, rawGoal, noisePicture(true)});
    cases.push_back({"rgb565", BmpFormat::Rgb565, rawGoal, noisePicture(false)});
    cases.push_back({"rgb555", BmpFormat::Rgb555, rawGoal, noisePicture(false)});
    cases.push_back({"pal8", BmpFormat::Palette8, paletteGoal, palettePicture(256)});
    cases.push_back({"pal4", BmpFormat::Palette4, paletteGoal, palettePicture(16)});
    cases.push_back({"pal1", BmpFormat::Palette1, paletteGoal, palettePicture(2)});
    cases.push_back({"rle8_runs_8_64", BmpFormat::Rle8, longRunsGoal, runsPicture(256, 8, 64)});
    cases.push_back({"rle4_runs_8_64", BmpFormat::Rle4, longRunsGoal, runsPicture(16, 8, 64)});
    cases.push_back({"rle8_runs_1_4", BmpFormat::Rle8, shortRunsGoal, runsPicture(256, 1, 4)});
    cases.push_back({"rle4_runs_1_4", BmpFormat::Rle4, shortRunsGoal, runsPicture(16, 1, 4)});
    copySource = noisePicture(false);
    if (copySource.empty())
        return false;
    std::vector<unsigned char> out;
    // One untimed encode of each case shows a failure here, before anything is registered.
    for (const EncodeCase& c : cases)
        if (c.picture.empty() || !Image::encodeBmp(c.picture, {c.format}, out))
            return false;

    benchmark::RegisterBenchmark(COPY_NAME, copyInput);
    for (const EncodeCase& c : cases)
        for (const auto& w : WIDTHS)
            benchmark::RegisterBenchmark(benchName(c, w.name).c_str(), encodeOurs, &c, w.width);
    return true;
}

void printEncodeResults(const RatioReporter& reporter)
{
    std::printf("\nencodeBmp / memcpy of its 1024 x 1024 RGBA input, warm memory, the output "
                "vector kept between calls; kernels as wide as this processor has, then held "
                "narrower:\n");
    for (const auto& w : WIDTHS)
        for (const EncodeCase& c : cases)
        {
            const std::string what = std::string("encodeBmp ") + c.name + " (" + w.name + ")";
            reporter.printRatio(what.c_str(), benchName(c, w.name), COPY_NAME, c.goal);
        }
}
