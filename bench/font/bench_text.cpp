// bench_text: laid-out and batched text, each measurement beside its peer in the same run, and
// the ratios printed at the end.
//
// - The same 10,000 glyphs drawn as 10,000 one-glyph labels, 1,000 ten-glyph strings and 100
//   100-glyph strings, spread over an 1100 x 600 target with every glyph inside it: with
//   drawTextUtf8 (an upload and a draw per glyph) and with one TextBatch (one upload, one draw).
//   With finish:1 each iteration waits for the drawing (glFinish), as a frame would, so the
//   rasterising both share is in the time; with finish:0 it only submits (the driver runs
//   behind). Goals, batch / drawTextUtf8 per glyph: <= 0.05 for one-glyph labels, <= 0.25 for
//   ten-glyph strings, <= 0.7 for 100-glyph strings.
// - A frame of 1,000, 10,000 and 100,000 glyphs in strings of 1, 10 and 100, drawn by a
//   TextBatch and by a hand-written upload and draw of the same quads (HandWrittenText.h: the
//   strings laid out by layoutTextUtf8 each frame, 20-byte vertices written by hand, one
//   glBufferData, one draw), neither waiting for the drawing: the drawing thread's CPU. Goal,
//   batch / hand-written per glyph: <= 1.05. The same against quads known beforehand (no layout
//   in the frame) shows what the layout costs; no goal there.
// - layoutTextUtf8 of a paragraph of 2,500 to 20,000 characters wrapped at 300 pixels, and of
//   the 10,000-character one at several wrap widths: time grows linearly with the length (each
//   doubling about doubles it) and hardly depends on the width.
//
// Run through scripts/with-xvfb.sh for the drawing benchmarks; without a window they are left
// out and said to be. It never fails on a slow result.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "HandWrittenText.h"
#include "HiddenWindow.h"
#include "OffscreenTarget.h"
#include "RatioReporter.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextBatch.h>
#include <viewer/font/TextLayout.h>

namespace
{

constexpr int TARGET_WIDTH = 1100;
constexpr int TARGET_HEIGHT = 600;
constexpr int GLYPHS_PER_ITERATION = 10000;
// A frame's glyphs, and the length of its strings, for the batch against the hand-written peer.
constexpr int FRAME_GLYPHS[] = {1000, 10000, 100000};
constexpr int FRAME_LENGTHS[] = {1, 10, 100};

const char* const prose = "The quick brown fox jumps over the lazy dog; pack my box with five "
                          "dozen liquor jugs. Sphinx of black quartz, judge my vow! ";

// `total` glyphs (no spaces, so each one draws) in strings of `length`, spread over the target.
// Courier advances 10 pixels a glyph.
std::vector<PlacedText> strings(int length, int total = GLYPHS_PER_ITERATION)
{
    std::string letters;
    for (const char* p = prose; *p != '\0'; ++p)
    {
        if (*p != ' ')
            letters += *p;
    }
    std::vector<PlacedText> out;
    for (int i = 0; i < total / length; ++i)
    {
        std::string text;
        for (int k = 0; k < length; ++k)
            text += letters[static_cast<std::size_t>(i + k) % letters.size()];
        out.push_back(
            {static_cast<float>((i * 53) % 700), static_cast<float>((i * 29) % 580), text});
    }
    return out;
}

struct DrawingContext
{
    GLFWwindow* window = nullptr;
    OffscreenTarget* target = nullptr;
    BitmapFontData* font = nullptr;
};

DrawingContext drawing;

bool openDrawingContext()
{
    if (glfwInit() != GLFW_TRUE)
        return false;
    drawing.window = openHiddenWindow(64, 64, "bench_text");
    if (!drawing.window)
        return false;
    drawing.target = new OffscreenTarget(TARGET_WIDTH, TARGET_HEIGHT);
    glViewport(0, 0, TARGET_WIDTH, TARGET_HEIGHT);
    drawing.font = new BitmapFontData;
    drawing.font->loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20);
    drawing.font->setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    return true;
}

