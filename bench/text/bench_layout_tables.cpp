// bench_layout_tables: layoutTextUtf8 over a font's flat tables against FlatLayout (a lean port
// of its rules over flat tables of its own), side by side in one run, on a 100 KB paragraph of
// Latin wrapped at 300 pixels and on 10,000 short labels laid out one by one, with their quads;
// and the same layout reading the ordered maps instead, as it did before the tables. The font is
// the embedded one with kerning pairs among the letters that usually have them. Before timing,
// the quads of both sides are compared bit for bit; a difference is printed and the ratios left
// out. Goals, per character: the layout at most 1.3 times the port, on both texts. It never
// fails on a slow result.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FlatLayout.h"
#include "RatioReporter.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextLayout.h>

namespace
{

constexpr float WRAP_WIDTH = 300;
constexpr std::size_t PARAGRAPH_BYTES = 100000;
constexpr int LABEL_COUNT = 10000;

BitmapFontData& font()
{
    static BitmapFontData data;
    if (data.textureIds.empty())
    {
        data.parseDescriptor(fontCourier20);
        data.textureIds.assign(1, 1u); // a made-up name: nothing here calls OpenGL
        // Pairs as a proportional face has them: capitals against round and low letters.
        const char* firsts = "AFLPTVWYkrvwy";
        const char* seconds = "AVWYTacdegoqsuy.,";
        int amount = -1;
        for (const char* f = firsts; *f; ++f)
            for (const char* s = seconds; *s; ++s)
                data.kernings[{*f, *s}] = static_cast<short>(amount-- % 4 - 1);
        data.rebuildGlyphTable();
    }
    return data;
}

const viewer::FlatFont& flatFont()
{
    static const viewer::FlatFont flat = viewer::flatFontOf(font());
    return flat;
}

const std::string& paragraph()
{
    static std::string text;
    if (text.empty())
    {
        const char* unit = "The quick brown fox jumps over the lazy dog; Pack my box with five "
                           "dozen liquor jugs. Sphinx of black quartz, judge my vow! Waltz, "
                           "bad nymph, for quick jigs vex. AVOWAL TOWARDS Yvonne, 1234. ";
        while (text.size() < PARAGRAPH_BYTES)
            text += unit;
    }
    return text;
}

const std::vector<std::string>& labels()
{
    static std::vector<std::string> list;
    if (list.empty())
    {
        const char* names[] = {"Tower", "Valley", "Yard", "Water tank", "Lamp", "Fence"};
        char label[64];
        for (int i = 0; i < LABEL_COUNT; ++i)
        {
            std::snprintf(label, sizeof label, "%s %d: %d.%d m", names[i % 6], i, i % 97, i % 10);
            list.push_back(label);
        }
    }
    return list;
}

std::size_t labelBytes()
{
    std::size_t n = 0;
    for (const std::string& label : labels())
        n += label.size();
    return n;
}

enum class Side
{
    Layout, // layoutTextUtf8 over the font, which hands it its flat tables
    Maps,   // the same layout reading the ordered maps
    Port
};

viewer::TextBounds layOut(Side side, const char* text, float wrap,
                          std::vector<viewer::GlyphQuad>& quads)
{
    viewer::TextStyle style;
    style.wrapWidth = wrap;
    switch (side)
    {
    case Side::Layout:
        return viewer::layoutTextUtf8(font(), text, style, &quads);
    case Side::Maps:
    {
        viewer::LayoutFont tables = viewer::layoutFontOf(font());
        tables.glyphs = nullptr;
        return viewer::layoutTextUtf8(tables, text, style, &quads);
    }
    case Side::Port:
        break;
    }
    return viewer::flatLayoutTextUtf8(flatFont(), text, wrap, quads);
}

bool sameQuads(const std::vector<viewer::GlyphQuad>& a, const std::vector<viewer::GlyphQuad>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const viewer::GlyphQuad& p = a[i];
        const viewer::GlyphQuad& q = b[i];
        const float pf[] = {p.x0, p.y0, p.x1, p.y1, p.u0, p.v0, p.u1, p.v1};
        const float qf[] = {q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1};
        if (p.page != q.page || p.codepoint != q.codepoint || p.byteOffset != q.byteOffset ||
            p.colored != q.colored || std::memcmp(pf, qf, sizeof pf) != 0)
            return false;
    }
    return true;
}

// Both texts through every side; true when each side's quads and line counts are the port's.
bool sidesAgree()
{
    bool agree = true;
    for (Side side : {Side::Layout, Side::Maps})
    {
        std::vector<viewer::GlyphQuad> ours, port;
        const viewer::TextBounds a = layOut(side, paragraph().c_str(), WRAP_WIDTH, ours);
        const viewer::TextBounds b = layOut(Side::Port, paragraph().c_str(), WRAP_WIDTH, port);
        if (!sameQuads(ours, port) || a.lineCount != b.lineCount || a.width != b.width)
        {
            std::printf("MISMATCH: the paragraph's quads differ (%zu and %zu quads, %d and %d "
                        "lines)\n",
                        ours.size(), port.size(), a.lineCount, b.lineCount);
            agree = false;
        }
        ours.clear();
        port.clear();
        for (const std::string& label : labels())
        {
            layOut(side, label.c_str(), 0, ours);
            layOut(Side::Port, label.c_str(), 0, port);
        }
        if (!sameQuads(ours, port))
        {
            std::printf("MISMATCH: the labels' quads differ\n");
            agree = false;
        }
    }
    return agree;
}

void BM_Paragraph(benchmark::State& state, Side side)
{
    const std::string& text = paragraph();
    std::vector<viewer::GlyphQuad> quads;
    for (auto _ : state)
    {
        quads.clear();
        const viewer::TextBounds bounds = layOut(side, text.c_str(), WRAP_WIDTH, quads);
        benchmark::DoNotOptimize(bounds.lineCount);
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Labels(benchmark::State& state, Side side)
{
    const std::vector<std::string>& list = labels();
    std::vector<viewer::GlyphQuad> quads;
    for (auto _ : state)
    {
        quads.clear();
        for (const std::string& label : list)
        {
            const viewer::TextBounds bounds = layOut(side, label.c_str(), 0, quads);
            benchmark::DoNotOptimize(bounds.width);
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * labelBytes()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool agree = sidesAgree();
    const struct
    {
        const char* name;
        Side side;
    } sides[] = {{"port", Side::Port}, {"layout", Side::Layout}, {"maps", Side::Maps}};
    // Each text's sides one after the other, so that they meet the same machine.
    for (const auto& s : sides)
        benchmark::RegisterBenchmark((std::string("BM_Paragraph/") + s.name).c_str(), BM_Paragraph,
                                     s.side)
            ->Unit(benchmark::kMicrosecond);
    for (const auto& s : sides)
        benchmark::RegisterBenchmark((std::string("BM_Labels/") + s.name).c_str(), BM_Labels,
                                     s.side)
            ->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    if (agree)
    {
        for (const char* text : {"BM_Paragraph", "BM_Labels"})
        {
            const std::string name = text;
            reporter.printRatio((name + ", layout vs the flat-table port").c_str(),
                                name + "/layout", name + "/port", "goal <= 1.3");
            reporter.printRatio((name + ", layout over the maps vs the port").c_str(),
                                name + "/maps", name + "/port");
        }
    }
    else
        std::printf("The sides disagree: no ratios.\n");
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
