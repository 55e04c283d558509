// Fonts the generator writes, drawn smaller than their size on a real context and compared with
// FreeType's rendering of the same face at the smaller size: mipmapped and supersampled against
// the same font loaded without (FontLoadOptions::mipmaps off), which draws as fonts always did.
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

constexpr int TARGET_SIZE = 64;
constexpr int FONT_PIXELS = 32;
constexpr int RANGE = 8;
constexpr int PEN_X = 16, PEN_Y = 20;
const char GLYPHS[] = "aegRsW&m"; // round, straight, diagonal and crossing strokes

struct MadeFont
{
    const char* name;
    std::vector<std::string> options;
};

const MadeFont FONTS[] = {{"plain", {}}, {"sdf", {"--sdf", std::to_string(RANGE)}}};

class FontgenMinifiedReadBack : public FontDrawingTest
{
protected:
    void SetUp() override { openTarget(TARGET_SIZE, TARGET_SIZE); }

    // The face at 32 pixels with room around each glyph for its mipmaps, as a text descriptor.
    std::string make(const MadeFont& f)
    {
        const std::string file = outputDir() + "/" + f.name + ".fnt";
        std::vector<std::string> args = {"--size",    std::to_string(FONT_PIXELS),
                                         "--padding", "4,4,4,4",
                                         "--spacing", "8,8",
                                         "--pages",   "png",
                                         "--atlas",   "512x512"};
        args.insert(args.end(), f.options.begin(), f.options.end());
        args.push_back(FONTGEN_SANS_FACE);
        args.push_back(file);
        const Outcome run = fontgen(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return file;
    }

    // Red read back after drawing white text on black: the coverage, 0 to 255.
    std::vector<unsigned char> drawn(BitmapFontData& font, const char* text, float scale,
                                     float angle = 0)
    {
        target->clear();
        font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
        font.setColor(1, 1, 1, 1);
        font.setScale(scale, scale);
        font.setAngle(angle);
        font.drawText(PEN_X, PEN_Y, text);
        return target->readChannel(0);
    }

    // The mean coverage error of the glyphs, each drawn alone, against FreeType at that size.
    double meanGlyphError(BitmapFontData& font, const ReferenceFace& face, float scale)
    {
        double sum = 0;
        int count = 0;
        for (const char* g = GLYPHS; *g; ++g)
        {
            const char text[2] = {*g, '\0'};
            const GlyphBitmap ref =
                face.render(static_cast<unsigned char>(*g), static_cast<int>(FONT_PIXELS * scale),
                            FT_RENDER_MODE_NORMAL);
            EXPECT_GT(ref.rows, 0);
            sum += meanError(drawn(font, text, scale), TARGET_SIZE, ref, PEN_X, PEN_Y, 2);
            ++count;
        }
        return sum / count;
    }
};

TEST_F(FontgenMinifiedReadBack, TextDrawnAtAHalfAndAQuarterComesCloserToFreeType)
{
    ReferenceFace face(FONTGEN_SANS_FACE, RANGE / 2);
    ASSERT_TRUE(face.ok()) << FONTGEN_SANS_FACE;
    struct Goal
    {
        const char* font;
        float scale;
        double ratio; // the error with mipmaps at most this times the error without
    };
    // A plain page at a half is already box-filtered by one linear sample: no worse is the goal.
    const Goal goals[] = {
        {"plain", 0.5f, 1.05}, {"plain", 0.25f, 0.5}, {"sdf", 0.5f, 0.8}, {"sdf", 0.25f, 0.5}};
    for (const MadeFont& f : FONTS)
    {
        SCOPED_TRACE(f.name);
        const std::string file = make(f);
        viewer::FontLoadOptions off;
        off.mipmaps = false;
        BitmapFontData without, with;
        ASSERT_TRUE(without.loadFontFile(file.c_str(), off)) << without.getErrorMessage();
        ASSERT_TRUE(with.loadFontFile(file.c_str())) << with.getErrorMessage();
        for (const Goal& goal : goals)
        {
            if (std::string(goal.font) != f.name)
                continue;
            const double before = meanGlyphError(without, face, goal.scale);
            const double after = meanGlyphError(with, face, goal.scale);
            std::printf(
                "%-5s at %.2fx: mean coverage error %.4f without mipmaps, %.4f with (%.2f)\n",
                f.name, goal.scale, before, after, after / before);
            EXPECT_LE(after, goal.ratio * before) << goal.scale;
        }
    }
}

TEST_F(FontgenMinifiedReadBack, AMinifiedFieldKeepsEdgesOneScreenPixelWide)
{
    ReferenceFace face(FONTGEN_SANS_FACE, RANGE / 2);
    ASSERT_TRUE(face.ok()) << FONTGEN_SANS_FACE;
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile(make(FONTS[1]).c_str())) << font.getErrorMessage();
    for (float scale : {0.5f, 0.25f})
    {
        double drawnSum = 0, referenceSum = 0;
        for (const char* g = GLYPHS; *g; ++g)
        {
            const char text[2] = {*g, '\0'};
            drawnSum += edgeSum(drawn(font, text, scale));
            referenceSum +=
                edgeSum(face.render(static_cast<unsigned char>(*g),
                                    static_cast<int>(FONT_PIXELS * scale), FT_RENDER_MODE_NORMAL));
        }
        std::printf("sdf at %.2fx: edge width %.3f px\n", scale, drawnSum / referenceSum);
        EXPECT_GT(drawnSum / referenceSum, 0.8) << scale;
        EXPECT_LT(drawnSum / referenceSum, 1.2) << scale;
    }
}

TEST_F(FontgenMinifiedReadBack, AtItsSizeAndLargerTextDrawsAsWithoutMipmaps)
{
    const struct
    {
        float scale, angle;
    } draws[] = {{1, 0}, {1, 30}, {2, 0}, {3.5f, 0}, {1.5f, -45}};
    for (const MadeFont& f : FONTS)
    {
        SCOPED_TRACE(f.name);
        const std::string file = make(f);
        viewer::FontLoadOptions off;
        off.mipmaps = false;
        BitmapFontData without, with;
        ASSERT_TRUE(without.loadFontFile(file.c_str(), off)) << without.getErrorMessage();
        ASSERT_TRUE(with.loadFontFile(file.c_str())) << with.getErrorMessage();
        for (const auto& d : draws)
        {
            const std::vector<unsigned char> plain = drawn(without, "Rg&", d.scale, d.angle);
            EXPECT_EQ(drawn(with, "Rg&", d.scale, d.angle), plain) << d.scale << " " << d.angle;
        }
    }
}

} // namespace
