// layoutTextUtf8 without OpenGL: line ends, wrapping, alignment, spacing, bounds and the quads'
// places, on a small font built from a few descriptor lines.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/font/TextLayout.h>

namespace
{

using viewer::GlyphQuad;
using viewer::TextAlign;
using viewer::TextBounds;
using viewer::TextStyle;

// Line height 10, base 8. Every glyph is 8 high with yoffset 0, so a quad's top is at 8 on the
// first line, -2 on the second, -12 on the third. A is drawn one pixel right of its pen; the
// pair A B kerns by -2; a space advances 4 and draws nothing; glyph 0 is the missing-glyph box.
const char* const fixtureDescriptor =
    "common lineHeight=10 base=8 scaleW=64 scaleH=64\n"
    "char id=0 x=40 y=0 width=3 height=8 xoffset=0 yoffset=0 xadvance=4 page=0\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\n"
    "char id=65 x=0 y=0 width=5 height=8 xoffset=1 yoffset=0 xadvance=6 page=0\n"
    "char id=66 x=8 y=0 width=5 height=8 xoffset=0 yoffset=0 xadvance=6 page=0\n"
    "char id=87 x=16 y=0 width=10 height=8 xoffset=0 yoffset=0 xadvance=11 page=0\n"
    "char id=233 x=0 y=16 width=5 height=8 xoffset=0 yoffset=0 xadvance=6 page=0\n"
    "char id=8364 x=8 y=16 width=7 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
    "char id=80 x=0 y=32 width=5 height=8 xoffset=0 yoffset=0 xadvance=6 page=1\n"
    "kerning first=65 second=66 amount=-2\n";

// googletest builds a new fixture object for each TEST_F, so a test may change the font, as the
// one that erases glyph 0 does, without the others seeing it.
class Layout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font.parseDescriptor(fixtureDescriptor);
        // Beyond the 16-bit ids a descriptor line can give: a four-byte character.
        BitmapCharacter smile;
        // The offsets and the page keep BitmapCharacter's defaults. The multi-byte case depends on
        // them: after é (advance 6) and the euro sign (advance 8) this glyph lands at 14 with its
        // top at 8, and its own advance of 10 puts the next pen at 24.
        smile.width = 9;
        smile.height = 8;
        smile.xadvance = 10;
        font.characters[0x1F600] = smile;
        // Page 0 has a texture, page 1 none. A made-up name: nothing here calls OpenGL.
        font.textureIds.assign(1, 1u);
    }

    // Tests read and edit its character table directly, so a new or changed glyph in the
    // descriptor shifts the expected numbers throughout this file.
    BitmapFontData font;
};

// The quads as "byteOffset@left,top" words, the way the tables below spell them.
std::string describe(const std::vector<GlyphQuad>& quads)
{
    std::string out;
    char word[64];
    for (const GlyphQuad& q : quads)
    {
        // %g prints whole numbers without a decimal point and halves as "1.5", which is how the
        // tables write them. The separating space is written only once something precedes it, so
        // no quads at all give "". The longest word, with a 20-digit offset and two 12-character
        // numbers, still fits the 64 bytes.
        std::snprintf(word, sizeof word, "%s%zu@%g,%g", out.empty() ? "" : " ", q.byteOffset,
                      static_cast<double>(q.x0), static_cast<double>(q.y1));
        out += word;
    }
    return out;
}

// One row of the table: a text and style to lay out, and the exact result expected. The floats are
// compared without a tolerance, which works because the expected values are whole numbers or
// halves, exact in binary.
struct LayoutCase
{
    const char* name;
    const char* text;
    TextStyle style;
    int lines;
    // Width of the widest line, not of the box: "AB\nA" stays 10 wide when it is centred in a wrap
    // width of 20.
    float width;
    float height;
    // Quads in describe()'s form. Characters that draw nothing leave a gap in the byte offsets: in
    // "AB AB" the space at byte 2 is absent, so 1 is followed by 3.
    const char* quads;
};

TextStyle wrapped(float wrapWidth, TextAlign align = TextAlign::Left)
{
    TextStyle style;
    style.wrapWidth = wrapWidth;
    style.align = align;
    return style;
}

// With no wrap width set, lines are aligned within the widest line instead of a box.
TextStyle aligned(TextAlign align)
{
    TextStyle style;
    style.align = align;
    return style;
}

// A wrapWidth of 0 means no wrapping, so the default gives spacing alone.
TextStyle spaced(float letterSpacing, float wrapWidth = 0)
{
    TextStyle style;
    style.letterSpacing = letterSpacing;
    style.wrapWidth = wrapWidth;
    return style;
}

