// Fractional metrics: descriptors whose offsets, advances, kerning, line height and base hold
// fractions, read in each format that holds them and laid out, no context needed. The glyphs must
// stand where the file's own numbers put them, while the integer members keep the rounded values.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/TextLayout.h>
#include <viewer/text/TextLines.h>

using namespace viewer;

namespace
{

// Parses a descriptor held in memory. A failure is recorded with EXPECT because GoogleTest's
// ASSERT macros need a function returning void; the caller then goes on with whatever the parser
// left in the font.
FontDescriptor parse(const std::string& text)
{
    FontDescriptor font;
    std::string error;
    EXPECT_TRUE(parseFontDescriptor(reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(), font, error))
        << error;
    return font;
}

// Lends the descriptor's tables to the layout. The maps are passed by pointer, not copied, so the
// descriptor must outlive the returned value. Rounded numbers and their fractions travel in
// separate members, and leaving out a fraction here would make the layout tests fail.
LayoutFont tablesOf(const FontDescriptor& font)
{
    LayoutFont tables;
    tables.characters = &font.characters;
    tables.kernings = &font.kernings;
    tables.kerningFractions = &font.kerningFractions;
    tables.lineHeight = font.lineHeight;
    tables.base = font.base;
    tables.lineHeightFraction = font.lineHeightFraction;
    tables.baseFraction = font.baseFraction;
    tables.pageCount = 1;
    return tables;
}

// The font's numbers, as the file writes them.
struct Glyph
{
    int id;
    double xoffset, yoffset, xadvance;
};
// The fractions are sums of powers of two, so they are exact in binary and the expected positions
// gather no error of their own. They cover rounding up and down, a negative offset and a whole 0.
const Glyph GLYPHS[] = {{'A', 0.25, 2.5, 10.375}, {'V', -0.5, 1.75, 9.5}, {'i', 1.125, 0, 4.0625}};
// Rounded, these become 21, 16 and -1, so a layout that used the integers would land visibly
// elsewhere.
constexpr double LINE_HEIGHT = 20.75, BASE = 15.5, KERNING_AV = -1.25;

// %g writes up to six significant digits without trailing zeros, enough for each value above:
// 10.375 stays 10.375 and 0 becomes 0.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// This and the two functions after it write the same numbers in three formats, so one set of
// expectations serves them all. A value changed in one place only, such as the glyph size 4 x 6,
// would break that.
std::string textDescriptor()
{
    std::string out = "common lineHeight=" + number(LINE_HEIGHT) + " base=" + number(BASE) +
                      " scaleW=64 scaleH=64 pages=1\npage id=0 file=\"p.png\"\n";
    for (const Glyph& g : GLYPHS)
        out += "char id=" + std::to_string(g.id) +
               " x=1 y=1 width=4 height=6 xoffset=" + number(g.xoffset) +
               " yoffset=" + number(g.yoffset) + " xadvance=" + number(g.xadvance) + " page=0\n";
    out += "kerning first=65 second=86 amount=" + number(KERNING_AV) + "\n";
    return out;
}

std::string xmlDescriptor()
{
    std::string out = "<font><common lineHeight=\"" + number(LINE_HEIGHT) + "\" base=\"" +
                      number(BASE) +
                      "\" scaleW=\"64\" scaleH=\"64\"/><pages><page id=\"0\" "
                      "file=\"p.png\"/></pages><chars>";
    for (const Glyph& g : GLYPHS)
        out += "<char id=\"" + std::to_string(g.id) +
               "\" x=\"1\" y=\"1\" width=\"4\" height=\"6\" xoffset=\"" + number(g.xoffset) +
               "\" yoffset=\"" + number(g.yoffset) + "\" xadvance=\"" + number(g.xadvance) +
               "\" page=\"0\"/>";
    out += "</chars><kernings><kerning first=\"65\" second=\"86\" amount=\"" + number(KERNING_AV) +
           "\"/></kernings></font>";
    return out;
}

std::string jsonDescriptor()
{
    std::string out = "{\"pages\":[\"p.png\"],\"common\":{\"lineHeight\":" + number(LINE_HEIGHT) +
                      ",\"base\":" + number(BASE) + ",\"scaleW\":64,\"scaleH\":64},\"chars\":[";
    // A is the first entry of the table, so it is the one object without a comma before it;
    // reordering the table would make the JSON invalid.
    for (const Glyph& g : GLYPHS)
        out += std::string(g.id == 'A' ? "" : ",") + "{\"id\":" + std::to_string(g.id) +
               ",\"x\":1,\"y\":1,\"width\":4,\"height\":6,\"xoffset\":" + number(g.xoffset) +
               ",\"yoffset\":" + number(g.yoffset) + ",\"xadvance\":" + number(g.xadvance) +
               ",\"page\":0}";
    out += "],\"kernings\":[{\"first\":65,\"second\":86,\"amount\":" + number(KERNING_AV) + "}]}";
    return out;
}

// The expected integer for a number in the file: 2.5 gives 3 and -0.5 gives -1, where rounding
// halves to even would give 2 and 0.
long roundedAway(double v)
{
    return std::lround(v); // halves away from zero, as the descriptors' numbers round
}

// Takes each format through parsing and layout, and checks the rounded integers first, then the
// positions, which need the fractions added back.
TEST(FractionalMetrics, GlyphsStandWhereTheFilesNumbersPutThem)
{
    const struct
    {
        const char* format;
        std::string descriptor;
    } files[] = {{"text", textDescriptor()}, {"XML", xmlDescriptor()}, {"JSON", jsonDescriptor()}};
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.format);
        const FontDescriptor font = parse(f.descriptor);
        // The integer members keep the rounded values.
        EXPECT_EQ(font.lineHeight, roundedAway(LINE_HEIGHT));
        EXPECT_EQ(font.base, roundedAway(BASE));
        // The characters stand for the codes 65 and 86 that the descriptors write.
        EXPECT_EQ(font.kernings.at({'A', 'V'}), roundedAway(KERNING_AV));
        for (const Glyph& g : GLYPHS)
        {
            const BitmapCharacter& c = font.characters.at(g.id);
            EXPECT_EQ(c.xoffset, roundedAway(g.xoffset)) << char(g.id);
            EXPECT_EQ(c.xadvance, roundedAway(g.xadvance)) << char(g.id);
            EXPECT_EQ(c.yoffset, roundedAway(g.yoffset)) << char(g.id);
        }

