// Pages drawn by what their descriptor says the channels hold: a page in each of grey, grey and
// alpha, RGB and RGBA, each *Chnl value, packed and not, drawn on a real context and read back
// against the pixels worked out here from the page's texels and the rule the case names.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDirTest.h"
#include "FontFixtures.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>

namespace
{

namespace fs = std::filesystem;

constexpr int PAGE_WIDTH = 16;
constexpr int PAGE_HEIGHT = 8;
constexpr int TARGET_WIDTH = 24;
constexpr int TARGET_HEIGHT = 16;
constexpr int PEN_X = 3, PEN_Y = 4;
// The glyph's rectangle; it hangs from the top of the line, base pixels above the pen.
constexpr int GLYPH_X = 1, GLYPH_Y = 1, GLYPH_WIDTH = 14, GLYPH_HEIGHT = 6, BASE = 8;

// One texel's channels as the page file holds them, 0 to 255; a spread that reaches 0 and 255 in
// every channel, differs between channels and crosses one half often.
int channelValue(int channel, int x, int y)
{
    const int v = (x * 37 + y * 71 + channel * 97 + (x * y) % 5 * 23) % 300 - 22;
    return std::clamp(v, 0, 255);
}

// What a page keeps of a texel: grey pages repeat their grey, pages without alpha are opaque.
struct Texel
{
    double c[4]; // red, green, blue, alpha, 0 to 1
};

Texel texelOf(int channels, int x, int y)
{
    Texel t{};
    for (int i = 0; i < 4; ++i)
        t.c[i] = channelValue(i, x, y) / 255.0;
    if (channels <= 2)
        t.c[1] = t.c[2] = t.c[0];
    if (channels == 2)
        t.c[3] = channelValue(3, x, y) / 255.0;
    if (channels == 1 || channels == 3)
        t.c[3] = 1;
    return t;
}

std::vector<unsigned char> pageBytes(int channels)
{
    std::vector<unsigned char> bytes;
    for (int y = 0; y < PAGE_HEIGHT; ++y)
        for (int x = 0; x < PAGE_WIDTH; ++x)
            for (int i = 0; i < channels; ++i)
            {
                // A two-channel PNG holds grey and alpha: alpha is channel 3's spread.
                const int channel = channels == 2 && i == 1 ? 3 : i;
                bytes.push_back(static_cast<unsigned char>(channelValue(channel, x, y)));
            }
    return bytes;
}

// Where a case's glyph or outline comes from.
enum Source
{
    NONE,
    RED,
    GREEN,
    BLUE,
    ALPHA,
    LUMINANCE, // Rec. 601 weights, as grey is taken from colour
    ONE,
};

double sourceValue(Source s, const Texel& t)
{
    switch (s)
    {
    case RED:
        return t.c[0];
    case GREEN:
        return t.c[1];
    case BLUE:
        return t.c[2];
    case ALPHA:
        return t.c[3];
    case LUMINANCE:
        return (77 * t.c[0] + 150 * t.c[1] + 29 * t.c[2]) / 256;
    case ONE:
        return 1;
    case NONE:
        break;
    }
    return 0;
}

struct Case
{
    const char* name;
    int channels; // of the page file: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    int packed, alphaChnl, redChnl, greenChnl, blueChnl, chnl;
    // The rule: the glyph's coverage, the outline's (or the glyph's channel holding both: below
    // one half outline alone), and whether the glyph takes the page's own colours.
    Source glyph;
    Source outline;
    bool bothInGlyph;
    bool ownColour;
};

// Premultiplied red, green, blue and alpha the case's rule gives for a texel: the glyph in the
// text colour (times its own where it has one) over the outline in the outline colour.
void expectedPixel(const Case& c, const Texel& t, const float* text, const float* outlineRgba,
                   double out[4])
{
    double g = sourceValue(c.glyph, t);
    double o = sourceValue(c.outline, t);
    if (c.bothInGlyph)
    {
        o = std::min(1.0, 2 * g);
        g = std::max(0.0, 2 * g - 1);
    }
    const double glyphAlpha = g * text[3];
    const double outlineAlpha = o * outlineRgba[3] * (1 - glyphAlpha);
    for (int i = 0; i < 3; ++i)
    {
        const double tint = c.ownColour ? t.c[i] : 1.0;
        out[i] = tint * text[i] * glyphAlpha + outlineRgba[i] * outlineAlpha;
    }
    out[3] = glyphAlpha + outlineAlpha;
}

class PageChannels : public FontDirTest
{
protected:
    void SetUp() override { openTargetAndDir(TARGET_WIDTH, TARGET_HEIGHT, "page_channels_XXXXXX"); }

