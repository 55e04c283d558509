// bench_font: what the bitmap font costs, each measurement beside a baseline run in the same
// program, and the ratios printed at the end.
//
// - The descriptor pass over the embedded descriptor, against one pass over the same text that
//   only counts line feeds and '=' signs (goal: within 50 times that scan).
// - parseFontDescriptor over a large font (10,000 glyphs and 100,000 kerning pairs, and half of
//   that, to show the cost grows linearly) in each of the four formats, against the same
//   counting scan of the same bytes (goal: within 50 times it).
// - drawTextUtf8 against drawText of the same overlay lines, and the two measuring entries
//   (goal: UTF-8 within 1.2 times bytes).
// - drawText of the overlay's three lines into an 800 x 600 target, one buffer upload and one
//   draw call per character, against the same quads streamed into one buffer and drawn with one
//   call. With finish:0 an iteration only submits the work (the driver runs behind); with
//   finish:1 it also waits for it (glFinish), as a frame would. These need a context: when no
//   window can be made they are left out and said to be.
//
// Run through scripts/with-xvfb.sh for the drawing benchmarks. It never fails on a slow result.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FontFixtures.h"
#include "HiddenWindow.h"
#include "OffscreenTarget.h"
#include "RatioReporter.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/FontDescriptor.h>

using viewer::FontDescriptor;
using viewer::parseFontDescriptor;

namespace
{

constexpr int TARGET_WIDTH = 800;
constexpr int TARGET_HEIGHT = 600;

const char* const overlayLines[] = {"Vertex Count: 24", " Index Count: 36",
                                    "Press D key to change drawing mode."};
const float overlayBaselines[] = {585, 565, 1};

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------
void BM_DescriptorPass(benchmark::State& state)
{
    BitmapFontData font;
    for (auto _ : state)
    {
        font.parseDescriptor(fontCourier20);
        benchmark::DoNotOptimize(font.characters.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::string(fontCourier20).size()));
}
BENCHMARK(BM_DescriptorPass);

void BM_ScanLinesAndEquals(benchmark::State& state)
{
    const char* text = fontCourier20;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(text);
        int lines = 0, equals = 0;
        for (const char* p = text; *p != '\0'; ++p)
        {
            lines += *p == '\n';
            equals += *p == '=';
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(equals);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::string(fontCourier20).size()));
}
BENCHMARK(BM_ScanLinesAndEquals);

// The large descriptors, made once: range(0) is the format (0 text, 1 XML, 2 binary, 3 JSON),
// range(1) the number of glyphs, with ten kerning pairs per glyph.
const std::vector<unsigned char>& largeDescriptor(int64_t format, int64_t glyphs)
{
    static std::map<std::pair<int64_t, int64_t>, std::vector<unsigned char>> made;
    std::vector<unsigned char>& bytes = made[{format, glyphs}];
    if (bytes.empty())
    {
        const FontModel font = largeFont(static_cast<int>(glyphs), static_cast<int>(glyphs * 10));
        if (format == 2)
            bytes = writeBinary(font);
        else
        {
            const std::string text = format == 0   ? writeText(font)
                                     : format == 1 ? writeXml(font)
                                                   : writeJson(font);
            bytes.assign(text.begin(), text.end());
        }
    }
    return bytes;
}

