// Fonts the generator writes, loaded from their files by BitmapFontData::loadFontFile and drawn
// on a real context: the pixels read back must be the page texels where the descriptor's
// metrics and kerning put them, for glyphs spread over several pages.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDrawingTest.h"
#include "FontgenRun.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

constexpr int TARGET_WIDTH = 256;
constexpr int TARGET_HEIGHT = 64;

class FontgenReadBack : public FontDrawingTest
{
protected:
    void SetUp() override { openTarget(TARGET_WIDTH, TARGET_HEIGHT); }

    // A clear target and font set to draw white on it.
    void prepare(BitmapFontData& font)
    {
        target->clear();
        font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
        font.setColor(1, 1, 1, 1);
    }
};

// The pixels of a channel read back that hold any ink.
std::ptrdiff_t inked(const std::vector<unsigned char>& channel)
{
    return std::count_if(channel.begin(), channel.end(), [](unsigned char v) { return v; });
}

// What white text blended over transparent black leaves in the red channel, rows bottom-up:
// each glyph's page texels at pen + xoffset, hanging yoffset below the top of the line, one
// glyph over the other with the renderer's blending. Returns the pen's end.
int composeExpected(const Descriptor& d, const std::vector<Page>& pages,
                    const std::vector<int>& codePoints, int x0, int y0, std::vector<double>& red)
{
    std::map<int, CharRow> glyphs;
    for (const CharRow& c : d.chars)
        glyphs[c.id] = c;
    std::map<std::pair<int, int>, int> kerning;
    for (const std::vector<int>& k : d.kernings)
        kerning[{k[0], k[1]}] = k[2];
    const int base = headerValue(d, "common", "base");
    const int pageWidth = headerValue(d, "common", "scaleW");

    red.assign(std::size_t(TARGET_WIDTH * TARGET_HEIGHT), 0.0);
    int pen = x0, previous = -1;
    for (int cp : codePoints)
    {
        const auto k = kerning.find({previous, cp});
        if (k != kerning.end())
            pen += k->second;
        previous = cp;
        const CharRow& g = glyphs.count(cp) ? glyphs[cp] : glyphs.at(0);
        for (int r = 0; r < g.height; ++r)
        {
            for (int c = 0; c < g.width; ++c)
            {
                const int x = pen + g.xoffset + c;
                const int y = y0 + base - g.yoffset - 1 - r;
                if (x < 0 || x >= TARGET_WIDTH || y < 0 || y >= TARGET_HEIGHT)
                    continue;
                const double a = pages[std::size_t(g.page)]
                                     .pixels[std::size_t((g.y + r) * pageWidth + g.x + c)] /
                                 255.0;
                double& dst = red[std::size_t(y * TARGET_WIDTH + x)];
                dst = a + dst * (1.0 - a);
            }
        }
        pen += g.xadvance;
    }
    return pen;
}

