// bench_font_load: what loading a font from its files costs, on a font with four 2048 x 2048
// pages (grey PNG pages as fontgen writes them, and RGBA PNG pages), in time and in peak memory.
//
// - BM_StreamingLoad: the loader as loadFontFile was before it went through a FontData, the peer:
//   each page decoded to RGBA, kept in its channels and made a texture of them, with mipmaps,
//   before the next is decoded, so that one page's pixels are held at a time beside the
//   textures. (Pages are now prepared without the RGBA picture where they are grey PNGs.)
// - BM_LoadFontFile: BitmapFontData::loadFontFile (loadFontData's steps and the moving upload).
// - BM_LoadFontData: viewer::loadFontData, the same files with every page decoded and kept in its
//   channels, no OpenGL.
// - BM_LoadFontDataThenUpload: loadFontData, then BitmapFontData::loadFont of the FontData, which
//   the caller keeps (both copies of the pages are held at the end).
// - BM_LoadFontDataThenUploadMoved: the same with the FontData moved in, each page's pixels given
//   back once uploaded.
//
// Goal: loading with loadFontData and then uploading costs no more than the streaming loader:
// loadFontFile and the moved two-step at most its time and peak (ratios printed at the end,
// "goal <= 1", time within the machine's noise); the kept FontData costs its pages once more,
// the grey ones one byte a texel.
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
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "HiddenWindow.h"
#include "RatioReporter.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/text/FontData.h>
#include <viewer/text/FontPages.h>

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

// Each benchmark's peak, by its name, for the comparison at the end.
std::map<std::string, double> peaks;

// Times `load` (which returns whether the font loaded) and reports the peak of one load.
template <class Load> void measureLoad(benchmark::State& state, const char* name, Load load)
{
    bool ok = true;
    const double peak = peakMiB([&] { ok = load(); });
    for (auto _ : state)
        ok = load() && ok;
    if (!ok)
        state.SkipWithError("the font did not load");
    state.counters["peak_MiB"] = peak;
    peaks[std::string(name) + "/pages:" + std::to_string(state.range(0))] = peak;
}

// A texture of the page's channels as the font makes it: one-channel pages as red, read in
// alpha; grey and alpha as red and green; mipmaps made.
GLuint streamedTexture(const viewer::FontPage& page)
{
    GLenum format = GL_RGBA;
    switch (page.layout)
    {
    case viewer::PageLayout::Grey:
    case viewer::PageLayout::Alpha:
        format = GL_RED;
        break;
    case viewer::PageLayout::GreyAlpha:
        format = GL_RG;
        break;
    case viewer::PageLayout::Rgb:
        format = GL_RGB;
        break;
    case viewer::PageLayout::Rgba:
        break;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), page.width, page.height, 0, format,
                 GL_UNSIGNED_BYTE, page.pixels());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

bool streamingLoad(const std::string& path)
{
    viewer::PreparedFont prepared;
    std::string error;
    if (!viewer::prepareFontFile(path, prepared, error))
        return false;
    // The font's program and quad buffer, built as every load builds them.
    BitmapFontData font;
    font.initShader();
    font.initVBO();
    std::vector<GLuint> textures;
    bool ok = true;
    const viewer::FontDescriptor& descriptor = prepared.descriptor;
    for (std::size_t page = 0; ok && page < descriptor.pageFiles.size(); ++page)
    {
        // As preparePage did it then: every page decoded to RGBA, then kept in its channels.
        viewer::FontPage pixels;
        std::string pagePath;
        std::vector<unsigned char> bytes;
        ok =
            viewer::resolvePagePath(prepared.folder, descriptor.pageFiles[page], pagePath, error) &&
            viewer::readPageFile(pagePath, bytes, error) &&
            viewer::decodePage(bytes, descriptor.scaleW, descriptor.scaleH, pixels.picture, error);
        bytes = std::vector<unsigned char>();
        if (!ok)
            break;
        const std::size_t texels = std::size_t(descriptor.scaleW) * descriptor.scaleH;
        pixels.width = descriptor.scaleW;
        pixels.height = descriptor.scaleH;
        pixels.layout = viewer::classifyPage(pixels.picture.rgba(), texels, pixels.alphaCopiesGrey);
        if (pixels.layout != viewer::PageLayout::Rgba)
        {
            viewer::packPage(pixels.picture.rgba(), texels, pixels.layout, pixels.texels);
            pixels.picture = viewer::PagePicture();
        }
        textures.push_back(streamedTexture(pixels));
    }
    glFinish();
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    return ok;
}

