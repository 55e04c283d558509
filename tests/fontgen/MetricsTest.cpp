// Hinting that gives plain and field fonts the same advances, fractional advances for loaders
// that keep them, and glyphs packed four to a texel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <nlohmann/json.hpp>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;

// Advances keyed by character id, so two fonts compare in one step: an id present in only one of
// them makes the maps unequal just as a different advance does.
std::map<int, int> advances(const Descriptor& d)
{
    std::map<int, int> out;
    for (const CharRow& c : d.chars)
        out[c.id] = c.xadvance;
    return out;
}

// For each hinting mode a plain, an msdf and an sdf font are made at one size and their advances
// compared. The maps kept per mode serve again further down, where runs without --hinting show
// which mode is the default.
TEST(FontgenMetrics, PlainAndFieldFontsOfOneHintingHaveTheSameAdvances)
{
    const std::string dir = outputDir();
    std::map<std::string, std::map<int, int>> byHinting;
    for (const char* hinting : {"none", "light", "normal"})
    {
        SCOPED_TRACE(hinting);
        std::map<int, int> first;
        for (const std::vector<std::string>& field :
             {std::vector<std::string>{}, std::vector<std::string>{"--field", "msdf", "4"},
              std::vector<std::string>{"--field", "sdf", "4"}})
        {
            std::vector<std::string> args = {"--size", "13", "--hinting", hinting};
            args.insert(args.end(), field.begin(), field.end());
            // Every run writes to this same path, so its descriptor has to be read before the next
            // run replaces it.
            args.insert(args.end(), {sans, dir + "/f.fnt"});
            const Outcome run = fontgen(args);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::map<int, int> a = advances(parse(readFile(dir + "/f.fnt")));
            // The plain font comes first in the list and becomes the reference. It is then
            // compared with itself, so the two field runs are the ones that test something.
            if (first.empty())
                first = a;
            EXPECT_TRUE(a == first) << (field.empty() ? "plain" : field[1]);
        }
        byHinting[hinting] = first;
    }
    // The modes differ (in the glyphs' cells: FreeType's hinting keeps TrueType advances), so
    // the sameness above is not that of one mode.
    std::map<std::string, std::vector<std::vector<int>>> cells;
    for (const char* hinting : {"none", "normal"})
    {
        ASSERT_EQ(fontgen({"--size", "13", "--hinting", hinting, sans, dir + "/c.fnt"}).status, 0);
        // The rows are compared in file order, id included, so both runs must list the same
        // characters in the same order for a difference to come from the cells alone.
        for (const CharRow& c : parse(readFile(dir + "/c.fnt")).chars)
            cells[hinting].push_back({c.id, c.width, c.height, c.xoffset, c.yoffset});
    }
    EXPECT_FALSE(cells["none"] == cells["normal"]);
    // The defaults: normal for a plain font, none for a field.
    ASSERT_EQ(fontgen({"--size", "13", sans, dir + "/p.fnt"}).status, 0);
    ASSERT_EQ(fontgen({"--size", "13", "--field", "msdf", "4", sans, dir + "/m.fnt"}).status, 0);
    EXPECT_TRUE(advances(parse(readFile(dir + "/p.fnt"))) == byHinting["normal"]);
    EXPECT_TRUE(advances(parse(readFile(dir + "/m.fnt"))) == byHinting["none"]);
    const Outcome bad = fontgen({"--size", "13", "--hinting", "full", sans, dir + "/b.fnt"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("bad --hinting \"full\": expected none, light or normal"),
              std::string::npos)
        << bad.err;
}

// FreeType, loaded here directly, supplies the expected advances. The JSON output is checked
// against them first, then the text and XML records of the same ids.
TEST(FontgenMetrics, FloatMetricsWriteTheExactAdvanceInEveryTextFormat)
{
    const std::string dir = outputDir();
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, sans.c_str(), 0, &face), 0);
    // A width of 0 means the same as the height, so this is 13 pixels both ways, matching --size
    // 13 below.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 13), 0);
    std::map<int, double> exact;
    for (int c = 65; c <= 90; ++c)
    {
        // Without hinting FreeType leaves the advance unrounded, in 64ths of a pixel: 569 would be
        // 569 / 64 = 8.890625. A double holds any such fraction exactly, so the reference adds no
        // rounding of its own.
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING), 0);
        exact[c] = double(face->glyph->advance.x) / 64;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const std::vector<std::string> settings = {"--size",    "13",   "--chars",         "65-90",
                                               "--hinting", "none", "--float-metrics", sans};
    std::vector<std::string> text = settings, xml = settings, json = settings;
    text.push_back(dir + "/f.fnt");
    // The face is the last of the settings, so inserting before the end keeps the order options,
    // face, output once the path is pushed.
    xml.insert(xml.end() - 1, {"--format", "xml"});
    xml.push_back(dir + "/f.xml");
    json.insert(json.end() - 1, {"--format", "json"});
    json.push_back(dir + "/f.json");
    for (const auto* args : {&text, &xml, &json})
        ASSERT_EQ(fontgen(*args).status, 0);

    int fractional = 0;
    const std::string textBytes = readFile(dir + "/f.fnt"), xmlBytes = readFile(dir + "/f.xml");
    const nlohmann::json parsed = nlohmann::json::parse(readFile(dir + "/f.json"));
    for (const nlohmann::json& c : parsed.at("chars"))
    {
        const int id = c.at("id").get<int>();
        // Id 0 lies outside 65-90 and has no entry in the reference map, where at() would throw.
        if (id == 0)
            continue;
        const double advance = c.at("xadvance").get<double>();
        EXPECT_DOUBLE_EQ(advance, exact.at(id)) << id;
        fractional += advance != std::floor(advance);
        // The same number in the text and XML records of the glyph.
        for (const auto& [bytes, start, quote] :
             {std::tuple<const std::string&, std::string, std::string>{
                  textBytes, "char id=" + std::to_string(id) + " ", ""},
              {xmlBytes, "<char id=\"" + std::to_string(id) + "\"", "\""}})
        {
            // The space or closing quote after the id ends the match there, so 65 cannot find a
            // record of 650.
            const std::size_t line = bytes.find(start);
            ASSERT_NE(line, std::string::npos) << start;
            // Searching from the record's start skips earlier glyphs' advances. The 9 is the
            // length of "xadvance=", and XML adds one for its quote. The 16 characters taken may
            // run past the number, since stod stops at the first character that cannot belong to
            // it.
            const std::size_t at = bytes.find("xadvance=" + quote, line) + 9 + quote.size();
            EXPECT_DOUBLE_EQ(std::stod(bytes.substr(at, 16)), exact.at(id)) << start;
        }
    }
    // If every advance were whole, output rounded to pixels would pass the comparisons above as
    // well.
    EXPECT_GT(fractional, 10);
    const Outcome binary =
        fontgen({"--size", "13", "--float-metrics", "--format", "binary", sans, dir + "/b.fnt"});
    EXPECT_EQ(binary.status, 2);
    EXPECT_NE(binary.err.find("--float-metrics: the binary format holds whole pixels only"),
              std::string::npos)
        << binary.err;
}