        std::vector<GlyphQuad> quads;
        // The second line swaps the pair: V before A has no kerning entry, so it shows that a pair
        // works in one direction and that the pen starts again at 0. The line break makes no quad,
        // which leaves five.
        const TextBounds bounds = layoutTextUtf8(tablesOf(font), "AVi\nVA", TextStyle(), &quads);
        ASSERT_EQ(quads.size(), 5u);
        // Pens from the file's numbers: kerning before V, each advance after its glyph.
        const Glyph &a = GLYPHS[0], &v = GLYPHS[1], &i = GLYPHS[2];
        // The pens come to 0, 10.375 - 1.25 = 9.125 and 9.125 + 9.5 = 18.625 on the first line,
        // then 0 and 9.5 on the second.
        const struct
        {
            const Glyph& glyph;
            double pen;
            int line;
        } expected[] = {{a, 0, 0},
                        {v, a.xadvance + KERNING_AV, 0},
                        {i, a.xadvance + KERNING_AV + v.xadvance, 0},
                        {v, 0, 1},
                        {a, v.xadvance, 1}};
        for (std::size_t k = 0; k < quads.size(); ++k)
        {
            const auto& e = expected[k];
            const double top = -e.line * LINE_HEIGHT + BASE - e.glyph.yoffset;
            // V starts at 9.125 - 0.5 = 8.625, while the rounded members would give 10 - 1 - 1 =
            // 8. The tolerance is far below the table's smallest fraction, 0.0625, so a lost
            // fraction cannot pass.
            EXPECT_NEAR(quads[k].x0, e.pen + e.glyph.xoffset, 1e-4) << k;
            EXPECT_NEAR(quads[k].x1, e.pen + e.glyph.xoffset + 4, 1e-4) << k;
            EXPECT_NEAR(quads[k].y1, top, 1e-4) << k;
            EXPECT_NEAR(quads[k].y0, top - 6, 1e-4) << k;
        }
        // The first line is the wider one: 18.625 + 4.0625 = 22.6875. Two lines of 20.75 make the
        // height 41.5, not the 42 of the rounded line height.
        EXPECT_NEAR(bounds.width, a.xadvance + KERNING_AV + v.xadvance + i.xadvance, 1e-4);
        EXPECT_NEAR(bounds.height, 2 * LINE_HEIGHT, 1e-4);
    }
}

// The fraction is what must be added to the stored integer to get the file's number back, so it is
// negative after rounding up: 7.75 is kept as 8 and -0.25. A clamped value has to store 0, as a
// leftover .75 would push it past the limit.
TEST(FractionalMetrics, HugeUnreadableAndClampedValuesKeepNoFraction)
{
    const struct
    {
        const char* name;
        std::string descriptor;
        int xadvance;
        float fraction;
    } cases[] = {
        {"clamped to 16 bits", "char id=65 xadvance=99999.75\n", 32767, 0},
        {"clamped below", "char id=65 xadvance=-40000.25\n", -32768, 0},
        {"a digit run past any range", "char id=65 xadvance=1" + std::string(400, '9') + ".5\n",
         32767, 0},
        {"NaN is no number", "char id=65 xadvance=nan\n", 0, 0},
        {"an exponent ends the number", "char id=65 xadvance=1.5e3\n", 2, -0.5f},
        {"a bare fraction", "char id=65 xadvance=.25\n", 0, 0.25f},
        {"a half rounds away from zero", "char id=65 xadvance=-2.5\n", -3, 0.5f},
        {"many fraction digits", "char id=65 xadvance=3." + std::string(300, '3') + "\n", 3,
         1.0f / 3},
        {"JSON, huge", "{\"chars\":[{\"id\":65,\"xadvance\":1e300}]}", 32767, 0},
        {"JSON, a fraction", "{\"chars\":[{\"id\":65,\"xadvance\":7.75}]}", 8, -0.25f},
        {"JSON, a string", "{\"chars\":[{\"id\":65,\"xadvance\":\"7.25\"}]}", 7, 0.25f},
    };
    for (const auto& c : cases)
    {
        const FontDescriptor font = parse(c.descriptor);
        // Stops here if the glyph is absent, since at() would throw on the next line.
        ASSERT_EQ(font.characters.count(65), 1u) << c.name;
        const BitmapCharacter& g = font.characters.at(65);
        EXPECT_EQ(g.xadvance, c.xadvance) << c.name;
        EXPECT_FLOAT_EQ(g.xadvanceFraction, c.fraction) << c.name;
    }
    // A later record of a pair replaces its fraction too.
    const FontDescriptor font =
        parse("kerning first=1 second=2 amount=1.5\nkerning first=1 second=2 amount=3\n");
    // The first record alone would give 2 with the fraction -0.5. The second is whole, so the
    // entry must be gone: a stale -0.5 beside the new 3 would kern by 2.5.
    EXPECT_EQ(font.kernings.at({1, 2}), 3);
    EXPECT_EQ(font.kerningFractions.count({1, 2}), 0u);
}

} // namespace
