// Distance-field fonts: each glyph's cell on its page holds exactly the field FreeType's SDF
// renderer makes for it, unhinted, with half the range as its spread, placed where the
// descriptor says, and every descriptor format records the field.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <freetype/ftmodapi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <nlohmann/json.hpp>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;

TEST(FontgenDistanceField, CellsHoldFreeTypesFieldsWhereTheDescriptorPutsThem)
{
    const std::string dir = outputDir();
    const Outcome run = fontgen({"--size", "32", "--sdf", "8", "--chars", "33-126", "--atlas",
                                 "256x256", sans, dir + "/s.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Descriptor d = parse(readFile(dir + "/s.fnt"));
    EXPECT_EQ(d.header.at("distanceField").at("fieldType"), "\"sdf\"");
    EXPECT_EQ(headerValue(d, "distanceField", "distanceRange"), 8);
    const std::vector<Page> pages = readPages(dir, d);
    const int w = headerValue(d, "common", "scaleW"), base = headerValue(d, "common", "base");

    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const FT_Int spread = 4;
    ASSERT_EQ(FT_Property_Set(library, "sdf", "spread", &spread), 0);
    ASSERT_EQ(FT_New_Face(library, sans.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    int checked = 0, inside = 0, outside = 0;
    for (const CharRow& c : d.chars)
    {
        if (c.id == 0)
            continue;
        // Unhinted: a field is scaled, so no one size's grid fitting belongs in it.
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(c.id), FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF), 0);
        const FT_Bitmap& b = face->glyph->bitmap;
        ASSERT_EQ(c.width, int(b.width)) << c.id;
        ASSERT_EQ(c.height, int(b.rows)) << c.id;
        EXPECT_EQ(c.xoffset, face->glyph->bitmap_left) << c.id;
        EXPECT_EQ(c.yoffset, base - face->glyph->bitmap_top) << c.id;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const int field = b.buffer[y * b.pitch + x];
                inside += field > 128;
                outside += field < 128;
                wrong += pages[c.page].pixels[std::size_t((c.y + y) * w + c.x + x)] != field;
            }
        }
        EXPECT_EQ(wrong, 0) << "glyph " << c.id;
        ++checked;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_EQ(checked, 94);
    EXPECT_GT(inside, 1000) << "no glyph has an inside";
    EXPECT_GT(outside, 1000);
}

TEST(FontgenDistanceField, EveryFormatThatCanRecordsTheField)
{
    const std::string dir = outputDir();
    const std::vector<std::string> settings = {"--size", "20", "--chars", "65", "--sdf", "6"};
    std::vector<std::string> xml = settings, json = settings;
    xml.insert(xml.end(), {"--format", "xml", sans, dir + "/s.xml"});
    json.insert(json.end(), {"--format", "json", sans, dir + "/s.json"});
    ASSERT_EQ(fontgen(xml).status, 0);
    ASSERT_EQ(fontgen(json).status, 0);
    EXPECT_NE(
        readFile(dir + "/s.xml").find("<distanceField fieldType=\"sdf\" distanceRange=\"6\"/>"),
        std::string::npos);
    const nlohmann::json parsed = nlohmann::json::parse(readFile(dir + "/s.json"), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed.at("distanceField"),
              nlohmann::json({{"fieldType", "sdf"}, {"distanceRange", 6}}));
    // Without --sdf there is no field to record.
    std::vector<std::string> plain = {"--size",   "20",   "--chars", "65",
                                      "--format", "json", sans,      dir + "/p.json"};
    ASSERT_EQ(fontgen(plain).status, 0);
    EXPECT_FALSE(nlohmann::json::parse(readFile(dir + "/p.json")).contains("distanceField"));
}

} // namespace
