// The codec's decoders of the foreign formats (Formats.h: libspng, libjpeg-turbo, our TGA and
// PNM readers) against stb_image, which bmpconv and the font's pages used before, on the same
// 1024 x 1024 pictures held in memory, side by side in one run; prints the ratios ours / stb's.
// The pictures are a smooth gradient with a little noise, as a font page or a photo is neither
// flat nor random; stb_image_write makes the PNG, JPEG and RLE TGA, the PPM is written here.
#include "RatioReporter.h"
#include <viewer/image/Formats.h>

#include "BenchPictures.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

const int SIZE = 1024;

struct Input
{
    const char* name;
    Bytes bytes;
};

std::vector<Input> inputs;

void append(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

Bytes picture(int channels)
{
    const Bytes grain = noise(size_t(SIZE) * SIZE);
    Bytes pixels(size_t(SIZE) * SIZE * channels);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const size_t i = size_t(y) * SIZE + size_t(x);
                const int base = c == 3 ? 255 - (x + y) / 8 : (x * (c + 1) + y * (3 - c)) / 16;
                pixels[i * channels + c] = (unsigned char)((base + (grain[i] & 7)) & 255);
            }
    return pixels;
}

bool makeInputs()
{
    const Bytes rgba = picture(4);
    const Bytes rgb = picture(3);
    Input png{"png", {}}, jpeg{"jpeg", {}}, tga{"tga_rle", {}};
    stbi_write_png_compression_level = 6;
    stbi_write_tga_with_rle = 1;
    if (!stbi_write_png_to_func(append, &png.bytes, SIZE, SIZE, 4, rgba.data(), SIZE * 4) ||
        !stbi_write_jpg_to_func(append, &jpeg.bytes, SIZE, SIZE, 3, rgb.data(), 90) ||
        !stbi_write_tga_to_func(append, &tga.bytes, SIZE, SIZE, 4, rgba.data()))
        return false;
    const std::string header =
        "P6\n" + std::to_string(SIZE) + " " + std::to_string(SIZE) + "\n255\n";
    Input ppm{"ppm", Bytes(header.begin(), header.end())};
    ppm.bytes.insert(ppm.bytes.end(), rgb.begin(), rgb.end());
    inputs = {std::move(png), std::move(jpeg), std::move(tga), std::move(ppm)};
    return true;
}

void ours(benchmark::State& state, const Input* input)
{
    Image::Picture picture;
    for (auto _ : state)
    {
        // A fresh picture each time, as bmpconv and the page loader decode one file once.
        picture.clear();
        if (!Image::decodePicture(input->bytes.data(), input->bytes.size(), picture))
        {
            state.SkipWithError("decodePicture refused the picture");
            return;
        }
        benchmark::DoNotOptimize(picture.rgba());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

void stb(benchmark::State& state, const Input* input)
{
    for (auto _ : state)
    {
        int w = 0, h = 0, n = 0;
        unsigned char* rgba =
            stbi_load_from_memory(input->bytes.data(), int(input->bytes.size()), &w, &h, &n, 4);
        if (!rgba)
        {
            state.SkipWithError("stb_image refused the picture");
            return;
        }
        benchmark::DoNotOptimize(rgba);
        stbi_image_free(rgba);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (!makeInputs())
    {
        std::fprintf(stderr, "bench_formats: cannot make the pictures\n");
        return 1;
    }
    for (const Input& input : inputs)
    {
        benchmark::RegisterBenchmark((std::string(input.name) + "/ours").c_str(), ours, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(input.name) + "/stb").c_str(), stb, &input)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Input& input : inputs)
    {
        const std::string name = input.name;
        reporter.printRatio(input.name, name + "/ours", name + "/stb");
    }
    benchmark::Shutdown();
    return 0;
}