// Kerning amounts with their fractions round, halves away from zero, to the whole amounts of the
// same font made without --float-metrics, pair for pair.
TEST(FontgenMetrics, FloatMetricsWriteKerningUnrounded)
{
    const std::string dir = outputDir();
    const std::string roboto = FONTGEN_GPOS_ONLY_FACE;
    const std::vector<std::string> settings = {"--size", "24", "--format", "json", roboto};
    std::vector<std::string> whole = settings, exact = settings;
    whole.push_back(dir + "/whole.json");
    // The option goes in at the front so that the face stays last, directly before the output
    // path.
    exact.insert(exact.begin(), "--float-metrics");
    exact.push_back(dir + "/exact.json");
    ASSERT_EQ(fontgen(whole).status, 0);
    ASSERT_EQ(fontgen(exact).status, 0);
    const nlohmann::json a = nlohmann::json::parse(readFile(dir + "/whole.json"));
    const nlohmann::json b = nlohmann::json::parse(readFile(dir + "/exact.json"));
    // The loop below pairs the two lists by index, so it needs equal counts and, as it checks for
    // each entry, the same order of pairs.
    ASSERT_EQ(a.at("kernings").size(), b.at("kernings").size());
    ASSERT_GT(a.at("kernings").size(), 100u);
    int fractional = 0;
    for (std::size_t i = 0; i < a.at("kernings").size(); ++i)
    {
        const nlohmann::json &p = a.at("kernings")[i], &q = b.at("kernings")[i];
        ASSERT_EQ(p.at("first"), q.at("first"));
        ASSERT_EQ(p.at("second"), q.at("second"));
        const double amount = q.at("amount").get<double>();
        // lround takes halves away from zero whatever the rounding mode: -1.5 gives -2 and 1.5
        // gives 2.
        EXPECT_EQ(std::lround(amount), p.at("amount").get<long>()) << amount;
        fractional += amount != std::floor(amount);
    }
    EXPECT_GT(fractional, 100);
}