void BM_StreamingLoad(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    measureLoad(state, "BM_StreamingLoad", [&] { return streamingLoad(path); });
}
BENCHMARK(BM_StreamingLoad)->ArgName("pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadFontFile(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    measureLoad(state, "BM_LoadFontFile",
                [&]
                {
                    BitmapFontData font;
                    const bool ok = font.loadFontFile(path.c_str());
                    glFinish(); // the upload done, not only queued
                    return ok;
                });
}
BENCHMARK(BM_LoadFontFile)->ArgName("pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadFontData(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    measureLoad(state, "BM_LoadFontData",
                [&]
                {
                    viewer::FontData data;
                    std::string error;
                    return viewer::loadFontData(path.c_str(), data, error);
                });
}
BENCHMARK(BM_LoadFontData)->ArgName("pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadFontDataThenUpload(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    measureLoad(state, "BM_LoadFontDataThenUpload",
                [&]
                {
                    viewer::FontData data;
                    std::string error;
                    BitmapFontData font;
                    const bool ok =
                        viewer::loadFontData(path.c_str(), data, error) && font.loadFont(data);
                    glFinish();
                    return ok;
                });
}
BENCHMARK(BM_LoadFontDataThenUpload)
    ->ArgName("pages")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_LoadFontDataThenUploadMoved(benchmark::State& state)
{
    const std::string path = fontPath(static_cast<int>(state.range(0)));
    measureLoad(state, "BM_LoadFontDataThenUploadMoved",
                [&]
                {
                    viewer::FontData data;
                    std::string error;
                    BitmapFontData font;
                    const bool ok = viewer::loadFontData(path.c_str(), data, error) &&
                                    font.loadFont(std::move(data));
                    glFinish();
                    return ok;
                });
}
BENCHMARK(BM_LoadFontDataThenUploadMoved)
    ->ArgName("pages")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void printComparisons(const RatioReporter& reporter)
{
    std::printf("\n");
    for (int kind = 0; kind < 2; ++kind)
    {
        const std::string pages = std::string("/pages:") + std::to_string(kind);
        const std::string peer = "BM_StreamingLoad" + pages;
        const char* const loads[][2] = {{"BM_LoadFontFile", "goal <= 1"},
                                        {"BM_LoadFontDataThenUploadMoved", "goal <= 1"},
                                        {"BM_LoadFontDataThenUpload", nullptr},
                                        {"BM_LoadFontData", nullptr}};
        for (const auto& load : loads)
        {
            const std::string name = load[0] + pages;
            const std::string what =
                std::string(fontNames[kind]) + " pages, " + load[0] + " vs streaming, time";
            reporter.printRatio(what.c_str(), name, peer, load[1]);
            const auto ours = peaks.find(name);
            const auto theirs = peaks.find(peer);
            if (ours != peaks.end() && theirs != peaks.end() && theirs->second > 0)
                std::printf("%s pages, %s vs streaming, peak: %.1f MiB / %.1f MiB = %.3f%s%s\n",
                            fontNames[kind], load[0], ours->second, theirs->second,
                            ours->second / theirs->second, load[1] ? "; " : "",
                            load[1] ? load[1] : "");
        }
    }
}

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printComparisons(reporter);
    BitmapFontData::setContextQuery(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    std::error_code ignored;
    std::filesystem::remove_all(fontFolder, ignored);
    benchmark::Shutdown();
    return 0;
}
