// Distance-field fonts: each glyph's cell on its page holds exactly the field FreeType's SDF
// renderer makes for it, unhinted, with half the range as its spread, placed where the
// descriptor says, and every descriptor format records the field.
#include <algorithm>
#include <cstdio>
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
    // The parsed header keeps a value's quotes, so they are part of what is compared.
    EXPECT_EQ(d.header.at("distanceField").at("fieldType"), "\"sdf\"");
    EXPECT_EQ(headerValue(d, "distanceField", "distanceRange"), 8);
    const std::vector<Page> pages = readPages(dir, d);
    const int w = headerValue(d, "common", "scaleW"), base = headerValue(d, "common", "base");

    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // The spread is the distance covered on each side of the outline, the range the whole width: a
    // range of 8 is 4 pixels inside and 4 outside. The property is read through a pointer, so the
    // type has to be FT_Int.
    const FT_Int spread = 4;
    ASSERT_EQ(FT_Property_Set(library, "sdf", "spread", &spread), 0);
    ASSERT_EQ(FT_New_Face(library, sans.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    int checked = 0, inside = 0, outside = 0;
    for (const CharRow& c : d.chars)
    {
        // Id 0 is not one of the characters asked for. Without it the count below is 126 - 33 + 1
        // = 94.
        if (c.id == 0)
            continue;
        // Unhinted: a field is scaled, so no one size's grid fitting belongs in it.
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(c.id), FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF), 0);
        const FT_Bitmap& b = face->glyph->bitmap;
        ASSERT_EQ(c.width, int(b.width)) << c.id;
        ASSERT_EQ(c.height, int(b.rows)) << c.id;
        EXPECT_EQ(c.xoffset, face->glyph->bitmap_left) << c.id;
        // The descriptor measures down from the top of the line, FreeType up from the baseline.
        // With a base of 30 and a bitmap_top of 24, the glyph starts 6 rows down.
        EXPECT_EQ(c.yoffset, base - face->glyph->bitmap_top) << c.id;
        // Counted over the glyph, so that a misplaced cell gives one failure and not one for each
        // texel.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                // Rows are pitch bytes apart, which need not equal the width.
                const int field = b.buffer[y * b.pitch + x];
                inside += field > 128;
                outside += field < 128;
                // The page has one byte a pixel. With a page 256 wide and a cell at (10, 20),
                // texel (3, 2) is at 22 * 256 + 13 = 5645.
                wrong += pages[c.page].pixels[std::size_t((c.y + y) * w + c.x + x)] != field;
            }
        }
        EXPECT_EQ(wrong, 0) << "glyph " << c.id;
        ++checked;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_EQ(checked, 94);
    // Both sides of the outline must have been compared in number, or the exact match above could
    // come from cells with hardly any field in them.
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
    // The false turns exceptions off: bad JSON gives a discarded value, which the next line
    // catches before it is used.
    const nlohmann::json parsed = nlohmann::json::parse(readFile(dir + "/s.json"), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    // JSON equality looks at types as well, so a range written as the string "6" would fail; the
    // order of the keys does not matter.
    EXPECT_EQ(parsed.at("distanceField"),
              nlohmann::json({{"fieldType", "sdf"}, {"distanceRange", 6}}));
    // Without --sdf there is no field to record.
    std::vector<std::string> plain = {"--size",   "20",   "--chars", "65",
                                      "--format", "json", sans,      dir + "/p.json"};
    ASSERT_EQ(fontgen(plain).status, 0);
    EXPECT_FALSE(nlohmann::json::parse(readFile(dir + "/p.json")).contains("distanceField"));
}

} // namespace

