// fontgen's kerning search over every glyph of DejaVu Sans (about 5,900 characters) at 24
// pixels, side by side with asking FreeType for every ordered pair, as fontgen once did, and
// the ratio of the two. The goal: well under a second for 5,000 glyphs on one core.
//
// Then the distance fields of Latin-1 (32-126, 160-255) at 42 pixels, range 4: our
// multi-channel field against FreeType's one-channel one, the generators alone on one thread,
// and whole fontgen runs on every core (--threads left at its default), whose ratio has the goal
// of at most 1.5.
#include "GlyphShape.h"
#include "Kerning.h"
#include "MultiChannelField.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include FT_MODULE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Shared by every benchmark here. openFace leaves the face at 24 pixels, and the kerning
// benchmarks count on that size, so code that switches to 42 pixels for the fields has to set 24
// again before it returns.
FT_Library library = nullptr;
FT_Face face = nullptr;
// Runs in parallel with indices: ids[i] is a character code and indices[i] its glyph. Two
// characters drawn by one glyph stay two entries, so everyPair asks for that glyph's pairs once
// for each.
std::vector<int> ids;
std::vector<FT_UInt> indices;

bool openFace()
{
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, BENCH_FACE, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, 24) != 0)
        return false;
    FT_UInt index = 0;
    // FreeType sets index to 0 when the character map is exhausted, which ends the walk; an empty
    // map adds nothing.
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
        // Made anew each round, so no round starts from the tables or pairs of the one before.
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
        // Counted afresh each round, so the counter shows the pairs of one pass and not a sum over
        // rounds.
        pairs = 0;
        for (FT_UInt a : indices)
        {
            for (FT_UInt b : indices)
            {
                FT_Vector delta;
                // Kerning comes in 64ths of a pixel; adding 32 and shifting by 6 rounds to the
                // nearest whole pixel. A delta of 31 gives 0 and is not counted, 32 gives 1 and
                // is, and -64 gives -1 and is.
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

// The Latin-1 glyphs' outlines at 42 pixels, read once.
std::vector<GlyphShape> latinShapes()
{
    std::vector<GlyphShape> shapes;
    FT_Set_Pixel_Sizes(face, 0, 42);
    for (FT_ULong c = 32; c <= 255; ++c)
    {
        // Skips the control codes 127 to 159. A character the face lacks still loads, as glyph 0,
        // so it is not skipped here.
        if ((c > 126 && c < 160) || FT_Load_Char(face, c, FT_LOAD_NO_HINTING) != 0)
            continue;
        GlyphShape shape;
        std::string error;
        if (shapeFromOutline(face->glyph->outline, shape, error))
        {
            colourEdges(shape);
            shapes.push_back(std::move(shape));
        }
    }
    FT_Set_Pixel_Sizes(face, 0, 24);
    return shapes;
}

void ourField(benchmark::State& state, OutlineField kind)
{
    // Outlines are read and coloured before the timed loop, so the rounds measure generateField
    // alone.
    const std::vector<GlyphShape> shapes = latinShapes();
    for (auto _ : state)
    {
        for (const GlyphShape& shape : shapes)
        {
            FieldImage image;
            std::string error;
            generateField(shape, kind, 4, 1024, image, error);
            benchmark::DoNotOptimize(image.pixels.data());
        }
    }
    state.counters["glyphs"] = double(shapes.size());
}

void freeTypeField(benchmark::State& state)
{
    // FreeType's spread reaches 2 pixels to each side of the outline, 4 in all, which matches the
    // range of 4 given to generateField.
    const FT_Int spread = 2;
    FT_Property_Set(library, "sdf", "spread", &spread);
    FT_Set_Pixel_Sizes(face, 0, 42);
    for (auto _ : state)
    {
        for (FT_ULong c = 32; c <= 255; ++c)
        {
            // Rendering turns the slot's outline into a bitmap, so each glyph is loaded again
            // every round and the loading is part of the time. Glyphs without points, such as the
            // space, have no outline to render.
            if ((c > 126 && c < 160) || FT_Load_Char(face, c, FT_LOAD_NO_HINTING) != 0 ||
                face->glyph->outline.n_points == 0)
                continue;
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Set_Pixel_Sizes(face, 0, 24);
}

// A whole run of the generator, as a user makes the font.
void fontgenRun(benchmark::State& state, const char* field)
{
    // The shell started by std::system drops fontgen's standard output, while its error messages
    // still reach the terminal.
    const std::string command = std::string(FONTGEN) + " --size 42 --field " + field + " 4 " +
                                BENCH_FACE + " " + BENCH_OUTPUT_DIR + "/latin42.fnt >/dev/null";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("fontgen failed");
            break;
        }
    }
}

// The names given here are the keys main passes to printRatio, so a renamed benchmark must be
// renamed there too.
BENCHMARK(searchTables)->Name("kerning/tables")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourField, msdf, OutlineField::Msdf)
    ->Name("field/msdf/one_thread")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourField, mtsdf, OutlineField::Mtsdf)
    ->Name("field/mtsdf/one_thread")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourField, psdf, OutlineField::Psdf)
    ->Name("field/psdf/one_thread")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(freeTypeField)->Name("field/freetype_sdf/one_thread")->Unit(benchmark::kMillisecond);
// The work happens in a child process, whose CPU time is not charged to this thread, so wall time
// is measured. UseRealTime also appends "/real_time" to the name, which main's lookups include.
BENCHMARK_CAPTURE(fontgenRun, msdf, "msdf")
    ->Name("fontgen/msdf/all_cores")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(fontgenRun, sdf, "sdf")
    ->Name("fontgen/sdf/all_cores")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Benchmarks run in order of registration, so this slow one comes last: 5,900 glyphs make about 35
// million calls a round.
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
    reporter.printRatio("Latin-1 at 42 px, one thread", "field/msdf/one_thread",
                        "field/freetype_sdf/one_thread");
    reporter.printRatio("Latin-1 at 42 px, one thread", "field/mtsdf/one_thread",
                        "field/freetype_sdf/one_thread");
    reporter.printRatio("Latin-1 at 42 px, one thread", "field/psdf/one_thread",
                        "field/freetype_sdf/one_thread");
    reporter.printRatio("fontgen, Latin-1 at 42 px on every core",
                        "fontgen/msdf/all_cores/real_time", "fontgen/sdf/all_cores/real_time",
                        "goal <= 1.5");
    // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
    // library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