// Each glyph's rectangle on the plain page is compared, texel by texel, with one channel of its
// rectangle on the packed page. The positions may differ between the two fonts; the coverage
// values may not.
TEST(FontgenMetrics, PackedChannelsHoldEachGlyphInOneChannelAsThePlainPageHoldsIt)
{
    const std::string dir = outputDir();
    const std::vector<std::string> settings = {"--size", "20", "--chars", "33-126", sans};
    std::vector<std::string> plain = settings, packed = settings;
    plain.push_back(dir + "/plain.fnt");
    packed.insert(packed.begin(), "--pack-channels");
    packed.push_back(dir + "/packed.fnt");
    ASSERT_EQ(fontgen(plain).status, 0);
    const Outcome run = fontgen(packed);
    ASSERT_EQ(run.status, 0) << run.err;
    const Descriptor p = parse(readFile(dir + "/plain.fnt")),
                     q = parse(readFile(dir + "/packed.fnt"));
    EXPECT_EQ(headerValue(q, "common", "packed"), 1);
    EXPECT_EQ(headerValue(p, "common", "packed"), 0);
    const std::vector<Page> plainPages = readPages(dir, p);
    std::vector<Page> packedPages;
    for (const std::string& file : q.pageFiles)
    {
        Page page;
        int channels = 0;
        ASSERT_TRUE(readRgbaPng(dir + "/" + file, page, channels));
        EXPECT_EQ(channels, 4);
        packedPages.push_back(page);
    }
    const int pw = headerValue(p, "common", "scaleW"), qw = headerValue(q, "common", "scaleW");
    // A quarter of the area, near enough: four planes of a page hold what one plain page holds.
    const double plainArea = double(pw) * headerValue(p, "common", "scaleH") * p.pageFiles.size();
    const double packedArea = double(qw) * headerValue(q, "common", "scaleH") * q.pageFiles.size();
    // A perfect packing would give 0.25, and the rest is slack for page sizes. Against a plain
    // page of 256x256, a packed one of 128x128 passes and one of 128x256, half the area, fails.
    EXPECT_LT(packedArea, 0.4 * plainArea);
    std::map<int, int> channelsUsed;
    ASSERT_EQ(p.chars.size(), q.chars.size());
    for (std::size_t i = 0; i < p.chars.size(); ++i)
    {
        const CharRow &a = p.chars[i], &b = q.chars[i];
        ASSERT_EQ(a.id, b.id);
        // A glyph without width has no texels to compare, so its channel is not looked at either.
        if (a.width == 0)
            continue;
        int chnl = 0;
        const std::string line =
            q.lines[std::size_t(std::find_if(q.lines.begin(), q.lines.end(),
                                             [&](const std::string& l) {
                                                 // rfind from position 0 tests only whether the line
                                                 // starts with this text, and the space after the id
                                                 // keeps 33 from matching 330.
                                                 return l.rfind("char id=" + std::to_string(b.id) +
                                                                    " ",
                                                                0) == 0;
                                             }) -
                                q.lines.begin())];
        chnl = std::stoi(line.substr(line.find("chnl=") + 5));
        ASSERT_TRUE(chnl == 1 || chnl == 2 || chnl == 4 || chnl == 8) << line;
        ++channelsUsed[chnl];
        // The descriptor's channel bits are 4 red, 2 green, 1 blue and 8 alpha, while the PNG's
        // bytes run red, green, blue, alpha. Bit 4 is therefore byte 0 and bit 1 is byte 2.
        const int channel = chnl == 4 ? 0 : chnl == 2 ? 1 : chnl == 1 ? 2 : 3;
        int wrong = 0;
        for (int y = 0; y < a.height; ++y)
        {
            for (int x = 0; x < a.width; ++x)
            {
                const int want = plainPages[a.page].pixels[std::size_t((a.y + y) * pw + a.x + x)];
                // The packed page has four bytes to a texel. For a glyph at x 10, y 2 on a page
                // 128 wide with chnl 2, the first byte is (2 * 128 + 10) * 4 + 1 = 1065.
                const int got = packedPages[b.page]
                                    .pixels[std::size_t(((b.y + y) * qw + b.x + x) * 4 + channel)];
                wrong += want != got;
            }
        }
        EXPECT_EQ(wrong, 0) << a.id;
    }
    // Only 1, 2, 4 and 8 can be keys here, as asserted above, so four entries mean that every
    // channel holds some glyph.
    EXPECT_EQ(channelsUsed.size(), 4u);
    for (const auto& c :
         {std::vector<std::string>{"--size", "20", "--pack-channels", "--field", "msdf", "4"},
          std::vector<std::string>{"--size", "20", "--pack-channels", "--cpp", "X"}})
    {
        std::vector<std::string> args = c;
        args.insert(args.end(), {sans, dir + "/bad.fnt"});
        // Element 3 is the option that --pack-channels is refused with, --field or --cpp, and so
        // names the failing case.
        EXPECT_EQ(fontgen(args).status, 2) << c[3];
    }
}

} // namespace
