// bench_font_load: what loading a font from its files costs, on a font with four 2048 x 2048
// pages (grey PNG pages as fontgen writes them, and RGBA PNG pages), in time and in peak memory.
//
// - BM_LoadFontFile: BitmapFontData::loadFontFile, pages decoded and uploaded one at a time.
// - BM_LoadFontData: viewer::loadFontData, the same files with every page decoded and kept, no
//   OpenGL.
//
// Peak memory is the rise of the process's resident high-water mark over one load: the mark is
// reset (/proc/self/clear_refs) with the previous font gone, and glibc is told to map every
// large block on its own, so that freed pages leave the process instead of being reused unseen.
// The texture memory of the software renderer counts too. Each case reports it as peak_MiB.
//
// Needs a context (run through scripts/with-xvfb.sh); without a window it says so and stops.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "HiddenWindow.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/text/FontData.h>

namespace
{

constexpr int PAGE_SIZE = 2048;
constexpr int PAGE_COUNT = 4;
constexpr int GLYPHS_PER_ROW = 32; // 64-pixel cells: 1024 glyphs a page

std::string fontFolder;

// Reads a "VmRSS"-style line of /proc/self/status in kB; 0 when it is missing.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Glyph-like content: each cell a filled box with a hole, grey levels varying, so the PNG
// decoder has real work and the pages differ.
std::vector<unsigned char> pagePixels(int page, int channels)
{
    std::vector<unsigned char> pixels(std::size_t(PAGE_SIZE) * PAGE_SIZE * channels, 0);
    const int cell = PAGE_SIZE / GLYPHS_PER_ROW;
    for (int y = 0; y < PAGE_SIZE; ++y)
    {
        for (int x = 0; x < PAGE_SIZE; ++x)
        {
            const int cx = x % cell, cy = y % cell;
            const bool ink = cx > 8 && cx < cell - 8 && cy > 6 && cy < cell - 6 &&
                             !(cx > 20 && cx < cell - 20 && cy > 18 && cy < cell - 18);
            const unsigned char level =
                ink ? static_cast<unsigned char>(128 + ((x * 7 + y * 3 + page * 11) & 127)) : 0;
            unsigned char* p = &pixels[(std::size_t(y) * PAGE_SIZE + x) * channels];
            for (int c = 0; c < channels; ++c)
                p[c] = c == 3 ? level : static_cast<unsigned char>(level ^ (c * 40));
        }
    }
    return pixels;
}

// Writes <folder>/<name>.fnt and its pages; false when a file cannot be written.
bool writeFont(const std::string& name, int channels)
{
    const int cell = PAGE_SIZE / GLYPHS_PER_ROW;
    std::string text = "info face=\"Bench\" size=48\ncommon lineHeight=64 base=52 scaleW=" +
                       std::to_string(PAGE_SIZE) + " scaleH=" + std::to_string(PAGE_SIZE) +
                       " pages=" + std::to_string(PAGE_COUNT) + " packed=0\n";
    for (int page = 0; page < PAGE_COUNT; ++page)
    {
        const std::string file = name + "_" + std::to_string(page) + ".png";
        text += "page id=" + std::to_string(page) + " file=\"" + file + "\"\n";
        const std::vector<unsigned char> pixels = pagePixels(page, channels);
        if (!writePng(fontFolder + "/" + file, PAGE_SIZE, PAGE_SIZE, channels, pixels.data()))
            return false;
    }
    const int perPage = GLYPHS_PER_ROW * GLYPHS_PER_ROW;
    text += "chars count=" + std::to_string(perPage * PAGE_COUNT) + "\n";
    for (int id = 0; id < perPage * PAGE_COUNT; ++id)
    {
        const int page = id / perPage, slot = id % perPage;
        text += "char id=" + std::to_string(id + 32) +
                " x=" + std::to_string(slot % GLYPHS_PER_ROW * cell) +
                " y=" + std::to_string(slot / GLYPHS_PER_ROW * cell) +
                " width=" + std::to_string(cell) + " height=" + std::to_string(cell) +
                " xoffset=0 yoffset=0 xadvance=" + std::to_string(cell) +
                " page=" + std::to_string(page) + " chnl=15\n";
    }
    std::ofstream out(fontFolder + "/" + name + ".fnt", std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

const char* const fontNames[] = {"grey", "rgba"};

std::string fontPath(int kind)
{
    return fontFolder + "/" + fontNames[kind] + ".fnt";
}

// The peak of one load by `load`, in MiB above what the process held before it.
template <class Load> double peakMiB(Load load)
{
    resetPeak();
    const long before = statusKb("VmRSS");
    load();
    return static_cast<double>(statusKb("VmHWM") - before) / 1024.0;
}

void BM_LoadFontFile(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    bool ok = true;
    const double peak = peakMiB(
        [&]
        {
            BitmapFontData font;
            ok = font.loadFontFile(path.c_str());
            glFinish();
        });
    for (auto _ : state)
    {
        BitmapFontData font;
        ok = font.loadFontFile(path.c_str()) && ok;
        glFinish(); // the upload done, not only queued
    }
    if (!ok)
        state.SkipWithError("the font did not load");
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_LoadFontFile)->ArgName("pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadFontData(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    bool ok = true;
    auto load = [&]
    {
        viewer::FontData data;
        std::string error;
        ok = viewer::loadFontData(path.c_str(), data, error) && ok;
    };
    const double peak = peakMiB(load);
    for (auto _ : state)
        load();
    if (!ok)
        state.SkipWithError("the font did not load");
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_LoadFontData)->ArgName("pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Every block of 64 KiB or more mapped on its own and returned when freed: the high-water
    // mark then sees each load's own memory, not what an earlier one left in the heap.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 0);
    benchmark::Initialize(&argc, argv);
    char folderTemplate[] = "/tmp/bench_font_load_XXXXXX";
    if (!mkdtemp(folderTemplate))
    {
        std::printf("bench_font_load: cannot make a temporary folder\n");
        return 0;
    }
    fontFolder = folderTemplate;
    if (!writeFont(fontNames[0], 1) || !writeFont(fontNames[1], 4))
    {
        std::printf("bench_font_load: cannot write the fonts in %s\n", fontFolder.c_str());
        return 0;
    }
    if (glfwInit() != GLFW_TRUE)
    {
        std::printf("bench_font_load: no window system; nothing measured\n");
        return 0;
    }
    GLFWwindow* window = openHiddenWindow(64, 64, "bench_font_load");
    if (!window)
    {
        glfwTerminate();
        return 0;
    }
    BitmapFontData::setContextQuery(currentGlfwContext);
    benchmark::RunSpecifiedBenchmarks();
    BitmapFontData::setContextQuery(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    std::error_code ignored;
    std::filesystem::remove_all(fontFolder, ignored);
    benchmark::Shutdown();
    return 0;
}