namespace
{

// The true distance in an mtsdf's alpha is the distance FreeType's SDF renderer computes, texel
// for texel where both fields lie; the colour channels' median is on the same side of the
// outline everywhere but on it; an msdf's alpha is opaque.
TEST(FontgenDistanceField, AnMtsdfsAlphaIsFreeTypesTrueDistance)
{
    const std::string dir = outputDir();
    for (const char* type : {"mtsdf", "msdf"})
    {
        SCOPED_TRACE(type);
        const std::string file = dir + "/" + type + ".fnt";
        const Outcome run = fontgen({"--size", "32", "--field", type, "8", "--chars", "33-126",
                                     "--atlas", "512x512", sans, file});
        ASSERT_EQ(run.status, 0) << run.err;
        const Descriptor d = parse(readFile(file));
        EXPECT_EQ(d.header.at("distanceField").at("fieldType"), '"' + std::string(type) + '"');
        // The lookup below reads this page only and ignores the page number of each character. The
        // 512x512 atlas is there to hold all the glyphs at once.
        ASSERT_EQ(d.pageFiles.size(), 1u);
        Page page;
        int channels = 0;
        ASSERT_TRUE(readRgbaPng(dir + "/" + d.pageFiles[0], page, channels));
        ASSERT_EQ(channels, 4);
        const int w = headerValue(d, "common", "scaleW"), base = headerValue(d, "common", "base");

        FT_Library library;
        FT_Face face;
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        // Half the range of 8, as in the first test; any other spread would scale FreeType's
        // values differently and make the levels incomparable.
        const FT_Int spread = 4;
        ASSERT_EQ(FT_Property_Set(library, "sdf", "spread", &spread), 0);
        ASSERT_EQ(FT_New_Face(library, sans.c_str(), 0, &face), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
        double sum = 0;
        int compared = 0, worst = 0, opposite = 0, notOpaque = 0;
        for (const CharRow& c : d.chars)
        {
            ASSERT_EQ(FT_Load_Char(face, FT_ULong(c.id), FT_LOAD_NO_HINTING), 0);
            ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF), 0);
            const FT_Bitmap& b = face->glyph->bitmap;
            for (int y = 0; y < c.height; ++y)
            {
                for (int x = 0; x < c.width; ++x)
                {
                    const unsigned char* t =
                        &page.pixels[(std::size_t(c.y + y) * w + std::size_t(c.x + x)) * 4];
                    // The median of three without sorting. For 200, 90 and 140: the smaller of the
                    // first two is 90, the larger 200, min(200, 140) is 140, and max(90, 140)
                    // gives 140.
                    const int median =
                        std::max(std::min(t[0], t[1]), std::min(std::max(t[0], t[1]), t[2]));
                    if (std::string(type) == "msdf")
                    {
                        // An msdf has no distance in its alpha, so only its opacity is checked and
                        // the comparison is passed over.
                        notOpaque += t[3] != 255;
                        continue;
                    }
                    // The same place in FreeType's bitmap, whose box is its own.
                    const int fx = c.xoffset + x - face->glyph->bitmap_left;
                    // Rows are matched through the line's top. With a yoffset of 5, a base of 30
                    // and a bitmap_top of 24, row 0 here is row 5 - 6 = -1 there, outside
                    // FreeType's bitmap.
                    const int fy = c.yoffset + y - (base - face->glyph->bitmap_top);
                    // The product is negative when median and alpha lie on opposite sides of the
                    // middle, 127.5. Alphas within 2 levels of it are let off, since rounding may
                    // tip them over: 129 is ignored, 130 counts. This comes before the box test,
                    // so texels outside FreeType's bitmap are checked as well.
                    if ((median - 127.5) * (t[3] - 127.5) < 0 && std::abs(t[3] - 127.5) > 2)
                        ++opposite;
                    if (fx < 0 || fy < 0 || fx >= int(b.width) || fy >= int(b.rows))
                        continue;
                    const int theirs = b.buffer[fy * b.pitch + fx];
                    // FreeType's values are 128 on the outline and run to 255 inside but stop
                    // at 0 outside as ours do; its inside is the larger half by one level.
                    const int difference = std::abs(t[3] - theirs);
                    worst = std::max(worst, difference);
                    sum += difference;
                    ++compared;
                }
            }
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        if (std::string(type) == "msdf")
        {
            // For an msdf nothing was compared, so the averages below, which divide by that count,
            // must not be reached.
            EXPECT_EQ(notOpaque, 0);
            continue;
        }
        std::printf("mtsdf alpha against FreeType's sdf: %d texels, mean difference %.2f, "
                    "largest %d levels\n",
                    compared, sum / compared, worst);
        EXPECT_GT(compared, 10000);
        EXPECT_LT(sum / compared, 1.0);
        // The 8-pixel range spreads over 255 levels, about 32 to a pixel, so 4 levels are an
        // eighth of a pixel.
        EXPECT_LE(worst, 4);
        EXPECT_EQ(opposite, 0);
    }
}

TEST(FontgenDistanceField, BadFieldOptionsAreRefusedAndNothingIsWritten)
{
    const std::string dir = outputDir();
    const struct
    {
        // An sdf range is halved into FreeType's spread, a whole number of at least 2: a range of
        // 5 would need 2.5 and a range of 2 would need 1.
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--size", "12", "--field", "msdf", "1"}, "bad --field msdf \"1\": expected a range"},
        {{"--size", "12", "--field", "mtsdf", "65"}, "bad --field mtsdf \"65\""},
        {{"--size", "12", "--field", "psdf", "4.5"}, "bad --field psdf \"4.5\""},
        {{"--size", "12", "--field", "sdf", "5"}, "bad --field sdf \"5\": expected an even range"},
        {{"--size", "12", "--field", "sdf", "2"}, "bad --field sdf \"2\""},
        {{"--size", "12", "--field", "msdfx", "4"}, "bad --field \"msdfx\": expected sdf, psdf"},
        {{"--size", "12", "--field", "msdf", "4", "--format", "binary"},
         "--field: the binary format has no record"},
        {{"--size", "12", "--field", "msdf", "4", "--cpp", "X"}, "--cpp holds one byte a pixel"},
        {{"--size", "12", "--field", "psdf", "4", "--mono"}, "--field and --mono exclude"},
        {{"--field", "msdf", "4"}, "--field needs --size"},
        {{"--size", "12", "--threads", "0"}, "bad --threads \"0\": expected a count from 1 to 256"},
        {{"--size", "12", "--threads", "257"}, "bad --threads \"257\""},
        {{"--size", "12", "--threads", "all"}, "bad --threads \"all\""},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.push_back(sans);
        args.push_back(dir + "/f.fnt");
        // These cases have no names, so a failure shows the options, each in brackets to make the
        // borders between arguments visible.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        const Outcome run = fontgen(args);
        EXPECT_EQ(run.status, 2) << shown;
        // A search from the back that may start only at position 0, which makes it a test for the
        // prefix.
        EXPECT_EQ(run.err.rfind("fontgen: ", 0), 0u) << shown << run.err;
        // Only the first line is searched, so that text printed after it cannot satisfy the case
        // by mentioning the same option.
        EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.says), std::string::npos)
            << shown << "said: " << run.err;
        EXPECT_FALSE(exists(dir + "/f.fnt")) << shown;
    }
    // The folder is shared by all the cases, so this also catches a page or temporary file that
    // any of them left behind.
    EXPECT_TRUE(folderContents(dir).empty());
}

} // namespace
