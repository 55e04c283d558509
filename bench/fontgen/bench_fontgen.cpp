// fontgen's kerning search over every glyph of DejaVu Sans (about 5,900 characters) at 24
// pixels, side by side with asking FreeType for every ordered pair, as fontgen once did, and
// the ratio of the two. The goal: well under a second for 5,000 glyphs on one core.
#include "Kerning.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

FT_Library library = nullptr;
FT_Face face = nullptr;
std::vector<int> ids;
std::vector<FT_UInt> indices;

bool openFace()
{
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, BENCH_FACE, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, 24) != 0)
        return false;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0;
         c = FT_Get_Next_Char(face, c, &index))
    {
        ids.push_back(int(c));
        indices.push_back(index);
    }
    return true;
}

void searchTables(benchmark::State& state)
{
    std::size_t pairs = 0;
    for (auto _ : state)
    {
        KerningSource source;
        std::vector<KerningPair> found;
        readKerning(face, ids, indices, std::size_t(-1), found, source);
        pairs = found.size();
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["glyphs"] = double(ids.size());
    state.counters["pairs"] = double(pairs);
}

void everyPair(benchmark::State& state)
{
    std::size_t pairs = 0;
    for (auto _ : state)
    {
        pairs = 0;
        for (FT_UInt a : indices)
        {
            for (FT_UInt b : indices)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &delta) == 0 &&
                    (delta.x + 32) >> 6 != 0)
                    ++pairs;
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["glyphs"] = double(ids.size());
    state.counters["pairs"] = double(pairs);
}

BENCHMARK(searchTables)->Name("kerning/tables")->Unit(benchmark::kMillisecond);
BENCHMARK(everyPair)->Name("kerning/every_pair")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!openFace())
    {
        std::printf("[ERROR] cannot open %s\n", BENCH_FACE);
        return 0; // benchmarks report, they do not fail
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("kerning of every glyph", "kerning/tables", "kerning/every_pair");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
