// Per-frame and start-up cost of the viewer's scene, each beside a baseline
// that only clears and swaps, on a hidden window.
//
// The swap interval is 0 here and every iteration ends with glFinish: no
// iteration waits for a display refresh, and the rasteriser's work for a frame
// is paid inside that frame rather than in a later one. Both real time and
// the main thread's CPU time are reported; Mesa's llvmpipe rasterises on
// worker threads, so the CPU time is the cost of our code and the driver's
// command processing. A counting operator new shows how often the frame path
// allocates. The frame includes the overlay: 67 characters of text, each its
// own quad and draw call.
#include <cstdio>
#include <new>

#include <benchmark/benchmark.h>

#include "App.h"
#include "CountingNew.h"
#include "HiddenWindow.h"
#include "Projection.h"
#include "RatioReporter.h"
#include "Scene.h"
#include "Texture.h"
#include <viewer/font/FontCourier20.h>

namespace
{
// The viewer's scene texture, made next to the viewer at build time.
const char* gridFile = VIEWER_GRID_BMP;

GLFWwindow* openWindow()
{
    GLFWwindow* w = openHiddenWindow(800, 600, "bench_app");
    if (w)
        glfwSwapInterval(0);
    return w;
}

// The scene as main builds it, from a fresh shared state; the window's entry
// points are loaded.
void buildScene(Image::Bmp& image)
{
    initSharedMem();
    initGraphics();
    // loadTexture writes one line per call; keep the benchmark's output to
    // its table by reading and uploading here.
    image.read(gridFile);
    texId =
        createTexture(image.getWidth(), image.getHeight(), image.getBitCount(), image.getRgbData());
    toPerspective();
}

// bmFont's GL objects belong to the context that made them. A start-up on a
// new window begins, as the viewer's own does, with a font that has none.
void renewFont()
{
    bmFont.~BitmapFontData(); // deletes its objects only while their context is current
    new (&bmFont) BitmapFontData();
}

GLFWwindow* mainWindow = nullptr;

void BM_Frame(benchmark::State& state)
{
    window = mainWindow;
    glfwMakeContextCurrent(window);
    cameraAngleX = 20;
    cameraAngleY = 30;
    frame(0.0); // warm the driver's caches
    glFinish();
    const long before = allocationCount();
    for (auto _ : state)
    {
        frame(0.0);
        glFinish();
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_ClearAndSwap(benchmark::State& state)
{
    window = mainWindow;
    glfwMakeContextCurrent(window);
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glfwSwapBuffers(window);
        glFinish();
    }
}
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMicrosecond);

// The same frame with a font that was never loaded, which draws nothing: what
// the overlay's text costs.
void BM_FrameWithoutText(benchmark::State& state)
{
    window = mainWindow;
    glfwMakeContextCurrent(window);
    renewFont();
    cameraAngleX = 20;
    cameraAngleY = 30;
    frame(0.0);
    glFinish();
    for (auto _ : state)
    {
        frame(0.0);
        glFinish();
    }
    bmFont.loadFont(fontCourier20, bitmapCourier20);
}
BENCHMARK(BM_FrameWithoutText)->Unit(benchmark::kMicrosecond);

void BM_StartupToFirstFrame(benchmark::State& state)
{
    renewFont(); // the main window's context is current: its font objects go
    for (auto _ : state)
    {
        window = openWindow();
        if (!window)
        {
            state.SkipWithError("no OpenGL 3.3 core context");
            break;
        }
        Image::Bmp image;
        buildScene(image);
        frame(0.0);
        glFinish();
        state.PauseTiming();
        glfwDestroyWindow(window); // and every object made in its context with it
        renewFont();
        state.ResumeTiming();
    }
    // The shared names now belong to contexts that are gone: build the scene
    // again on the main window.
    window = mainWindow;
    glfwMakeContextCurrent(window);
    renewFont();
    Image::Bmp image;
    buildScene(image);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_StartupToFirstClear(benchmark::State& state)
{
    for (auto _ : state)
    {
        window = openWindow();
        if (!window)
        {
            state.SkipWithError("no OpenGL 3.3 core context");
            break;
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glfwSwapBuffers(window);
        glFinish();
        state.PauseTiming();
        glfwDestroyWindow(window);
        state.ResumeTiming();
    }
    window = mainWindow;
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
}
BENCHMARK(BM_StartupToFirstClear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!glfwInit())
    {
        std::printf("bench_app: no display, nothing measured\n");
        return 0;
    }
    mainWindow = window = openWindow();
    if (!window)
    {
        std::printf("bench_app: no OpenGL 3.3 core context, nothing measured\n");
        glfwTerminate();
        return 0;
    }
    Image::Bmp image;
    buildScene(image);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("frame vs clear and swap", "BM_Frame", "BM_ClearAndSwap");
    reporter.printRatio("frame vs the same without text", "BM_Frame", "BM_FrameWithoutText");
    reporter.printRatio("start-up to first frame vs to first clear", "BM_StartupToFirstFrame",
                        "BM_StartupToFirstClear");
    terminateWindowSystem();
    benchmark::Shutdown();
    return 0;
}