TEST_F(FontgenReadBack, GeneratedFontsDrawEveryGlyphFromItsOwnPage)
{
    // "AVTo" kern in the face; U+00E4 and U+00DF are ids above 127; U+4E00 is not in the font
    // and draws as glyph 0, the face's missing-glyph box.
    const char* text = "AVTo\xC3\xA4\xC3\x9F\xE4\xB8\x80!";
    const std::vector<int> codePoints = {'A', 'V', 'T', 'o', 0xE4, 0xDF, 0x4E00, '!'};
    const struct
    {
        const char* name;
        bool mono;
        int tolerance; // in 8-bit steps: blending grey coverage rounds
    } cases[] = {{"mono", true, 0}, {"anti-aliased", false, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string dir = outputDir();
        std::vector<std::string> args = {"--size",           "24",      "--chars",
                                         "0,32-126,160-255", "--atlas", "64x64"};
        if (c.mono)
            args.push_back("--mono");
        args.push_back(FONTGEN_SANS_FACE);
        args.push_back(dir + "/sans24.fnt");
        const Outcome run = fontgen(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Descriptor d = parse(readFile(dir + "/sans24.fnt"));
        const std::vector<Page> pages = readPages(dir, d);

        // The text needs several pages, its kerning and the box; else the test proves less.
        std::set<int> pagesUsed;
        for (const CharRow& g : d.chars)
        {
            if (std::count(codePoints.begin(), codePoints.end(), g.id) || g.id == 0)
                pagesUsed.insert(g.page);
        }
        ASSERT_GE(pagesUsed.size(), 3u);
        bool kerned = false, boxKerned = false;
        for (const std::vector<int>& k : d.kernings)
        {
            kerned = kerned || (k[0] == 'A' && k[1] == 'V');
            boxKerned = boxKerned || k[0] == 0 || k[1] == 0;
        }
        ASSERT_TRUE(kerned);
        ASSERT_FALSE(boxKerned) << "which id kerns a missing character would matter";

        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile((dir + "/sans24.fnt").c_str())) << font.getErrorMessage();
        prepare(font);
        const int x0 = 6, y0 = 20;
        const int width = font.drawTextUtf8(float(x0), float(y0), text);
        const std::vector<unsigned char> red = target->readChannel(0);

        std::vector<double> expected;
        const int penEnd = composeExpected(d, pages, codePoints, x0, y0, expected);
        EXPECT_EQ(width, penEnd - x0);
        EXPECT_EQ(font.getTextWidthUtf8(text), penEnd - x0);
        ASSERT_EQ(red.size(), expected.size());
        int wrong = 0, ink = 0;
        for (std::size_t i = 0; i < red.size(); ++i)
        {
            const int want = int(std::lround(expected[i] * 255.0));
            ink += want > 0;
            if (std::abs(int(red[i]) - want) > c.tolerance && ++wrong <= 10)
                ADD_FAILURE() << "pixel (" << i % TARGET_WIDTH << ", " << i / TARGET_WIDTH
                              << ") is " << int(red[i]) << ", expected " << want;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(ink, 400) << "the text left too little ink to prove anything";
    }
}

// The built-in font written as files draws exactly as the embedded one.
TEST_F(FontgenReadBack, TheBuiltInFontFromFilesDrawsAsTheEmbeddedOne)
{
    const std::string dir = outputDir();
    const Outcome run = fontgen({FONTGEN_BUILT_IN_FACE, dir + "/builtin.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const char* text = "Vertex Count: 24 {jg}";
    std::vector<unsigned char> drawn[2];
    for (int i = 0; i < 2; ++i)
    {
        BitmapFontData font;
        if (i == 0)
            ASSERT_TRUE(font.loadFontFile((dir + "/builtin.fnt").c_str()))
                << font.getErrorMessage();
        else
            ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
        prepare(font);
        EXPECT_EQ(font.drawText(3, 20, text), 210);
        drawn[i] = target->readChannel(0);
    }
    EXPECT_GT(inked(drawn[1]), 300);
    EXPECT_TRUE(drawn[0] == drawn[1]);
}

// A distance-field font loads as any other; its distanceField record is one the loader skips.
TEST_F(FontgenReadBack, DistanceFieldFontsLoad)
{
    const std::string dir = outputDir();
    for (const char* format : {"text", "xml"})
    {
        const std::string file = dir + "/sdf-" + format + ".fnt";
        ASSERT_EQ(fontgen({"--size", "24", "--sdf", "8", "--chars", "32-126", "--format", format,
                           FONTGEN_SANS_FACE, file})
                      .status,
                  0);
        BitmapFontData font;
        EXPECT_TRUE(font.loadFontFile(file.c_str())) << format << ": " << font.getErrorMessage();
        EXPECT_GT(font.getTextWidthUtf8("Field"), 40) << format;
    }
}

// Output names near those fontgen refuses: the pages they give are ones the loader finds.
TEST_F(FontgenReadBack, FontsUnderUnusualNamesLoad)
{
    const std::string dir = outputDir();
    for (const char* file : {"my font.fnt", "ab:.fnt", "a'b.fnt"})
    {
        const Outcome run =
            fontgen({"--size", "12", "--chars", "65", FONTGEN_SANS_FACE, dir + "/" + file});
        ASSERT_EQ(run.status, 0) << file << ": " << run.err;
        BitmapFontData font;
        EXPECT_TRUE(font.loadFontFile((dir + "/" + file).c_str()))
            << file << ": " << font.getErrorMessage();
    }
}

// Padding and spacing move nothing on screen: the padded cells draw the same pixels.
TEST_F(FontgenReadBack, PaddingAndSpacingDrawTheSameText)
{
    const std::string dir = outputDir();
    const std::vector<std::string> settings = {"--size", "20", "--chars", "32-126",
                                               FONTGEN_SANS_FACE};
    std::vector<std::string> plain = settings, padded = settings;
    plain.push_back(dir + "/plain.fnt");
    padded.insert(padded.begin(), {"--padding", "3,1,2,4", "--spacing", "0,5"});
    padded.push_back(dir + "/padded.fnt");
    ASSERT_EQ(fontgen(plain).status, 0);
    ASSERT_EQ(fontgen(padded).status, 0);
    std::vector<unsigned char> drawn[2];
    for (int i = 0; i < 2; ++i)
    {
        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile((dir + (i ? "/padded.fnt" : "/plain.fnt")).c_str()))
            << font.getErrorMessage();
        prepare(font);
        font.drawText(3, 20, "AVery jolly {gq} TeXt");
        drawn[i] = target->readChannel(0);
    }
    EXPECT_GT(inked(drawn[0]), 300);
    EXPECT_TRUE(drawn[0] == drawn[1]);
}

// Every descriptor format with either page format loads through loadFontFile and draws the same
// pixels as the text descriptor with PNG pages, which the test above checks texel by texel.
TEST_F(FontgenReadBack, EveryFormatWithEitherPageFormatDrawsTheSameText)
{
    const std::string dir = outputDir();
    const char* text = "AVery jolly {gq} TeXt";
    std::vector<unsigned char> reference;
    for (const char* format : {"text", "xml", "binary", "json"})
    {
        for (const char* pages : {"png", "bmp"})
        {
            const std::string file = dir + "/" + format + "-" + pages + ".fnt";
            const Outcome run =
                fontgen({"--size", "20", "--chars", "32-126", "--atlas", "96x96", "--format",
                         format, "--pages", pages, FONTGEN_SANS_FACE, file});
            ASSERT_EQ(run.status, 0) << run.err;
            BitmapFontData font;
            ASSERT_TRUE(font.loadFontFile(file.c_str())) << file << ": " << font.getErrorMessage();
            prepare(font);
            font.drawText(3, 20, text);
            const std::vector<unsigned char> drawn = target->readChannel(0);
            if (reference.empty())
            {
                reference = drawn;
                EXPECT_GT(inked(drawn), 300);
            }
            else
                EXPECT_TRUE(drawn == reference) << format << " with " << pages << " pages";
        }
    }
}

} // namespace
