// Kerning as fontgen writes it, against HarfBuzz shaping each pair of characters: the pen
// movement between two glyphs with the 'kern' feature on, less that with it off, in font units
// and scaled exactly, must round (halves away from zero) to the descriptor's amount, for a face
// that kerns only through GPOS and for one that has both tables.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;
const std::string gposOnlyFace = FONTGEN_GPOS_ONLY_FACE;

// The pen's advance after the first of two characters, in font units, as HarfBuzz shapes them
// at a scale of one unit, so that nothing is rounded; ligatures and contextual forms are off so
// that both stay glyphs.
class Shaper
{
public:
    explicit Shaper(const std::string& path)
    {
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0;
        if (ok)
        {
            hb_face_t* hbFace = hb_ft_face_create_referenced(face);
            font = hb_font_create(hbFace);
            hb_face_destroy(hbFace);
            unitsPerEm = face->units_per_EM;
            hb_font_set_scale(font, unitsPerEm, unitsPerEm);
        }
    }
    ~Shaper()
    {
        if (font)
            hb_font_destroy(font);
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    hb_position_t firstAdvance(std::uint32_t a, std::uint32_t b, bool kern) const
    {
        hb_buffer_t* buffer = hb_buffer_create();
        const std::uint32_t text[] = {a, b};
        hb_buffer_add_utf32(buffer, text, 2, 0, 2);
        hb_buffer_guess_segment_properties(buffer);
        hb_feature_t features[4];
        const char* names[] = {kern ? "kern" : "-kern", "-liga", "-clig", "-calt"};
        for (int i = 0; i < 4; ++i)
            hb_feature_from_string(names[i], -1, &features[i]);
        hb_shape(font, buffer, features, 4);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const hb_position_t advance =
            count == 2 ? positions[0].x_advance + positions[1].x_offset : INT32_MIN;
        hb_buffer_destroy(buffer);
        return advance;
    }

    bool ok = false;
    int unitsPerEm = 0;

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
};

TEST(FontgenKerning, PairsAreThoseHarfBuzzAppliesInShaping)
{
    const struct
    {
        const std::string& face;
        const char* name;
        std::string source;
    } cases[] = {
        {gposOnlyFace, "a face with GPOS kerning only", "(GPOS)"},
        {sans, "a face with GPOS and a kern table", "(GPOS)"},
    };
    for (const auto& c : cases)
    {
        const std::string dir = outputDir();
        const Outcome run = fontgen({"--size", "24", "--chars", "33-126", c.face, dir + "/k.fnt"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.out.find("kerning pairs " + c.source), std::string::npos) << run.out;
        std::map<std::pair<int, int>, int> written;
        for (const std::vector<int>& k : parse(readFile(dir + "/k.fnt")).kernings)
            written[{k[0], k[1]}] = k[2];

        const Shaper shaper(c.face);
        ASSERT_TRUE(shaper.ok) << c.name;
        int shaped = 0, wrong = 0;
        for (std::uint32_t a = 33; a <= 126; ++a)
        {
            for (std::uint32_t b = 33; b <= 126; ++b)
            {
                const hb_position_t with = shaper.firstAdvance(a, b, true);
                const hb_position_t without = shaper.firstAdvance(a, b, false);
                ASSERT_NE(with, INT32_MIN) << a << " " << b << " did not stay two glyphs";
                // At 24 pixels per em, exactly, rounded halves away from zero.
                const long long scaled = 2LL * std::abs(with - without) * 24;
                const int magnitude = int((scaled + shaper.unitsPerEm) / (2 * shaper.unitsPerEm));
                const int expected = with < without ? -magnitude : magnitude;
                const auto found = written.find({int(a), int(b)});
                const int amount = found == written.end() ? 0 : found->second;
                shaped += expected != 0;
                if (amount != expected && ++wrong <= 10)
                    ADD_FAILURE() << c.name << ": pair " << char(a) << char(b) << " is " << amount
                                  << ", HarfBuzz moves it "
                                  << (with - without) * 24.0 / shaper.unitsPerEm;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(shaped, 100) << c.name << ": too few pairs to prove anything";
        EXPECT_EQ(int(written.size()), shaped) << c.name;
    }
}

// DejaVu Sans with its GPOS table hidden (its tag renamed in place, the table directory still in
// order), so that only its kern table is left.
std::string kernTableOnlyCopy(const std::string& dir)
{
    std::string bytes = readFile(sans);
    const std::size_t tables = (std::uint8_t(bytes.at(4)) << 8) | std::uint8_t(bytes.at(5));
    bool hidden = false;
    for (std::size_t i = 0; i < tables; ++i)
    {
        if (bytes.compare(12 + 16 * i, 4, "GPOS") == 0)
        {
            bytes.replace(12 + 16 * i, 4, "GPOT");
            hidden = true;
        }
    }
    EXPECT_TRUE(hidden);
    const std::string path = dir + "/kern-only.ttf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(FontgenKerning, AFaceWithoutGposKernsByItsKernTableAsFreeTypeReadsIt)
{
    const std::string dir = outputDir();
    const std::string face = kernTableOnlyCopy(dir);
    const Outcome run = fontgen({"--size", "24", "--chars", "33-126", face, dir + "/k.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("kerning pairs (kern table)"), std::string::npos) << run.out;
    std::map<std::pair<int, int>, int> written;
    for (const std::vector<int>& k : parse(readFile(dir + "/k.fnt")).kernings)
        written[{k[0], k[1]}] = k[2];

    // Every pair asked of FreeType, as fontgen once did.
    FT_Library library;
    FT_Face ft;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, face.c_str(), 0, &ft), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, 24), 0);
    std::map<std::pair<int, int>, int> expected;
    for (int a = 33; a <= 126; ++a)
    {
        for (int b = 33; b <= 126; ++b)
        {
            FT_Vector delta;
            ASSERT_EQ(FT_Get_Kerning(ft, FT_Get_Char_Index(ft, FT_ULong(a)),
                                     FT_Get_Char_Index(ft, FT_ULong(b)), FT_KERNING_DEFAULT,
                                     &delta),
                      0);
            const int amount = int((delta.x + 32) >> 6);
            if (amount != 0)
                expected[{a, b}] = amount;
        }
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    EXPECT_GT(expected.size(), 100u);
    EXPECT_TRUE(written == expected)
        << written.size() << " pairs written, " << expected.size() << " from FreeType";
}

} // namespace
