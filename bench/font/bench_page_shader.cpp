// bench_page_shader: what the programs that draw pages from files cost on the GPU, side by side
// in one run, at the font's size and smaller.
//
// One grey 512 x 512 page of 32-pixel glyphs, 4,000 glyphs a frame in one TextBatch (one draw),
// each frame waited for (glFinish), at 1x, 0.5x and 0.25x:
// - program:0, the font's own program (loadFont of the same descriptor and atlas): one texture
//   read a pixel, the peer;
// - program:1, the page program (loadFontFile): the channel decode, and when minified n x n
//   samples a pixel (n up to 4) from the page's mipmaps;
// - program:2, the same with FontLoadOptions::mipmaps off: one sample a pixel;
// - program:3, the distance-field program (the page read as an sdf field), n x n samples when
//   minified; program:4, the same with mipmaps off, one sample.
// What it states, in real time (the frame waited for): the page program against the font's own
// at each scale, and each program's minified samples against one sample. No goal: the samples
// buy the quality the minified-text tests measure, and at 1x and above they are not taken.
//
// Needs a context (run through scripts/with-xvfb.sh); without a window it says so and stops. It
// never fails on a slow result.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "HiddenWindow.h"
#include "OffscreenTarget.h"
#include "RatioReporter.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/TextBatch.h>

namespace
{

constexpr int TARGET_WIDTH = 1024;
constexpr int TARGET_HEIGHT = 512;
constexpr int PAGE = 512;
constexpr int CELL = 32;
constexpr int GLYPHS = (PAGE / CELL) * (PAGE / CELL); // ids 32 and up
constexpr int FRAME_GLYPHS = 4000;
constexpr int PROGRAMS = 5;

std::string folder;
std::string descriptor;
std::vector<unsigned char> atlas;
GLFWwindow* window = nullptr;
OffscreenTarget* target = nullptr;
BitmapFontData* fonts[PROGRAMS] = {};

// A glyph-like ring in each cell, with soft edges, so that every sample path has edges to read.
void makePage()
{
    atlas.assign(static_cast<std::size_t>(PAGE) * PAGE, 0);
    for (int y = 0; y < PAGE; ++y)
    {
        for (int x = 0; x < PAGE; ++x)
        {
            const float dx = static_cast<float>(x % CELL) - CELL / 2.0f + 0.5f;
            const float dy = static_cast<float>(y % CELL) - CELL / 2.0f + 0.5f;
            const float r = dx * dx + dy * dy;
            const float v = r > 36.0f && r < 144.0f ? 255.0f : r > 25.0f && r < 169.0f ? 128 : 0;
            atlas[static_cast<std::size_t>(y) * PAGE + x] = static_cast<unsigned char>(v);
        }
    }
    descriptor = "common lineHeight=32 base=26 scaleW=" + std::to_string(PAGE) +
                 " scaleH=" + std::to_string(PAGE) +
                 " pages=1 packed=0\npage id=0 file=\"p.png\"\n";
    for (int i = 0; i < GLYPHS; ++i)
    {
        descriptor += "char id=" + std::to_string(32 + i) +
                      " x=" + std::to_string(i % (PAGE / CELL) * CELL) +
                      " y=" + std::to_string(i / (PAGE / CELL) * CELL) +
                      " width=" + std::to_string(CELL) + " height=" + std::to_string(CELL) +
                      " xoffset=0 yoffset=0 xadvance=" + std::to_string(CELL) + " page=0 chnl=15\n";
    }
}

bool loadFonts()
{
    if (!writePng(folder + "/p.png", PAGE, PAGE, 1, atlas.data()))
        return false;
    std::ofstream(folder + "/f.fnt", std::ios::binary) << descriptor;
    const std::string path = folder + "/f.fnt";
    viewer::FontLoadOptions noMipmaps;
    noMipmaps.mipmaps = false;
    viewer::FontLoadOptions field;
    field.distanceField = {viewer::DistanceFieldType::Sdf, 8};
    viewer::FontLoadOptions fieldOneSample = field;
    fieldOneSample.mipmaps = false;
    const viewer::FontLoadOptions options[] = {{}, {}, noMipmaps, field, fieldOneSample};
    bool ok = true;
    for (int i = 0; i < PROGRAMS; ++i)
    {
        fonts[i] = new BitmapFontData;
        ok = ok && (i == 0 ? fonts[i]->loadFont(descriptor.c_str(), atlas.data(), atlas.size())
                           : fonts[i]->loadFontFile(path.c_str(), options[i]));
        fonts[i]->setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    }
    return ok;
}

// The frame's strings, 50 glyphs each, rows spread over the target at the scale.
std::vector<std::string> frameStrings()
{
    std::vector<std::string> out;
    for (int s = 0; s < FRAME_GLYPHS / 50; ++s)
    {
        std::string text;
        for (int k = 0; k < 50; ++k)
            text += static_cast<char>(33 + (s * 7 + k) % 94);
        out.push_back(text);
    }
    return out;
}

void BM_DrawPages(benchmark::State& state)
{
    BitmapFontData& font = *fonts[state.range(0)];
    const float scale = static_cast<float>(state.range(1)) / 100.0f;
    font.setScale(scale, scale);
    const std::vector<std::string> strings = frameStrings();
    const float white[4] = {1, 1, 1, 1};
    viewer::TextBatch batch;
    const float rowHeight = CELL * scale;
    const int rows = static_cast<int>(TARGET_HEIGHT / rowHeight);
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        // Rows wrap over the target; at 1x strings overlap, as many labels do.
        const float y = static_cast<float>(static_cast<int>(i) % rows) * rowHeight;
        const float x = static_cast<float>((i * 37) % 200);
        batch.add(font, x, y, strings[i].c_str(), viewer::TextStyle(), white);
    }
    for (auto _ : state)
    {
        target->clear();
        batch.draw();
        glFinish();
    }
    batch.release();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FRAME_GLYPHS);
}
BENCHMARK(BM_DrawPages)
    ->ArgNames({"program", "scale"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100, 50, 25}})
    ->Unit(benchmark::kMillisecond);

