// fontgen's pages of every code point of DejaVu Sans at 64 pixels, made in memory as fontgen
// makes them now (the face's character map walked, bitmaps cropped a row at a time, pages deflated
// by zlib on every core) side by side with how it made them before (every one of the 1.1 million
// code points asked for, bitmaps cropped a pixel at a time, pages through stb_image_write one
// after another), each stage alone and the whole. Glyphs are rendered by FreeType in both, on one
// thread (fontgen renders them on every core); the pages are laid out on simple shelves, the same
// for both, and once more as fontgen's default packs them now: one page, deflated in pieces.
// Files are not written.
// Goals: the whole at most a third of the old time; the pages' bytes at most 1.1 times the old.
#include "CharMap.h"
#include "Packer.h"
#include "PngPage.h"
#include "Raster.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int SIZE = 64, PAGE = 256;

FT_Library library = nullptr;
FT_Face face = nullptr;

// ---------------------------------------------------------------------------------------------
// The old ways, as fontgen had them

std::vector<ServedCharacter> askEveryCodePoint()
{
    std::vector<ServedCharacter> served{{0, 0, 0}};
    for (FT_ULong c = 1; c <= MAX_CODE_POINT; ++c)
    {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index != 0)
            served.push_back({int(c), 0, index});
    }
    return served;
}

void cropPixelByPixel(FT_GlyphSlot slot, Glyph& glyph)
{
    const FT_Bitmap& bitmap = slot->bitmap;
    auto coverage = [&](int row, int col) -> int
    { return (bitmap.buffer + row * bitmap.pitch)[col]; };
    const int rows = int(bitmap.rows), cols = int(bitmap.width);
    int col0 = cols, col1 = -1, row0 = rows, row1 = -1;
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < cols; ++c)
        {
            if (coverage(r, c) != 0)
            {
                col0 = std::min(col0, c);
                col1 = std::max(col1, c);
                row0 = std::min(row0, r);
                row1 = std::max(row1, r);
            }
        }
    }
    glyph.pixels.clear();
    if (col1 < 0)
    {
        glyph.width = glyph.height = 0;
        return;
    }
    glyph.width = col1 - col0 + 1;
    glyph.height = row1 - row0 + 1;
    glyph.pixels.reserve(std::size_t(glyph.width) * std::size_t(glyph.height));
    for (int r = row0; r <= row1; ++r)
    {
        for (int c = col0; c <= col1; ++c)
            glyph.pixels.push_back(std::uint8_t(coverage(r, c)));
    }
}

std::string stbPng(const std::vector<std::uint8_t>& pixels)
{
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), PAGE, PAGE, PAGE, 1, &length);
    std::string bytes(reinterpret_cast<const char*>(png), std::size_t(length));
    STBIW_FREE(png);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Shared by both