// Overrides the font's line height of 10. Only the distance between lines changes: at 15 the first
// line's top stays at 8, the second's is 8 - 15 = -7, and two lines are 30 high.
TextStyle lineHeight(float height)
{
    TextStyle style;
    style.lineHeight = height;
    return style;
}

// Positions follow from the pen. In "AB", A draws at 0 + 1, the pen moves to 6, kerning pulls it
// back to 4 for B, and the line ends at 10. Wrapping at 24 takes a second "AB" because 10 + 4 + 10
// is exactly 24. Centring "A" in 20 shifts it by (20 - 6) / 2 = 7, to 8; a W of 11 in a box of 5
// shifts by -3. Letter spacing of 1.5 in "ABA" is added twice: 16 + 3 = 19.
const LayoutCase layoutCases[] = {
    {"an empty text has no lines", "", {}, 0, 0, 0, ""},
    {"one line: kerned as drawTextUtf8 kerns", "AB", {}, 1, 10, 10, "0@1,8 1@4,8"},
    {"a line feed ends the line; no kerning across it", "A\nB", {}, 2, 6, 20, "0@1,8 2@0,-2"},
    {"CR LF is one line end", "A\r\nB", {}, 2, 6, 20, "0@1,8 3@0,-2"},
    // A lone CR was drawn as a character (glyph 0) until the Unicode line ends came in.
    {"a lone CR ends the line too", "A\rB", {}, 2, 6, 20, "0@1,8 2@0,-2"},
    {"CR CR LF is a lone CR, then CR LF", "A\r\r\nB", {}, 3, 6, 30, "0@1,8 4@0,-12"},
    {"a text ending in a line feed has an empty last line", "AB\n", {}, 2, 10, 20, "0@1,8 1@4,8"},
    {"a lone line feed is two empty lines", "\n", {}, 2, 0, 20, ""},
    {"empty lines between", "A\n\nB", {}, 3, 6, 30, "0@1,8 3@0,-12"},
    {"line height from the style", "A\nB", lineHeight(15), 2, 6, 30, "0@1,8 2@0,-7"},
    {"without a wrap width nothing breaks",
     "AB AB AB",
     {},
     1,
     38,
     10,
     "0@1,8 1@4,8 3@15,8 4@18,8 6@29,8 7@32,8"},
    {"wrap: as many words as fit, exactly 24 included", "AB AB AB", wrapped(24), 2, 24, 20,
     "0@1,8 1@4,8 3@15,8 4@18,8 6@1,-2 7@4,-2"},
    {"wrap: the spaces at a break belong to neither line", "AB   AB", wrapped(15), 2, 10, 20,
     "0@1,8 1@4,8 5@1,-2 6@4,-2"},
    {"wrap: no kerning across a break", "A B", wrapped(7), 2, 6, 20, "0@1,8 2@0,-2"},
    {"wrap: a long word breaks as late as it fits", "AAAAA", wrapped(20), 2, 18, 20,
     "0@1,8 1@7,8 2@13,8 3@1,-2 4@7,-2"},
    {"wrap: a long word starts its own line first", "B AAAAA", wrapped(20), 3, 18, 30,
     "0@0,8 2@1,-2 3@7,-2 4@13,-2 5@1,-12 6@7,-12"},
    {"wrap: words follow the end of a broken word", "AAAA B", wrapped(20), 2, 18, 20,
     "0@1,8 1@7,8 2@13,8 3@1,-2 5@10,-2"},
    {"wrap: at least one character a line", "WW", wrapped(5), 2, 11, 20, "0@0,8 1@0,-2"},
    {"wrap: spaces ending a line are kept when they fit", "AB  ", wrapped(18), 1, 18, 10,
     "0@1,8 1@4,8"},
    {"wrap: and dropped when they do not", "AB  ", wrapped(12), 1, 10, 10, "0@1,8 1@4,8"},
    {"wrap: spaces before the first word stay", "  AB", wrapped(30), 1, 18, 10, "2@9,8 3@12,8"},
    {"wrap: each text line on its own", "AB AB\nAB", wrapped(12), 3, 10, 30,
     "0@1,8 1@4,8 3@1,-2 4@4,-2 6@1,-12 7@4,-12"},
    {"left alignment moves nothing", "AB\nA", aligned(TextAlign::Left), 2, 10, 20,
     "0@1,8 1@4,8 3@1,-2"},
    {"centred in the widest line", "AB\nA", aligned(TextAlign::Center), 2, 10, 20,
     "0@1,8 1@4,8 3@3,-2"},
    {"right-aligned to the widest line", "AB\nA", aligned(TextAlign::Right), 2, 10, 20,
     "0@1,8 1@4,8 3@5,-2"},
    {"centred in the wrap width", "AB\nA", wrapped(20, TextAlign::Center), 2, 10, 20,
     "0@6,8 1@9,8 3@8,-2"},
    {"right-aligned to the wrap width", "AB\nA", wrapped(20, TextAlign::Right), 2, 10, 20,
     "0@11,8 1@14,8 3@15,-2"},
    {"centring leaves half pixels", "W\nAB", aligned(TextAlign::Center), 2, 11, 20,
     "0@0,8 2@1.5,-2 3@4.5,-2"},
    {"a glyph wider than the wrap width sticks out", "W", wrapped(5, TextAlign::Center), 1, 11, 10,
     "0@-3,8"},
    {"letter spacing between glyphs, not after the last", "ABA", spaced(1.5f), 1, 19, 10,
     "0@1,8 1@5.5,8 2@14,8"},
    {"letter spacing starts again on each line", "AA\nA", spaced(2), 2, 14, 20,
     "0@1,8 1@9,8 3@1,-2"},
    {"letter spacing counts towards wrapping", "AB AB", spaced(1, 20), 2, 11, 20,
     "0@1,8 1@5,8 3@1,-2 4@5,-2"},
    {"byte offsets through multi-byte characters",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
     "A",
     {},
     1,
     30,
     10,
     "0@0,8 2@6,8 5@14,8 9@25,8"},
    {"an ill-formed byte is one replacement (glyph 0 here)",
     "\xC3"
     "A",
     {},
     1,
     10,
     10,
     "0@0,8 1@5,8"},
    {"a missing character is glyph 0 and breaks the kerning pair",
     "AxB",
     {},
     1,
     16,
     10,
     "0@1,8 1@6,8 2@10,8"},
    {"a page without a texture: no quad, the pen still moves", "PA", {}, 1, 12, 10, "1@7,8"},
};