void closeDrawingContext()
{
    delete drawing.font; // no context query is set: its objects go with the context
    drawing.font = nullptr;
    delete drawing.target;
    drawing.target = nullptr;
    if (drawing.window)
        glfwDestroyWindow(drawing.window);
    glfwTerminate();
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
void BM_DrawTextUtf8(benchmark::State& state)
{
    const std::vector<PlacedText> placed = strings(static_cast<int>(state.range(0)));
    BitmapFontData& font = *drawing.font;
    for (auto _ : state)
    {
        for (const PlacedText& p : placed)
            font.drawTextUtf8(p.x, p.y, p.text.c_str());
        if (state.range(1) != 0)
            glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * GLYPHS_PER_ITERATION);
}

void BM_TextBatch(benchmark::State& state)
{
    const std::vector<PlacedText> placed = strings(static_cast<int>(state.range(0)));
    BitmapFontData& font = *drawing.font;
    const float white[4] = {1, 1, 1, 1};
    const viewer::TextStyle style;
    viewer::TextBatch batch;
    for (auto _ : state)
    {
        for (const PlacedText& p : placed)
            batch.add(font, p.x, p.y, p.text.c_str(), style, white);
        batch.draw();
        batch.clear();
        if (state.range(1) != 0)
            glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * GLYPHS_PER_ITERATION);
}

// A frame of range(0) glyphs in strings of range(1), drawn by the batch (laid out, grouped,
// uploaded and drawn) and by the hand-written peer (the same quads, known beforehand, written,
// uploaded and drawn). Neither waits for the drawing: the time is the drawing thread's.
void BM_BatchFrame(benchmark::State& state)
{
    const std::vector<PlacedText> placed =
        strings(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    BitmapFontData& font = *drawing.font;
    const float white[4] = {1, 1, 1, 1};
    const viewer::TextStyle style;
    viewer::TextBatch batch;
    for (auto _ : state)
    {
        for (const PlacedText& p : placed)
            batch.add(font, p.x, p.y, p.text.c_str(), style, white);
        batch.draw();
        batch.clear();
    }
    glFinish();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_HandWrittenFrame(benchmark::State& state)
{
    const std::vector<PlacedText> placed =
        strings(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    const float white[4] = {1, 1, 1, 1};
    HandWrittenText peer;
    peer.lay(*drawing.font, placed);
    for (auto _ : state)
        peer.layAndDraw(*drawing.font, placed, white);
    glFinish();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The same with the quads known beforehand: what the layout costs the frame.
void BM_KnownQuadsFrame(benchmark::State& state)
{
    const std::vector<PlacedText> placed =
        strings(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    const float white[4] = {1, 1, 1, 1};
    HandWrittenText peer;
    peer.lay(*drawing.font, placed);
    for (auto _ : state)
        peer.draw(white);
    glFinish();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
// The tables only, with a made-up texture name for its page: layout makes no OpenGL call.
BitmapFontData& layoutFont()
{
    static BitmapFontData font;
    if (font.textureIds.empty())
    {
        font.parseDescriptor(fontCourier20);
        font.textureIds.assign(1, 1u);
    }
    return font;
}

std::string paragraph(int64_t characters)
{
    std::string text;
    while (static_cast<int64_t>(text.size()) < characters)
        text += prose;
    text.resize(static_cast<std::size_t>(characters));
    return text;
}

void BM_LayoutParagraph(benchmark::State& state)
{
    const std::string text = paragraph(state.range(0));
    viewer::TextStyle style;
    style.wrapWidth = static_cast<float>(state.range(1));
    style.align = viewer::TextAlign::Center;
    std::vector<viewer::GlyphQuad> quads;
    for (auto _ : state)
    {
        quads.clear();
        const viewer::TextBounds bounds =
            viewer::layoutTextUtf8(layoutFont(), text.c_str(), style, &quads);
        benchmark::DoNotOptimize(bounds.lineCount);
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LayoutParagraph)
    ->ArgNames({"chars", "wrap"})
    ->Args({2500, 300})
    ->Args({5000, 300})
    ->Args({10000, 300})
    ->Args({20000, 300})
    ->Args({10000, 100})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool canDraw = openDrawingContext();
    if (canDraw)
    {
        for (int finish : {0, 1})
        {
            for (int length : {1, 10, 100})
            {
                benchmark::RegisterBenchmark("BM_DrawTextUtf8", BM_DrawTextUtf8)
                    ->ArgNames({"glyphs", "finish"})
                    ->Args({length, finish})
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("BM_TextBatch", BM_TextBatch)
                    ->ArgNames({"glyphs", "finish"})
                    ->Args({length, finish})
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        for (int glyphs : FRAME_GLYPHS)
        {
            for (int length : FRAME_LENGTHS)
            {
                benchmark::RegisterBenchmark("BM_BatchFrame", BM_BatchFrame)
                    ->ArgNames({"glyphs", "length"})
                    ->Args({glyphs, length})
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("BM_HandWrittenFrame", BM_HandWrittenFrame)
                    ->ArgNames({"glyphs", "length"})
                    ->Args({glyphs, length})
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark("BM_KnownQuadsFrame", BM_KnownQuadsFrame)
                    ->ArgNames({"glyphs", "length"})
                    ->Args({glyphs, length})
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    else
    {
        std::printf("no OpenGL context: the drawing benchmarks are left out\n");
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const struct
    {
        const char* length;
        const char* what;
    } drawRatios[] = {
        {"1", "one-glyph labels: batch vs drawTextUtf8 per glyph (goal <= 0.05)"},
        {"10", "10-glyph strings: batch vs drawTextUtf8 per glyph (goal <= 0.25)"},
        {"100", "100-glyph strings: batch vs drawTextUtf8 per glyph (goal <= 0.7)"},
    };
    for (const char* finish : {"1", "0"})
    {
        std::printf("%s\n", finish[0] == '1' ? "finished each time:" : "submission only:");
        for (const auto& r : drawRatios)
        {
            const std::string args = std::string("/glyphs:") + r.length + "/finish:" + finish;
            reporter.printRatio(r.what, "BM_TextBatch" + args, "BM_DrawTextUtf8" + args);
        }
    }
    std::printf("a frame, batch vs hand-written upload and draw per glyph, drawing thread "
                "(goal <= 1.05 cpu):\n");
    for (int glyphs : FRAME_GLYPHS)
    {
        for (int length : FRAME_LENGTHS)
        {
            const std::string args =
                "/glyphs:" + std::to_string(glyphs) + "/length:" + std::to_string(length);
            const std::string what =
                std::to_string(glyphs) + " glyphs in strings of " + std::to_string(length);
            reporter.printRatio(what.c_str(), "BM_BatchFrame" + args, "BM_HandWrittenFrame" + args,
                                "goal <= 1.05");
        }
    }
    std::printf("the same against quads known beforehand (no layout in the frame; no goal):\n");
    for (int glyphs : FRAME_GLYPHS)
    {
        for (int length : FRAME_LENGTHS)
        {
            const std::string args =
                "/glyphs:" + std::to_string(glyphs) + "/length:" + std::to_string(length);
            const std::string what =
                std::to_string(glyphs) + " glyphs in strings of " + std::to_string(length);
            reporter.printRatio(what.c_str(), "BM_BatchFrame" + args, "BM_KnownQuadsFrame" + args);
        }
    }
    const char* const doublings[][2] = {{"5000", "2500"}, {"10000", "5000"}, {"20000", "10000"}};
    for (const auto& d : doublings)
    {
        const std::string what = std::string("layout, ") + d[0] + " vs " + d[1] +
                                 " characters wrapped at 300 (linear: about 2)";
        reporter.printRatio(what.c_str(),
                            std::string("BM_LayoutParagraph/chars:") + d[0] + "/wrap:300",
                            std::string("BM_LayoutParagraph/chars:") + d[1] + "/wrap:300");
    }
    for (const char* wrap : {"100", "1000"})
    {
        const std::string what =
            std::string("layout of 10000 characters, wrapped at ") + wrap + " vs 300 (about 1)";
        reporter.printRatio(what.c_str(),
                            std::string("BM_LayoutParagraph/chars:10000/wrap:") + wrap,
                            "BM_LayoutParagraph/chars:10000/wrap:300");
    }
    std::fflush(stdout);

    closeDrawingContext();
    benchmark::Shutdown();
    return 0;
}