void printComparisons(const RatioReporter& reporter)
{
    std::printf("\n");
    auto name = [](int program, int scale) {
        return "BM_DrawPages/program:" + std::to_string(program) +
               "/scale:" + std::to_string(scale);
    };
    for (int scale : {100, 50, 25})
    {
        const std::string at = std::to_string(scale) + "%: ";
        reporter.printRatio((at + "page program, mipmaps and samples vs one sample").c_str(),
                            name(1, scale), name(2, scale));
        reporter.printRatio((at + "field program, n x n samples vs one sample").c_str(),
                            name(3, scale), name(4, scale));
        reporter.printRatio((at + "page program vs the font's own").c_str(), name(1, scale),
                            name(0, scale));
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char folderTemplate[] = "/tmp/bench_page_shader_XXXXXX";
    if (!mkdtemp(folderTemplate))
    {
        std::printf("bench_page_shader: cannot make a temporary folder\n");
        return 0;
    }
    folder = folderTemplate;
    makePage();
    if (glfwInit() != GLFW_TRUE)
    {
        std::printf("bench_page_shader: no window system; nothing measured\n");
        return 0;
    }
    window = openHiddenWindow(64, 64, "bench_page_shader");
    if (!window)
    {
        glfwTerminate();
        return 0;
    }
    target = new OffscreenTarget(TARGET_WIDTH, TARGET_HEIGHT);
    glViewport(0, 0, TARGET_WIDTH, TARGET_HEIGHT);
    if (loadFonts())
    {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printComparisons(reporter);
    }
    else
        std::printf("bench_page_shader: the fonts did not load\n");
    for (BitmapFontData*& font : fonts)
    {
        delete font; // no context query is set: its objects go with the context
        font = nullptr;
    }
    delete target;
    glfwDestroyWindow(window);
    glfwTerminate();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    benchmark::Shutdown();
    return 0;
}
