// Distance-field fonts the generator writes, loaded from their files and drawn at four times their
// size on a real context: the glyphs read back must match FreeType's own rendering of the face at
// that size, with one-pixel edges, where the same font made without a field draws blocky.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDrawingTest.h"
#include "FontgenRun.h"
#include "FreeTypeReference.h"
#include <viewer/font/BitmapFontData.h>

namespace
{

using viewer::DistanceField;
using viewer::DistanceFieldType;

constexpr int TARGET_SIZE = 256;
constexpr int FONT_PIXELS = 24;
constexpr int RANGE = 8;
constexpr int SCALE = 4;
constexpr int PEN_X = 40, PEN_Y = 80; // room for the descender and the field's border at 4x
const char GLYPHS[] = "Rgs&";         // straight, round and crossing strokes
const char* const CHAR_LIST = "38,82,103,115";

// Bounds at 4x. The field's rounding of corners and its 8-bit steps (an eighth of a screen pixel
// here) are what differ from FreeType's outline: about 0.012. A field of the outline hinted at 24
// pixels is off by up to two screen pixels on its stems and heights: 0.045 and more. The edge
// width is a ratio of FreeType's one-pixel edges.
constexpr double FIELD_ERROR_BOUND = 0.02;
constexpr double EDGE_LOW = 0.8;
constexpr double EDGE_HIGH = 1.2;
// A coverage font magnified: each texel a 4 x 4 block, its edge as wide as the block.
constexpr double BLOCKY_EDGE_LOW = 2.0;

class FontgenFieldReadBack : public FontDrawingTest
{
protected:
    void SetUp() override { openTarget(TARGET_SIZE, TARGET_SIZE); }

    // Red read back after drawing white text on black at SCALE: the coverage, 0 to 255.
    std::vector<unsigned char> drawn(BitmapFontData& font, const char* text)
    {
        target->clear();
        font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
        font.setColor(1, 1, 1, 1);
        font.setScale(SCALE, SCALE);
        font.drawText(PEN_X, PEN_Y, text);
        return target->readChannel(0);
    }
};

TEST_F(FontgenFieldReadBack, AnSdfFontDrawsCrispAtFourTimesItsSize)
{
    ReferenceFace face(FONTGEN_SANS_FACE, RANGE / 2);
    ASSERT_TRUE(face.ok()) << FONTGEN_SANS_FACE;
    struct Case
    {
        const char* name;
        const char* file;
        std::vector<std::string> options;
        DistanceField field; // what the loaded font must say it holds
    };
    const DistanceField sdf{DistanceFieldType::Sdf, float(RANGE)};
    const DistanceField psdf{DistanceFieldType::Psdf, float(RANGE)};
    const Case cases[] = {
        {"sdf, text", "sdf.fnt", {"--sdf", std::to_string(RANGE), "--format", "text"}, sdf},
        {"sdf, json", "sdf.json", {"--sdf", std::to_string(RANGE), "--format", "json"}, sdf},
        {"psdf, xml",
         "psdf.xml",
         {"--field", "psdf", std::to_string(RANGE), "--format", "xml", "--pages", "bmp"},
         psdf},
        {"plain", "plain.fnt", {"--format", "text"}, DistanceField()},
    };
    const std::string dir = outputDir();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.file;
        std::vector<std::string> args = {
            "--size", std::to_string(FONT_PIXELS), "--chars", CHAR_LIST, "--pages", "png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(FONTGEN_SANS_FACE);
        args.push_back(file);
        const Outcome run = fontgen(args);
        ASSERT_EQ(run.status, 0) << run.err;
        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile(file.c_str())) << font.getErrorMessage();
        EXPECT_EQ(font.getDistanceField().type, c.field.type);
        EXPECT_EQ(font.getDistanceField().range, c.field.range);

        for (const char* g = GLYPHS; *g; ++g)
        {
            const char text[2] = {*g, '\0'};
            const std::vector<unsigned char> image = drawn(font, text);
            const GlyphBitmap ref = face.render(static_cast<unsigned char>(*g), FONT_PIXELS * SCALE,
                                                FT_RENDER_MODE_NORMAL);
            ASSERT_GT(ref.rows, 0);
            const double error = meanError(image, TARGET_SIZE, ref, PEN_X, PEN_Y, 2);
            const double edge = edgeSum(image) / edgeSum(ref);
            std::printf("%-9s '%c' at %dx: mean coverage error %.4f, edge width %.3f px\n", c.name,
                        *g, SCALE, error, edge);
            if (c.field.type != DistanceFieldType::None)
            {
                EXPECT_LT(error, FIELD_ERROR_BOUND) << *g;
                EXPECT_GT(edge, EDGE_LOW) << *g;
                EXPECT_LT(edge, EDGE_HIGH) << *g;
            }
            else
            {
                EXPECT_GT(error, 2 * FIELD_ERROR_BOUND) << *g;
                EXPECT_GT(edge, BLOCKY_EDGE_LOW) << *g;
            }
        }
    }
}

} // namespace
