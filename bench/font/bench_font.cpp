// bench_font: what the bitmap font costs, each measurement beside a baseline run in the same
// program, and the ratios printed at the end.
//
// - The descriptor pass over the embedded descriptor, against one pass over the same text that
//   only counts line feeds and '=' signs (goal: within 50 times that scan).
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

#include "HiddenWindow.h"
#include "OffscreenTarget.h"
#include "RatioReporter.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

constexpr int TARGET_WIDTH = 800;
constexpr int TARGET_HEIGHT = 600;

const char* const overlayLines[] = {"Vertex Count: 24", " Index Count: 36",
                                    "Press D key to change drawing mode."};
const float overlayBaselines[] = {585, 565, 1};

///////////////////////////////////////////////////////////////////////////////
// Parsing
///////////////////////////////////////////////////////////////////////////////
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

///////////////////////////////////////////////////////////////////////////////
// Drawing
///////////////////////////////////////////////////////////////////////////////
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
    drawing.font->loadFont(fontCourier20, bitmapCourier20);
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
    reporter.printRatio("drawText per character vs one buffer, one call, submission only",
                        "BM_DrawTextPerCharacter/finish:0", "BM_OneBufferOneCall/finish:0");
    reporter.printRatio("drawText per character vs one buffer, one call, finished each time",
                        "BM_DrawTextPerCharacter/finish:1", "BM_OneBufferOneCall/finish:1");
    std::fflush(stdout);

    closeDrawingContext();
    benchmark::Shutdown();
    return 0;
}