    FontModel modelOf(const Case& c, const std::string& page) const
    {
        FontModel font;
        font.lineHeight = 10;
        font.base = BASE;
        font.scaleW = PAGE_WIDTH;
        font.scaleH = PAGE_HEIGHT;
        font.packed = c.packed;
        font.alphaChnl = c.alphaChnl;
        font.redChnl = c.redChnl;
        font.greenChnl = c.greenChnl;
        font.blueChnl = c.blueChnl;
        font.pages = {page};
        font.glyphs = {{'A', GLYPH_X, GLYPH_Y, GLYPH_WIDTH, GLYPH_HEIGHT, 0, 0, 15, 0, c.chnl}};
        return font;
    }

    // Writes the case's page and descriptor; the descriptor's path.
    std::string write(const Case& c, const std::string& name)
    {
        const std::string page = name + ".png";
        const std::vector<unsigned char> bytes = pageBytes(c.channels);
        EXPECT_TRUE(
            writePng((dir / page).string(), PAGE_WIDTH, PAGE_HEIGHT, c.channels, bytes.data()));
        const fs::path descriptor = dir / (name + ".fnt");
        std::ofstream(descriptor, std::ios::binary) << writeText(modelOf(c, page));
        return descriptor.string();
    }

    // The largest difference, in 255ths, between what the font draws of 'A' and the rule.
    int worstDifference(BitmapFontData& font, const Case& c, const float* text,
                        const float* outlineRgba)
    {
        target->clear();
        font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
        font.setColor(text[0], text[1], text[2], text[3]);
        font.drawTextUtf8(PEN_X, PEN_Y, "A");
        const Picture picture = target->read();
        int worst = 0;
        for (int y = 0; y < TARGET_HEIGHT; ++y)
            for (int x = 0; x < TARGET_WIDTH; ++x)
            {
                // The glyph's rectangle from the top of the line down, rows bottom-up.
                const int column = x - PEN_X, row = PEN_Y + BASE - 1 - y;
                double want[4] = {0, 0, 0, 0};
                if (column >= 0 && column < GLYPH_WIDTH && row >= 0 && row < GLYPH_HEIGHT)
                {
                    expectedPixel(c, texelOf(c.channels, GLYPH_X + column, GLYPH_Y + row), text,
                                  outlineRgba, want);
                    // Blending multiplies alpha by itself over transparent black.
                    want[3] *= want[3];
                }
                const Rgba& got = picture.at(x, y);
                const int channels[4] = {got.r, got.g, got.b, got.a};
                for (int i = 0; i < 4; ++i)
                    worst = std::max(worst, std::abs(channels[i] -
                                                     static_cast<int>(std::lround(want[i] * 255))));
            }
        return worst;
    }
};

TEST_F(PageChannels, EveryLayoutAndChannelRoleDrawsAsItsRuleSays)
{
    //   name                                            ch pk  A  R  G  B chnl glyph outline both
    //   own
    const Case cases[] = {
        {"grey, glyph said to be in alpha: the grey", 1, 0, 0, 4, 4, 4, 15, RED, NONE, false,
         false},
        {"grey, every channel the glyph", 1, 0, 0, 0, 0, 0, 15, RED, NONE, false, false},
        {"grey holding glyph and outline", 1, 0, 4, 2, 2, 2, 15, RED, NONE, true, false},
        {"grey holding the outline alone", 1, 0, 4, 1, 1, 1, 15, NONE, RED, false, false},
        {"grey + alpha, alpha the glyph, grey one", 2, 0, 0, 4, 4, 4, 15, ALPHA, NONE, false,
         false},
        {"grey + alpha in its own grey", 2, 0, 0, 0, 0, 0, 15, ALPHA, NONE, false, true},
        {"grey + alpha, the outline in alpha", 2, 0, 1, 0, 0, 0, 15, RED, ALPHA, false, false},
        {"grey + alpha, both in alpha", 2, 0, 2, 4, 4, 4, 15, ALPHA, NONE, true, false},
        {"grey + alpha, alpha zero", 2, 0, 3, 0, 0, 0, 15, RED, NONE, false, false},
        {"RGB in its own colours, opaque", 3, 0, 0, 0, 0, 0, 15, ONE, NONE, false, true},
        {"RGB in its own colours, alpha one", 3, 0, 4, 0, 0, 0, 15, ONE, NONE, false, true},
        {"RGB: red glyph, green outline", 3, 0, 0, 0, 1, 3, 15, RED, GREEN, false, false},
        {"RGB: both in red", 3, 0, 4, 2, 3, 3, 15, RED, NONE, true, false},
        {"RGB packed, glyph in green", 3, 1, 0, 0, 0, 0, 2, GREEN, NONE, false, false},
        {"RGBA in its own colours", 4, 0, 0, 0, 0, 0, 15, ALPHA, NONE, false, true},
        {"RGBA, alpha the glyph, colour one", 4, 0, 0, 4, 4, 4, 15, ALPHA, NONE, false, false},
        {"RGBA, colour the glyph, alpha the outline", 4, 0, 1, 0, 0, 0, 15, LUMINANCE, ALPHA, false,
         false},
        {"RGBA, both in alpha", 4, 0, 2, 4, 4, 4, 15, ALPHA, NONE, true, false},
        {"RGBA packed, outline channel", 4, 1, 1, 0, 2, 0, 8, NONE, ALPHA, false, false},
        {"RGBA packed, both channel", 4, 1, 1, 0, 2, 0, 2, GREEN, NONE, true, false},
        {"RGBA packed, glyph channel", 4, 1, 1, 0, 2, 0, 4, RED, NONE, false, false},
        // A glyph that names its channel is in it, whatever zero or one the channel's role says.
        {"RGBA packed, named channel said zero", 4, 1, 3, 4, 0, 0, 8, ALPHA, NONE, false, false},
        {"RGBA packed, named channel said one", 4, 1, 3, 4, 0, 0, 4, RED, NONE, false, false},
        {"RGBA unpacked, one channel named", 4, 0, 0, 0, 0, 0, 1, BLUE, NONE, false, false},
        {"RGB packed, alpha named but absent: the page's rule", 3, 1, 0, 4, 0, 4, 8, GREEN, NONE,
         false, false},
    };
    const float white[4] = {1, 1, 1, 1};
    const float tinted[4] = {0.5f, 1, 0.25f, 0.75f};
    const float black[4] = {0, 0, 0, 1};
    const float blue[4] = {0, 0.5f, 1, 1};
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile(write(c, "case" + std::to_string(n++)).c_str()))
            << font.getErrorMessage();
        // Opaque black until an outline colour is set.
        EXPECT_LE(worstDifference(font, c, white, black), 2);
        EXPECT_LE(worstDifference(font, c, tinted, black), 2);
        font.setOutline(0, blue);
        EXPECT_LE(worstDifference(font, c, tinted, blue), 2);
    }
}