void BM_ParseLargeDescriptor(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = largeDescriptor(state.range(0), state.range(1));
    FontDescriptor font;
    std::string error;
    for (auto _ : state)
    {
        // A refused descriptor would time a short way out, not the reading.
        if (!parseFontDescriptor(bytes.data(), bytes.size(), font, error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(font.kernings.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

void BM_ScanLargeDescriptor(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = largeDescriptor(state.range(0), state.range(1));
    for (auto _ : state)
    {
        const unsigned char* p = bytes.data();
        benchmark::DoNotOptimize(p);
        int lines = 0, equals = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            lines += p[i] == '\n';
            equals += p[i] == '=';
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(equals);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

void largeDescriptorArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"format", "glyphs"});
    for (int64_t format : {0, 1, 2, 3})
        for (int64_t glyphs : {5000, 10000})
            b->Args({format, glyphs});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ParseLargeDescriptor)->Apply(largeDescriptorArguments);
BENCHMARK(BM_ScanLargeDescriptor)->Apply(largeDescriptorArguments);

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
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
    drawing.window = openHiddenWindow(64, 64, "bench_font");
    if (!drawing.window)
        return false;

    drawing.target = new OffscreenTarget(TARGET_WIDTH, TARGET_HEIGHT);
    glViewport(0, 0, TARGET_WIDTH, TARGET_HEIGHT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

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

int overlayCharacters()
{
    int n = 0;
    for (const char* line : overlayLines)
        n += static_cast<int>(std::string(line).size());
    return n;
}

void BM_DrawTextPerCharacter(benchmark::State& state)
{
    BitmapFontData& font = *drawing.font;
    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
            font.drawText(1, overlayBaselines[i], overlayLines[i]);
        if (state.range(0) != 0)
            glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * overlayCharacters());
}

void BM_DrawTextUtf8PerCharacter(benchmark::State& state)
{
    BitmapFontData& font = *drawing.font;
    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
            font.drawTextUtf8(1, overlayBaselines[i], overlayLines[i]);
        if (state.range(0) != 0)
            glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * overlayCharacters());
}

// Measuring alone shows the cost of decoding and lookup without the driver's share. The
// Latin-1 line and its UTF-8 spelling are the same characters.
const char* const measuredBytes[] = {"Vertex Count: 24", "Press D key to change drawing mode.",
                                     "Gr\xF6\xDF"
                                     "e \xC5ngstr\xF6m \xE9t\xE9"};
const char* const measuredUtf8[] = {"Vertex Count: 24", "Press D key to change drawing mode.",
                                    "Gr\xC3\xB6\xC3\x9F"
                                    "e \xC3\x85ngstr\xC3\xB6m "
                                    "\xC3\xA9t\xC3\xA9"};

void BM_MeasureBytes(benchmark::State& state)
{
    BitmapFontData& font = *drawing.font;
    for (auto _ : state)
    {
        int width = 0;
        for (const char* line : measuredBytes)
            width += font.getTextWidth(line);
        benchmark::DoNotOptimize(width);
    }
}

void BM_MeasureUtf8(benchmark::State& state)
{
    BitmapFontData& font = *drawing.font;
    for (auto _ : state)
    {
        int width = 0;
        for (const char* line : measuredUtf8)
            width += font.getTextWidthUtf8(line);
        benchmark::DoNotOptimize(width);
    }
}

// The quads drawText makes for the overlay lines, as two triangles each, in window pixels (the
// transform of each line then only translates, so it is folded into the vertices).
std::vector<float> overlayTriangles(BitmapFontData& font)
{
    std::vector<float> vertices;
    for (int i = 0; i < 3; ++i)
    {
        int pen = 0;
        short previous = 0;
        for (const char* p = overlayLines[i]; *p != '\0'; ++p)
        {
            const short id = static_cast<short>(static_cast<unsigned char>(*p));
            const BitmapCharacter& g = font.characters[id];
            const int kerning = font.kernings[std::make_pair(previous, id)];
            const float left = 1.0f + static_cast<float>(pen + kerning + g.xoffset);
            const float top = overlayBaselines[i] + static_cast<float>(font.base - g.yoffset);
            const float right = left + g.width, bottom = top - g.height;
            const float corners[6][5] = {
                {left, top, 0, g.uLeft, g.vTop},       {left, bottom, 0, g.uLeft, g.vBottom},
                {right, top, 0, g.uRight, g.vTop},     {right, top, 0, g.uRight, g.vTop},
                {left, bottom, 0, g.uLeft, g.vBottom}, {right, bottom, 0, g.uRight, g.vBottom},
            };
            for (const auto& corner : corners)
                vertices.insert(vertices.end(), corner, corner + 5);
            pen += kerning + g.xadvance;
            previous = id;
        }
    }
    return vertices;
}

void BM_OneBufferOneCall(benchmark::State& state)
{
    BitmapFontData& font = *drawing.font;
    const std::vector<float> vertices = overlayTriangles(font);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(float));
    const GLsizei count = static_cast<GLsizei>(vertices.size() / 5);

    GLuint vaoId = 0, vboId = 0;
    glGenVertexArrays(1, &vaoId);
    glBindVertexArray(vaoId);
    glGenBuffers(1, &vboId);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glBindVertexArray(0);

    for (auto _ : state)
    {
        // The same set-up drawText makes, once for the whole text.
        glUseProgram(font.progId);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUniformMatrix4fv(font.uniformMatrixModelViewProjection, 1, GL_FALSE,
                           font.matrixProjection.get());
        glUniform4fv(font.uniformMaterialDiffuse, 1, &font.color.x);
        glUniform1i(font.uniformMap0, 0);
        glBindVertexArray(vaoId);
        glBindBuffer(GL_ARRAY_BUFFER, vboId);
        glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_STREAM_DRAW);
        glBindTexture(GL_TEXTURE_2D, font.textureIds[0]);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        if (state.range(0) != 0)
            glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * overlayCharacters());
    glDeleteBuffers(1, &vboId);
    glDeleteVertexArrays(1, &vaoId);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool canDraw = openDrawingContext();
    if (canDraw)
    {
        benchmark::RegisterBenchmark("BM_DrawTextPerCharacter", BM_DrawTextPerCharacter)
            ->ArgName("finish")
            ->Arg(0)
            ->Arg(1);
        benchmark::RegisterBenchmark("BM_OneBufferOneCall", BM_OneBufferOneCall)
            ->ArgName("finish")
            ->Arg(0)
            ->Arg(1);
        benchmark::RegisterBenchmark("BM_DrawTextUtf8PerCharacter", BM_DrawTextUtf8PerCharacter)
            ->ArgName("finish")
            ->Arg(0)
            ->Arg(1);
        benchmark::RegisterBenchmark("BM_MeasureBytes", BM_MeasureBytes);
        benchmark::RegisterBenchmark("BM_MeasureUtf8", BM_MeasureUtf8);
    }
    else
    {
        std::printf("no OpenGL context: the drawing benchmarks are left out\n");
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("descriptor pass vs line and '=' scan (goal <= 50)", "BM_DescriptorPass",
                        "BM_ScanLinesAndEquals");
    const char* const formats[] = {"text", "XML", "binary", "JSON"};
    for (int format = 0; format < 4; ++format)
    {
        for (const char* glyphs : {"5000", "10000"})
        {
            const std::string args = "/format:" + std::to_string(format) + "/glyphs:" + glyphs;
            const std::string what = std::string(formats[format]) + ", " + glyphs +
                                     " glyphs: parse vs counting scan (goal <= 50)";
            reporter.printRatio(what.c_str(), "BM_ParseLargeDescriptor" + args,
                                "BM_ScanLargeDescriptor" + args);
        }
        const std::string small = "/format:" + std::to_string(format) + "/glyphs:5000";
        const std::string large = "/format:" + std::to_string(format) + "/glyphs:10000";
        std::printf("%s: %.2f times the bytes at 10000 glyphs as at 5000\n", formats[format],
                    static_cast<double>(largeDescriptor(format, 10000).size()) /
                        static_cast<double>(largeDescriptor(format, 5000).size()));
        const std::string what =
            std::string(formats[format]) + ": parse time, 10000 vs 5000 glyphs";
        reporter.printRatio(what.c_str(), "BM_ParseLargeDescriptor" + large,
                            "BM_ParseLargeDescriptor" + small);
    }
    reporter.printRatio("drawTextUtf8 vs drawText, submission only (goal <= 1.2)",
                        "BM_DrawTextUtf8PerCharacter/finish:0", "BM_DrawTextPerCharacter/finish:0");
    reporter.printRatio("drawTextUtf8 vs drawText, finished each time (goal <= 1.2)",
                        "BM_DrawTextUtf8PerCharacter/finish:1", "BM_DrawTextPerCharacter/finish:1");
    reporter.printRatio("getTextWidthUtf8 vs getTextWidth, same characters", "BM_MeasureUtf8",
                        "BM_MeasureBytes");
    reporter.printRatio("drawText per character vs one buffer, one call, submission only",
                        "BM_DrawTextPerCharacter/finish:0", "BM_OneBufferOneCall/finish:0");
    reporter.printRatio("drawText per character vs one buffer, one call, finished each time",
                        "BM_DrawTextPerCharacter/finish:1", "BM_OneBufferOneCall/finish:1");
    std::fflush(stdout);

    closeDrawingContext();
    benchmark::Shutdown();
    return 0;
}
