// bench_layout: the layout with the Unicode rules (line breaking, bidi, joining) against the
// layout as it was before them (LegacyLayout.cpp: breaks at spaces only, left to right), side by
// side in one run, for a paragraph of Latin, of Chinese and of mixed English, Hebrew and Arabic,
// each about 10,000 characters wrapped at 300 pixels with its quads. Goals, new / old per
// character: Latin <= 1.5, Chinese and mixed direction <= 3. It never fails on a slow result.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "LegacyLayout.h"
#include "RatioReporter.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextLayout.h>

namespace
{

const char* const latin = "The quick brown fox jumps over the lazy dog; pack my box with five "
                          "dozen liquor jugs. Sphinx of black quartz, judge my vow! ";
const char* const chinese = "\xE6\x96\x87\xE5\xAD\x97\xE6\x8E\x92\xE7\x89\x88\xE7\x9A\x84\xE8"
                            "\xA7\x84\xE5\x88\x99\xEF\xBC\x8C\xE4\xB8\xAD\xE6\x96\x87\xE5\x8F"
                            "\xA5\xE5\xAD\x90\xE6\xB2\xA1\xE6\x9C\x89\xE7\xA9\xBA\xE6\xA0\xBC"
                            "\xE3\x80\x82";
const char* const mixed = "English words \xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA "
                          "\xD7\x9E\xD7\x99\xD7\x9C\xD7\x99\xD7\x9D \xD9\x83\xD9\x84\xD9\x85"
                          "\xD8\xA7\xD8\xAA \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 (123) ";

// Courier's tables, with every character of the three texts (and the Arabic forms) drawn as
// its 'A': the glyphs' look does not matter here, their look-up does.
BitmapFontData& font()
{
    static BitmapFontData data;
    if (data.textureIds.empty())
    {
        data.parseDescriptor(fontCourier20);
        data.textureIds.assign(1, 1u);
        const BitmapCharacter a = data.characters.at('A');
        for (const char* text : {chinese, mixed})
        {
            std::vector<viewer::CharacterBox> boxes;
            viewer::layoutCharactersUtf8(data, text, viewer::TextStyle(), &boxes);
            for (const viewer::CharacterBox& b : boxes)
            {
                const char* p = text + b.byteOffset;
                const unsigned char lead = static_cast<unsigned char>(*p);
                int cp = lead < 0x80   ? lead
                         : lead < 0xE0 ? (lead & 0x1F) << 6 | (p[1] & 0x3F)
                                       : (lead & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
                if (data.characters.count(cp) == 0)
                    data.characters[cp] = a;
            }
        }
        for (int form = 0xFE70; form <= 0xFEFC; ++form)
            data.characters[form] = a;
        data.rebuildGlyphTable(); // the entries added above, in the font's flat tables too
    }
    return data;
}

std::string paragraph(const char* unit)
{
    std::string text;
    while (text.size() < 10000)
        text += unit;
    return text;
}

template <bool Unicode> void BM_Layout(benchmark::State& state, const char* unit)
{
    const std::string text = paragraph(unit);
    const viewer::LayoutFont tables = viewer::layoutFontOf(font());
    viewer::TextStyle style;
    style.wrapWidth = 300;
    std::vector<viewer::GlyphQuad> quads;
    for (auto _ : state)
    {
        quads.clear();
        const viewer::TextBounds bounds =
            Unicode ? viewer::layoutTextUtf8(tables, text.c_str(), style, &quads)
                    : viewer::legacyLayoutTextUtf8(tables, text.c_str(), style, &quads);
        benchmark::DoNotOptimize(bounds.lineCount);
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const struct
    {
        const char* name;
        const char* unit;
        const char* goal;
    } scripts[] = {{"latin", latin, "goal <= 1.5"},
                   {"chinese", chinese, "goal <= 3"},
                   {"mixed", mixed, "goal <= 3"}};
    // Each script's two sides one after the other, so that both meet the same machine.
    for (const auto& s : scripts)
    {
        benchmark::RegisterBenchmark((std::string("BM_Layout/") + s.name + "/old").c_str(),
                                     BM_Layout<false>, s.unit)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_Layout/") + s.name + "/new").c_str(),
                                     BM_Layout<true>, s.unit)
            ->Unit(benchmark::kMicrosecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& s : scripts)
    {
        const std::string name = std::string("BM_Layout/") + s.name;
        reporter.printRatio((std::string(s.name) + ", Unicode rules vs before them").c_str(),
                            name + "/new", name + "/old", s.goal);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