TEST_F(PageChannels, AGreyPageIsKeptAsOneByteATexel)
{
    const Case grey = {"grey", 1, 0, 0, 4, 4, 4, 15, RED, NONE, false, false};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile(write(grey, "grey").c_str())) << font.getErrorMessage();
    ASSERT_EQ(font.textureIds.size(), 1u);
    glBindTexture(GL_TEXTURE_2D, font.textureIds[0]);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_R8);
}

TEST_F(PageChannels, RolesOutsideTheTableCountAsTheGlyph)
{
    // A value the format does not define reads as 0, the glyph: the font draws as with 0.
    const Case told = {"told", 4, 0, 0, 0, 0, 0, 15, ALPHA, NONE, false, true};
    Case odd = told;
    odd.alphaChnl = 9;
    odd.redChnl = -1;
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile(write(odd, "odd").c_str())) << font.getErrorMessage();
    EXPECT_LE(worstDifference(font, told, white, black), 2);
}

TEST_F(PageChannels, ChannelsHoldingNeitherGlyphNorOutlineAreRefused)
{
    const Case cases[] = {
        {"every channel one", 4, 0, 4, 4, 4, 4, 15, NONE, NONE, false, false},
        {"zeros and ones", 3, 0, 3, 4, 3, 4, 15, NONE, NONE, false, false},
        {"RGBA, colour zero, alpha zero", 4, 0, 3, 3, 3, 3, 15, NONE, NONE, false, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitmapFontData font;
        EXPECT_FALSE(font.loadFontFile(write(c, "bad" + std::to_string(n++)).c_str()));
        EXPECT_NE(font.getErrorMessage().find("neither the glyph nor an outline"),
                  std::string::npos)
            << font.getErrorMessage();
    }
}

} // namespace
