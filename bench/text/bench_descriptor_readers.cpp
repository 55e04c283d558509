// bench_descriptor_readers: the XML and JSON descriptor readers against the libraries they read
// with, side by side in one run, on the same large font (10,000 glyphs, 100,000 kerning pairs):
// parseFontDescriptor of the XML against pugixml's own parse of the same bytes into its tree (the
// options the reader would give it, nothing walked), and of the JSON against nlohmann's SAX parse
// with a handler that does nothing. Goals: XML at most 2.5 times pugixml, JSON at most 1.1 times
// nlohmann. It never fails on a slow result.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "FontFixtures.h"
#include "RatioReporter.h"
#include <viewer/text/FontDescriptor.h>

namespace
{

constexpr int GLYPHS = 10000;
constexpr int KERNINGS = 100000;

const std::string& document(bool xml)
{
    static std::string made[2];
    std::string& text = made[xml ? 1 : 0];
    if (text.empty())
    {
        const FontModel font = largeFont(GLYPHS, KERNINGS);
        text = xml ? writeXml(font) : writeJson(font);
    }
    return text;
}

void BM_Ours(benchmark::State& state, bool xml)
{
    const std::string& text = document(xml);
    viewer::FontDescriptor font;
    std::string error;
    for (auto _ : state)
    {
        const bool read = viewer::parseFontDescriptor(
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), font, error);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(font.kernings.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Pugixml(benchmark::State& state)
{
    const std::string& text = document(true);
    for (auto _ : state)
    {
        pugi::xml_document tree;
        const pugi::xml_parse_result result =
            tree.load_buffer(text.data(), text.size(), pugi::parse_minimal, pugi::encoding_utf8);
        benchmark::DoNotOptimize(result.status);
        benchmark::DoNotOptimize(tree.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Takes every event and keeps nothing.
struct EmptyHandler
{
    using Json = nlohmann::json;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }
};

void BM_Nlohmann(benchmark::State& state)
{
    const std::string& text = document(false);
    EmptyHandler handler;
    for (auto _ : state)
    {
        const bool read =
            nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &handler);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Each reader beside its peer, so that both meet the same machine.
    benchmark::RegisterBenchmark("BM_Xml/pugixml", BM_Pugixml)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Xml/ours", BM_Ours, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Json/nlohmann", BM_Nlohmann)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Json/ours", BM_Ours, false)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("XML reader vs pugixml's parse", "BM_Xml/ours", "BM_Xml/pugixml",
                        "goal <= 2.5");
    reporter.printRatio("JSON reader vs nlohmann's SAX parse, empty handler", "BM_Json/ours",
                        "BM_Json/nlohmann", "goal <= 1.1");
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
