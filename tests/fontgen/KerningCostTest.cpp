// Kerning from GPOS tables made to cost: a few bytes of lookups that name one class-pair
// subtable thousands of times, over every glyph of the face. The faces are DejaVu Sans with its
// GPOS replaced by one written here (and its kern table hidden where a case needs none).
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <viewer/text/FontDescriptor.h>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;

struct Bytes
{
    std::string data;
    void u16(unsigned v)
    {
        data += char((v >> 8) & 0xFF);
        data += char(v & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void tag(const char* t) { data.append(t, 4); }
    std::size_t size() const { return data.size(); }
};

// Runs of consecutive glyph indices, first and last.
std::vector<std::pair<unsigned, unsigned>> runsOf(const std::vector<unsigned>& glyphs)
{
    std::vector<std::pair<unsigned, unsigned>> runs;
    for (unsigned g : glyphs)
    {
        if (!runs.empty() && runs.back().second + 1 == g)
            runs.back().second = g;
        else
            runs.push_back({g, g});
    }
    return runs;
}

struct Crafted
{
    std::vector<unsigned> glyphs; // ascending: every pair of them is moved
    int value = -1;               // font units, by each lookup applied
    int lookups = 1;              // distinct Lookup tables, all naming the one subtable
    int references = 1;           // lookups of the LookupList and the 'kern' feature
};

// A GPOS whose 'kern' feature (script DFLT) applies `references` lookups, which are `lookups`
// Lookup tables named round robin, each applying one class-pair subtable that puts all of
// `glyphs` in class 1 on both sides and moves a class-1 pair by value.
std::string gposTable(const Crafted& c)
{
    Bytes t;
    const std::size_t scriptList = 10, featureList = scriptList + 20;
    const std::size_t lookupList = featureList + 12 + 2 * std::size_t(c.references);
    t.u16(1);
    t.u16(0);
    t.u16(unsigned(scriptList));
    t.u16(unsigned(featureList));
    t.u16(unsigned(lookupList));
    // ScriptList: DFLT with a default LangSys that uses feature 0.
    t.u16(1);
    t.tag("DFLT");
    t.u16(8);
    t.u16(4); // the default LangSys, from the Script
    t.u16(0);
    t.u16(0);
    t.u16(0xFFFF);
    t.u16(1);
    t.u16(0);
    // FeatureList: 'kern'.
    t.u16(1);
    t.tag("kern");
    t.u16(8);
    t.u16(0);
    t.u16(unsigned(c.references));
    for (int i = 0; i < c.references; ++i)
        t.u16(unsigned(i));
    // LookupList, then the Lookups, then their one subtable.
    EXPECT_EQ(t.size(), lookupList);
    const std::size_t lookups = 2 + 2 * std::size_t(c.references);
    const std::size_t subtable = lookups + 8 * std::size_t(c.lookups); // from the LookupList
    t.u16(unsigned(c.references));
    for (int i = 0; i < c.references; ++i)
        t.u16(unsigned(lookups + 8 * std::size_t(i % c.lookups)));
    for (int j = 0; j < c.lookups; ++j)
    {
        t.u16(2); // pair adjustment
        t.u16(0);
        t.u16(1);
        t.u16(unsigned(subtable - (lookups + 8 * std::size_t(j))));
    }
    const auto runs = runsOf(c.glyphs);
    const std::size_t coverage = 16 + 4 * 2, classDef = coverage + 4 + 6 * runs.size();
    t.u16(2); // class pairs
    t.u16(unsigned(coverage));
    t.u16(0x0004); // the first glyph's XAdvance
    t.u16(0);
    t.u16(unsigned(classDef));
    t.u16(unsigned(classDef));
    t.u16(2);
    t.u16(2);
    for (int v : {0, 0, 0, c.value})
        t.u16(unsigned(v) & 0xFFFF);
    t.u16(2); // Coverage of ranges
    t.u16(unsigned(runs.size()));
    unsigned index = 0;
    for (const auto& r : runs)
    {
        t.u16(r.first);
        t.u16(r.second);
        t.u16(index);
        index += r.second - r.first + 1;
    }
    t.u16(2); // ClassDef of ranges, all class 1
    t.u16(unsigned(runs.size()));
    for (const auto& r : runs)
    {
        t.u16(r.first);
        t.u16(r.second);
        t.u16(1);
    }
    EXPECT_LT(lookupList, 65536u) << "an offset would not fit 16 bits";
    EXPECT_LT(subtable, 65536u) << "an offset would not fit 16 bits";
    return t.data;
}

// DejaVu Sans with the tables given in place of its own (appended, their directory entries
// pointed at them), and its kern table hidden when asked (its tag renamed, the directory still in
// order).
std::string craftedFace(const std::string& dir, const std::string& name,
                        const std::map<std::string, std::string>& tables, bool keepKernTable)
{
    std::string bytes = readFile(sans);
    const std::size_t count = (std::uint8_t(bytes.at(4)) << 8) | std::uint8_t(bytes.at(5));
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t entry = 12 + 16 * i;
        const auto table = tables.find(bytes.substr(entry, 4));
        if (table != tables.end())
        {
            while (bytes.size() % 4)
                bytes += '\0';
            Bytes patch;
            patch.u32(std::uint32_t(bytes.size()));
            patch.u32(std::uint32_t(table->second.size()));
            bytes.replace(entry + 8, 8, patch.data);
            bytes += table->second;
            ++replaced;
        }
        if (!keepKernTable && bytes.compare(entry, 4, "kern") == 0)
            bytes.replace(entry, 4, "kerm");
    }
    EXPECT_EQ(replaced, tables.size());
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A character map of one range of characters to one glyph (format 13), for Windows' full
// Unicode encoding.
std::string oneGlyphCmap(unsigned first, unsigned count, unsigned glyph)
{
    Bytes t;
    t.u16(0);
    t.u16(1);
    t.u16(3);
    t.u16(10);
    t.u32(12);
    t.u16(13);
    t.u16(0);
    t.u32(16 + 12);
    t.u32(0);
    t.u32(1);
    t.u32(first);
    t.u32(first + count - 1);
    t.u32(glyph);
    return t.data;
}

// The face's glyph indices of the given characters, ascending; every glyph when none is given.
std::vector<unsigned> glyphsOf(const std::vector<FT_ULong>& characters)
{
    FT_Library library;
    FT_Face face;
    std::vector<unsigned> glyphs;
    if (FT_Init_FreeType(&library) != 0)
        return glyphs;
    if (FT_New_Face(library, sans.c_str(), 0, &face) == 0)
    {
        for (FT_ULong c : characters)
            glyphs.push_back(FT_Get_Char_Index(face, c));
        for (long g = 0; characters.empty() && g < face->num_glyphs; ++g)
            glyphs.push_back(unsigned(g));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

std::map<std::pair<int, int>, int> kerningOf(const std::string& path)
{
    const std::string bytes = readFile(path);
    viewer::FontDescriptor d;
    std::string error;
    EXPECT_TRUE(viewer::parseFontDescriptor(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            bytes.size(), d, error))
        << path << ": " << error;
    return {d.kernings.begin(), d.kernings.end()};
}

TEST(FontgenKerningCost, AGposMadeToCostEndsInSecondsInTheKernTableOrARefusal)
{
    // 16,000 lookups of one subtable that moves every pair of the face's 5,900 glyphs: as many
    // lookups times glyphs squared, half an hour and more once, unless bounded.
    Crafted costly;
    costly.glyphs = glyphsOf({});
    costly.references = 16000;
    const std::string dir = outputDir();
    const std::string gpos = gposTable(costly);
    const std::vector<std::string> options = {"--size", "16", "--chars", "0-0x10FFFF"};

    // With a kern table beside it, the kern table serves, as for a face without GPOS.
    std::vector<std::string> args = options;
    args.insert(args.end(),
                {craftedFace(dir, "withKern.ttf", {{"GPOS", gpos}}, true), dir + "/k.fnt"});
    const Outcome run = fontgenAfter("timeout 60 ", args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(kern table, the GPOS too costly to read)"), std::string::npos)
        << run.out;
    args = options;
    args.insert(args.end(),
                {craftedFace(dir, "kernOnly.ttf", {{"GPOS", std::string(10, '\0')}}, true),
                 dir + "/plain.fnt"});
    ASSERT_EQ(fontgen(args).status, 0);
    const std::map<std::pair<int, int>, int> kerned = kerningOf(dir + "/k.fnt");
    EXPECT_GT(kerned.size(), 100u);
    EXPECT_TRUE(kerned == kerningOf(dir + "/plain.fnt"));

    // Without one, a refusal that says what to do, and nothing written.
    args = options;
    args.insert(args.end(),
                {craftedFace(dir, "noKern.ttf", {{"GPOS", gpos}}, false), dir + "/n.fnt"});
    const Outcome refused = fontgenAfter("timeout 60 ", args);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("GPOS kerning would take more than a few seconds"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--no-kerning"), std::string::npos) << refused.err;
    EXPECT_FALSE(exists(dir + "/n.fnt"));
    EXPECT_FALSE(exists(dir + "/n_0.png"));
}

TEST(FontgenKerningCost, ALookupAppliedManyTimesCountsAsOftenAndAmountsClampTo16Bits)
{
    const std::vector<unsigned> av = glyphsOf({'A', 'V'});
    const struct
    {
        const char* name;
        int lookups, references, size;
        const char* format;
        int amount;
    } cases[] = {
        // -8 units 16,000 times at 24 pixels of a 2048-unit em: -1500 pixels exactly.
        {"16,000 lookups that are one Lookup table", 1, 16000, 24, "text", -1500},
        {"16,000 lookups, 4,000 tables of one subtable", 4000, 16000, 24, "text", -1500},
        // At 1024 pixels, -64,000: past 16 bits, which every format holds, in all of them.
        {"an amount past 16 bits in text", 1, 16000, 1024, "text", -32768},
        {"an amount past 16 bits in binary", 1, 16000, 1024, "binary", -32768},
        {"an amount past 16 bits in XML", 1, 16000, 1024, "xml", -32768},
    };
    const std::string dir = outputDir();
    for (const auto& c : cases)
    {
        Crafted crafted;
        crafted.glyphs = av;
        crafted.value = -8;
        crafted.lookups = c.lookups;
        crafted.references = c.references;
        const std::string face = craftedFace(dir, "av.ttf", {{"GPOS", gposTable(crafted)}}, true);
        const Outcome run = fontgenAfter(
            "timeout 60 ", {"--size", std::to_string(c.size), "--chars", "65,86", "--atlas",
                            "2048x2048", "--format", c.format, face, dir + "/av.fnt"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const std::map<std::pair<int, int>, int> kerned = kerningOf(dir + "/av.fnt");
        for (const auto& pair : {std::make_pair('A', 'V'), std::make_pair('V', 'A'),
                                 std::make_pair('A', 'A'), std::make_pair('V', 'V')})
        {
            const auto found = kerned.find({pair.first, pair.second});
            ASSERT_NE(found, kerned.end()) << c.name << ": " << pair.first << pair.second;
            EXPECT_EQ(found->second, c.amount) << c.name << ": " << pair.first << pair.second;
        }
    }
}

TEST(FontgenKerningCost, PairsPastTheDescriptorLimitAreRefusedBeforeTheyAreMade)
{
    // 6,000 characters drawn with one glyph that kerns with itself: 36 million pairs, a
    // descriptor of 360 MB at least, past the loader's 256 MB.
    Crafted crafted;
    crafted.glyphs = glyphsOf({'A'});
    crafted.value = -200;
    const std::string dir = outputDir();
    const std::string face = craftedFace(
        dir, "many.ttf",
        {{"GPOS", gposTable(crafted)}, {"cmap", oneGlyphCmap(0xE000, 6000, crafted.glyphs.at(0))}},
        true);
    const Outcome run = fontgenAfter("timeout 60 ", {"--size", "8", "--chars", "0xE000-0xF76F",
                                                     "--atlas", "1024x1024", face, dir + "/m.fnt"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "fontgen: the kerning pairs would make the descriptor larger than its "
                       "loader's limit of 256 MB: use --no-kerning or fewer --chars\n");
    EXPECT_FALSE(exists(dir + "/m.fnt"));
    EXPECT_FALSE(exists(dir + "/m_0.png"));
}

} // namespace