std::vector<Glyph> render(const std::vector<ServedCharacter>& served, bool rows)
{
    std::vector<Glyph> glyphs;
    for (const ServedCharacter& s : served)
    {
        Glyph glyph;
        glyph.id = s.id;
        if (FT_Load_Glyph(face, s.index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        if (rows)
            cropSlotBitmap(face->glyph, 0, false, glyph);
        else
            cropPixelByPixel(face->glyph, glyph);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

// Shelves, tallest first, as fontgen packs them; the number of pages.
int pack(std::vector<Glyph>& glyphs)
{
    std::vector<Glyph*> order;
    for (Glyph& g : glyphs)
    {
        if (g.width > 0 && g.width <= PAGE && g.height <= PAGE)
            order.push_back(&g);
        else
            g.page = -1;
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int page = 0, x = 0, y = 0, shelf = 0;
    for (Glyph* g : order)
    {
        if (x + g->width > PAGE)
        {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        if (y + g->height > PAGE)
        {
            ++page;
            x = y = shelf = 0;
        }
        g->page = page;
        g->x = x;
        g->y = y;
        x += g->width + 1;
        shelf = std::max(shelf, g->height);
    }
    return page + 1;
}

std::size_t pagesOneAfterAnother(const std::vector<Glyph>& glyphs, int pages)
{
    std::size_t bytes = 0;
    for (int p = 0; p < pages; ++p)
        bytes += stbPng(drawPage(glyphs, PAGE, PAGE, 1, p, false)).size();
    return bytes;
}

std::size_t pagesOnEveryCore(const std::vector<Glyph>& glyphs, int pages)
{
    std::atomic<int> next{0};
    std::atomic<std::size_t> bytes{0};
    auto work = [&]()
    {
        for (int p = next++; p < pages; p = next++)
        {
            std::string png;
            encodeGreyPng(drawPage(glyphs, PAGE, PAGE, 1, p, false), PAGE, PAGE, png);
            bytes += png.size();
        }
    };
    std::vector<std::thread> pool;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int t = 1; t < std::min(cores, pages); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return bytes;
}

// As fontgen's default (--atlas auto) lays them out: every glyph on one page of the size the
// MaxRects packer picks, each page deflated in pieces on every core; the bytes of the pages.
std::size_t onePageOnEveryCore(std::vector<Glyph>& glyphs)
{
    std::vector<PackBox> boxes;
    for (const Glyph& g : glyphs)
    {
        PackBox box;
        box.width = g.width;
        box.height = g.height;
        boxes.push_back(box);
    }
    PackSettings settings;
    settings.width = settings.height = 4096;
    settings.autoSize = true;
    PackLayout layout;
    std::string error;
    if (!packBoxes(boxes, settings, layout, error))
        return 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
    {
        glyphs[i].x = boxes[i].x;
        glyphs[i].y = boxes[i].y;
        glyphs[i].page = boxes[i].page;
    }
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::size_t bytes = 0;
    for (int p = 0; p < layout.pages; ++p)
    {
        std::string png;
        encodeGreyPng(drawPage(glyphs, layout.width, layout.height, 1, p, false), layout.width,
                      layout.height, png, false, cores);
        bytes += png.size();
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The benchmarks

void charsAsked(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(askEveryCodePoint().size());
}

void charsWalked(benchmark::State& state)
{
    const std::vector<CharRange> all{{0, MAX_CODE_POINT}};
    for (auto _ : state)
    {
        int missing = 0;
        benchmark::DoNotOptimize(servedCharacters({face}, all, true, missing).size());
    }
}

void cropStage(benchmark::State& state, bool rows)
{
    // The bitmaps once; each round crops them all again.
    std::vector<FT_GlyphSlotRec> slots;
    std::vector<std::vector<unsigned char>> buffers;
    for (const ServedCharacter& s : askEveryCodePoint())
    {
        if (FT_Load_Glyph(face, s.index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& b = face->glyph->bitmap;
        buffers.emplace_back(b.buffer, b.buffer + std::size_t(b.rows) * std::size_t(b.pitch));
        slots.push_back(*face->glyph);
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].bitmap.buffer = buffers[i].data();
    for (auto _ : state)
    {
        for (FT_GlyphSlotRec& slot : slots)
        {
            Glyph glyph;
            if (rows)
                cropSlotBitmap(&slot, 0, false, glyph);
            else
                cropPixelByPixel(&slot, glyph);
            benchmark::DoNotOptimize(glyph.pixels.data());
        }
    }
}

void pagesStage(benchmark::State& state, bool now)
{
    std::vector<Glyph> glyphs = render(askEveryCodePoint(), true);
    const int pages = pack(glyphs);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = now ? pagesOnEveryCore(glyphs, pages) : pagesOneAfterAnother(glyphs, pages);
    state.counters["pages"] = pages;
    state.counters["bytes"] = double(bytes);
}

void whole(benchmark::State& state, bool now)
{
    const std::vector<CharRange> all{{0, MAX_CODE_POINT}};
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        int missing = 0;
        std::vector<Glyph> glyphs =
            render(now ? servedCharacters({face}, all, true, missing) : askEveryCodePoint(), now);
        const int pages = pack(glyphs);
        bytes = now ? pagesOnEveryCore(glyphs, pages) : pagesOneAfterAnother(glyphs, pages);
    }
    state.counters["bytes"] = double(bytes);
}

void wholeOnePage(benchmark::State& state)
{
    const std::vector<CharRange> all{{0, MAX_CODE_POINT}};
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        int missing = 0;
        std::vector<Glyph> glyphs = render(servedCharacters({face}, all, true, missing), true);
        bytes = onePageOnEveryCore(glyphs);
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(charsAsked)->Name("chars/every_code_point")->Unit(benchmark::kMillisecond);
BENCHMARK(charsWalked)->Name("chars/char_map_walk")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cropStage, old, false)
    ->Name("crop/pixel_by_pixel")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cropStage, now, true)->Name("crop/row_by_row")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pagesStage, old, false)
    ->Name("pages/stb_one_after_another")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(pagesStage, now, true)
    ->Name("pages/zlib_every_core")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(whole, old, false)
    ->Name("whole/before")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(whole, now, true)
    ->Name("whole/now")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(wholeOnePage)->Name("whole/now_one_page")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, BENCH_FACE, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, SIZE) != 0)
    {
        std::printf("[ERROR] cannot open %s\n", BENCH_FACE);
        return 0; // benchmarks report, they do not fail
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("characters", "chars/char_map_walk", "chars/every_code_point");
    reporter.printRatio("crop", "crop/row_by_row", "crop/pixel_by_pixel");
    reporter.printRatio("pages", "pages/zlib_every_core/real_time",
                        "pages/stb_one_after_another/real_time");
    reporter.printRatio("every code point at 64 px", "whole/now/real_time",
                        "whole/before/real_time", "goal <= 0.333");
    reporter.printRatio("every code point at 64 px, on the one page fontgen's default packs",
                        "whole/now_one_page/real_time", "whole/before/real_time", "goal <= 0.333");
    std::printf("page bytes: the bytes counters of whole/now and whole/before; goal: now <= 1.1 x "
                "before\n");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