TEST_F(Layout, FollowsTheRulesOfEachCase)
{
    for (const LayoutCase& c : layoutCases)
    {
        // All cases share the same assertions, so a failure is told apart only by the case name
        // added here.
        SCOPED_TRACE(c.name);
        // Must be new for each case, since layout appends to the vector it is given.
        std::vector<GlyphQuad> quads;
        const TextBounds bounds = viewer::layoutTextUtf8(font, c.text, c.style, &quads);
        EXPECT_EQ(bounds.lineCount, c.lines);
        EXPECT_EQ(bounds.width, c.width);
        EXPECT_EQ(bounds.height, c.height);
        // Comparing the whole string also checks the number of quads and their order.
        EXPECT_EQ(describe(quads), c.quads);

        // Measuring alone gives the same bounds.
        const TextBounds measured = viewer::layoutTextUtf8(font, c.text, c.style);
        EXPECT_EQ(measured.lineCount, bounds.lineCount);
        EXPECT_EQ(measured.width, bounds.width);
        EXPECT_EQ(measured.height, bounds.height);
    }
}

TEST_F(Layout, AMissingCharacterWithoutGlyphZeroTakesNoSpaceAndBreaksKerning)
{
    // Without glyph 0 there is no box to fall back on, so x adds nothing to the width: 6 + 6 = 12
    // instead of 16. B stands at 6, not 4, because x still separates the pair.
    font.characters.erase(0);
    std::vector<GlyphQuad> quads;
    const TextBounds bounds = viewer::layoutTextUtf8(font, "AxB", TextStyle(), &quads);
    EXPECT_EQ(bounds.width, 12);
    EXPECT_EQ(describe(quads), "0@1,8 2@6,8");
}

// The text is the three-byte euro sign followed by a lone lead byte, which is ill-formed and so
// becomes a replacement character at byte 3.
TEST_F(Layout, QuadsCarryTheGlyphsCornersTextureAndCharacter)
{
    std::vector<GlyphQuad> quads;
    viewer::layoutTextUtf8(font, "\xE2\x82\xAC\xC3", TextStyle(), &quads);
    // Stops the test here on a wrong count, since the lines below index both quads.
    ASSERT_EQ(quads.size(), 2u);
    const BitmapCharacter& euro = font.characters[8364];
    EXPECT_EQ(quads[0].codepoint, 8364);
    EXPECT_EQ(quads[0].page, 0);
    EXPECT_EQ(quads[0].x0, 0);
    EXPECT_EQ(quads[0].x1, 7);
    // The baseline is y = 0 and y grows upwards: the top is base 8 minus yoffset 0, and the bottom
    // is 8 less the height of 8.
    EXPECT_EQ(quads[0].y0, 0);
    EXPECT_EQ(quads[0].y1, 8);
    EXPECT_EQ(quads[0].u0, euro.uLeft);
    EXPECT_EQ(quads[0].u1, euro.uRight);
    EXPECT_EQ(quads[0].v0, euro.vBottom); // (x0, y0) is the bottom-left corner
    EXPECT_EQ(quads[0].v1, euro.vTop);
    EXPECT_EQ(quads[1].codepoint, 0xFFFD); // what the text says, though glyph 0 is drawn
    EXPECT_EQ(quads[1].byteOffset, 3u);
}

TEST_F(Layout, AppendsToTheQuadsGiven)
{
    std::vector<GlyphQuad> quads;
    viewer::layoutTextUtf8(font, "A", TextStyle(), &quads);
    viewer::layoutTextUtf8(font, "B", TextStyle(), &quads);
    // Pen, byte offset and kerning start afresh with each call: B is at 0 with offset 0, neither
    // placed after A nor kerned against it.
    EXPECT_EQ(describe(quads), "0@1,8 0@0,8");
}

// Null gives the same result as an empty text: zero lines, not one empty line.
TEST_F(Layout, ANullTextHasNoLines)
{
    std::vector<GlyphQuad> quads;
    const TextBounds bounds = viewer::layoutTextUtf8(font, nullptr, TextStyle(), &quads);
    EXPECT_EQ(bounds.lineCount, 0);
    EXPECT_EQ(bounds.width, 0);
    EXPECT_TRUE(quads.empty());
}

// Each line unwrapped and unspaced is as wide as getTextWidthUtf8 measures it.
TEST_F(Layout, AnUnwrappedLineIsAsWideAsGetTextWidthUtf8Says)
{
    // These cover the pair in both orders, a missing character, multi-byte and ill-formed input,
    // and spaces at the end or alone. None holds a line end, as the comparison is for a single
    // line.
    const char* const lines[] = {"AB",
                                 "BA",
                                 "A B",
                                 "AxB",
                                 "\xC3\xA9\xE2\x82\xAC",
                                 "\xC3\xC3",
                                 "W  ",
                                 "  ",
                                 "\xF0\x9F\x98\x80"
                                 "AB"};
    for (const char* line : lines)
    {
        SCOPED_TRACE(line);
        const TextBounds bounds = viewer::layoutTextUtf8(font, line, TextStyle());
        EXPECT_EQ(bounds.width, static_cast<float>(font.getTextWidthUtf8(line)));
    }
}

// However narrow the box, every character lands on some line exactly once, in order, and no
// line but one of a single character is wider than the box.
TEST_F(Layout, WrappingKeepsEveryDrawnCharacterOnceAndInOrder)
{
    // Plain ASCII, so a quad's byteOffset indexes its character directly in the check below.
    const std::string text = "AB AAAAAAA B W AB  AB\nWWW A";
    // From narrower than any drawn glyph's advance, through exactly one A or B (6) and exactly one
    // W (11), to widths that take several words.
    for (float wrapWidth : {1.0f, 6.0f, 11.0f, 17.0f, 25.0f, 40.0f})
    {
        SCOPED_TRACE(wrapWidth);
        std::vector<GlyphQuad> quads;
        const TextBounds bounds =
            viewer::layoutTextUtf8(font, text.c_str(), wrapped(wrapWidth), &quads);
        std::string drawn;
        for (const GlyphQuad& q : quads)
            drawn += text[q.byteOffset];
        // The text without its spaces and line feed, which draw nothing. A character lost,
        // repeated or moved at a break would change this string.
        EXPECT_EQ(drawn, "ABAAAAAAABWABABWWWA");
        // A quad may pass the box's edge only as the first on its line. With left alignment that
        // puts its left edge at 0 for B and W, or at 1 for A with its xoffset: at a wrap width of
        // 1, A spans 1 to 6.
        for (const GlyphQuad& q : quads)
            EXPECT_TRUE(q.x1 <= wrapWidth || q.x0 == 0 || q.x0 == 1) << q.byteOffset;
        // The line feed alone guarantees two lines, however wide the box.
        EXPECT_GE(bounds.lineCount, 2);
    }
}

} // namespace
