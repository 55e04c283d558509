// layoutTextUtf8 and layoutCharactersUtf8 with the Unicode rules: line breaking, bidi order,
// mirroring, Arabic joining, justification, vertical placement, truncation, tabs, colour spans,
// out-of-range style values, and carets over the boxes. A small font of a few descriptor lines.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/font/TextLayout.h>

namespace
{

using viewer::CharacterBox;
using viewer::GlyphQuad;
using viewer::TextAlign;
using viewer::TextBounds;
using viewer::TextDirection;
using viewer::TextOverflow;
using viewer::TextStyle;
using viewer::TextWrap;
using viewer::VerticalAlign;

// Line height 10, base 8; every glyph 8 high with yoffset 0. B advances 6, a space 4, '-' 3,
// '.' 2, U+2026 5, the CJK 中 10; '(' is 2 wide and ')' 1 (their mirror images tell them
// apart); glyph 0 advances 4 (Hebrew, the combining acute, NBSP and the rest draw it).
// Arabic beh U+0628 advances 5, its initial form U+FE91 4, its final U+FE90 7 (no medial form);
// lam-alef U+FEFB 8.
const char* const fixtureDescriptor =
    "common lineHeight=10 base=8 scaleW=64 scaleH=64\n"
    "char id=0 x=40 y=0 width=3 height=8 xoffset=0 yoffset=0 xadvance=4 page=0\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\n"
    "char id=66 x=8 y=0 width=5 height=8 xoffset=0 yoffset=0 xadvance=6 page=0\n"
    "char id=45 x=0 y=8 width=3 height=8 xoffset=0 yoffset=0 xadvance=3 page=0\n"
    "char id=46 x=4 y=8 width=2 height=8 xoffset=0 yoffset=0 xadvance=2 page=0\n"
    "char id=40 x=8 y=8 width=2 height=8 xoffset=0 yoffset=0 xadvance=3 page=0\n"
    "char id=41 x=12 y=8 width=1 height=8 xoffset=0 yoffset=0 xadvance=3 page=0\n"
    "char id=8230 x=16 y=8 width=5 height=8 xoffset=0 yoffset=0 xadvance=5 page=0\n"
    "char id=20013 x=24 y=8 width=9 height=8 xoffset=0 yoffset=0 xadvance=10 page=0\n"
    "char id=1576 x=0 y=16 width=5 height=8 xoffset=0 yoffset=0 xadvance=5 page=0\n";

// Holds a font that is filled without an OpenGL context. GoogleTest builds a new fixture for each
// test, so a test may erase a glyph without affecting the others.
class ScriptLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font.parseDescriptor(fixtureDescriptor);
        // The presentation forms lie beyond the 15-bit ids a descriptor line gives.
        const int forms[][2] = {{0xFE91, 4}, {0xFE90, 7}, {0xFEFB, 8}};
        // Each form is as wide as its advance, so joined letters touch without a gap. Fields not
        // set here keep the defaults of BitmapCharacter. U+FE91 is 65169, well above the 32767
        // that fits in 15 bits.
        for (const auto& form : forms)
        {
            BitmapCharacter glyph;
            glyph.width = static_cast<short>(form[1]);
            glyph.height = 8;
            glyph.xadvance = static_cast<short>(form[1]);
            font.characters[form[0]] = glyph;
        }
        // One entry makes page 0, the page that the descriptor lines name, an existing one.
        font.textureIds.assign(1, 1u); // a made-up name: nothing here calls OpenGL
    }

    BitmapFontData font;
};

// The quads as "byteOffset@left,top" words, in the order they come.
std::string describe(const std::vector<GlyphQuad>& quads)
{
    // Quads come in display order, so the byte offsets of a Hebrew run go down while the positions
    // go up. A space yields no quad and shows only as a skipped offset: "BB BBBB" goes from 1 to
    // 3.
    std::string out;
    char word[64];
    for (const GlyphQuad& q : quads)
    {
        // y grows upwards, so y1 is the top edge. %g prints whole numbers without decimals, which
        // keeps the expected strings short: a quad of byte 2 at left 16, top 8 is "2@16,8".
        std::snprintf(word, sizeof word, "%s%zu@%g,%g", out.empty() ? "" : " ", q.byteOffset,
                      static_cast<double>(q.x0), static_cast<double>(q.y1));
        out += word;
    }
    return out;
}

// The base of aligned, justified and truncatedTo, which differ from it only in the fields they
// add.
TextStyle wrapped(float width, TextWrap wrap = TextWrap::Word)
{
    TextStyle style;
    style.wrapWidth = width;
    style.wrap = wrap;
    return style;
}

// The wrap width is also the width in which the line is aligned: a B of 6 at the right of 20
// starts at 14.
TextStyle aligned(TextAlign align, float width, TextDirection direction = TextDirection::Auto)
{
    TextStyle style = wrapped(width);
    style.align = align;
    style.direction = direction;
    return style;
}

// lastLine decides whether the final line is stretched too; otherwise it keeps its natural width.
TextStyle justified(float width, bool lastLine)
{
    TextStyle style = aligned(TextAlign::Justify, width);
    style.justifyLastLine = lastLine;
    return style;
}

// Sets no wrap width, so only newlines in the text make lines here.
TextStyle placed(VerticalAlign vertical, float boxHeight)
{
    TextStyle style;
    style.verticalAlign = vertical;
    style.boxHeight = boxHeight;
    return style;
}

// A line count of 0 sets no limit. The unwrapped label uses it, so its text is cut by the width
// alone.
TextStyle truncatedTo(int lines, TextOverflow overflow, float width, TextWrap wrap = TextWrap::Word)
{
    TextStyle style = wrapped(width, wrap);
    style.maxLines = lines;
    style.overflow = overflow;
    return style;
}

TextStyle tabbed(float tabWidth)
{
    TextStyle style;
    style.tabWidth = tabWidth;
    return style;
}

// One row of the table: a text with its style, then the line count, the width and the quads that
// the layout must give.
struct ScriptCase
{
    const char* name;
    const char* text;
    TextStyle style;
    int lines;
    // The widest line, without the space at a break: "BB " cut after one line counts 12, not 16.
    float width;
    // In the format of describe, compared as a whole, so order, count and positions all have to
    // match.
    const char* quads;
};

// The widths are chosen so that one glyph decides the outcome. In the third soft hyphen case "BB
// B" takes 22 and its hyphen would make 25, over 24, so the line breaks at the space and the soft
// hyphen serves the next line. With an ellipsis in 16, "BB" plus 5 is 17, so one B stays and the
// width is 11. Justifying "BB BB" from 28 to 30 widens its space from 4 to 6; the last "BB" has no
// space, so the gap between its letters takes all 18.
const ScriptCase scriptCases[] = {
    // Line breaking.
    {"ideographs break between each other", "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", wrapped(25), 2,
     20, "0@0,8 3@10,8 6@0,-2"},
    {"after a hyphen", "BB-BB", wrapped(16), 2, 15, "0@0,8 1@6,8 2@12,8 3@0,-2 4@6,-2"},
    {"never at a no-break space: the word breaks where it overflows",
     "BB\xC2\xA0"
     "BB",
     wrapped(16), 2, 16, "0@0,8 1@6,8 2@12,8 4@0,-2 5@6,-2"},
    {"a soft hyphen draws nothing inside a line",
     "BB\xC2\xAD"
     "BB",
     {},
     1,
     24,
     "0@0,8 1@6,8 4@12,8 5@18,8"},
    {"a soft hyphen at the break shows as a hyphen",
     "BB\xC2\xAD"
     "BB",
     wrapped(16), 2, 15, "0@0,8 1@6,8 2@12,8 4@0,-2 5@6,-2"},
    {"a soft hyphen whose hyphen did not fit can break the next line",
     "BB B\xC2\xAD"
     "BBBB",
     wrapped(24), 3, 24, "0@0,8 1@6,8 3@0,-2 4@6,-2 6@0,-12 7@6,-12 8@12,-12 9@18,-12"},
    {"Word breaks after the space", "BB BBBB", wrapped(26), 2, 24,
     "0@0,8 1@6,8 3@0,-2 4@6,-2 5@12,-2 6@18,-2"},
    {"Anywhere breaks where the line is full", "BB BBBB", wrapped(26, TextWrap::Anywhere), 2, 22,
     "0@0,8 1@6,8 3@16,8 4@0,-2 5@6,-2 6@12,-2"},
    {"None keeps the line", "BB BBBB", wrapped(26, TextWrap::None), 1, 40,
     "0@0,8 1@6,8 3@16,8 4@22,8 5@28,8 6@34,8"},
    {"a line separator ends the line",
     "B\xE2\x80\xA8"
     "B",
     {},
     2,
     6,
     "0@0,8 4@0,-2"},
    {"a combining mark stays with its base",
     "BB\xCC\x81"
     "B",
     wrapped(13), 3, 10, "0@0,8 1@0,-2 2@6,-2 4@0,-12"},
    // Bidi.
    {"a Hebrew run is shown right to left", "B \xD7\x90\xD7\x91", {}, 1, 18, "0@0,8 4@10,8 2@14,8"},
    {"Start in a right-to-left paragraph is the right", "B",
     aligned(TextAlign::Start, 20, TextDirection::RightToLeft), 1, 6, "0@14,8"},
    {"End in a left-to-right paragraph is the right", "B", aligned(TextAlign::End, 20), 1, 6,
     "0@14,8"},
    {"Arabic letters take their joining forms", "\xD8\xA8\xD8\xA8", {}, 1, 11, "2@0,8 0@7,8"},
    {"a form the font lacks leaves the letter as it is",
     "\xD8\xA8\xD8\xA8\xD8\xA8",
     {},
     1,
     16,
     "4@0,8 2@7,8 0@12,8"},
    {"lam-alef is one ligature", "\xD9\x84\xD8\xA7", {}, 1, 8, "0@0,8"},
    // Justify.
    {"Justify widens the spaces of a wrapped line", "BB BB BB", justified(30, false), 2, 30,
     "0@0,8 1@6,8 3@18,8 4@24,8 6@0,-2 7@6,-2"},
    {"and the gaps of the last line with justifyLastLine", "BB BB BB", justified(30, true), 2, 30,
     "0@0,8 1@6,8 3@18,8 4@24,8 6@0,-2 7@24,-2"},
    // Vertical placement.
    {"Top puts the first line's top at the origin", "B", placed(VerticalAlign::Top, 0), 1, 6,
     "0@0,0"},
    {"Middle centres the lines in the box", "B", placed(VerticalAlign::Middle, 30), 1, 6,
     "0@0,-10"},
    {"Bottom puts the last line's bottom at the box's", "B\nB", placed(VerticalAlign::Bottom, 30),
     2, 6, "0@0,-10 2@0,-20"},
    // Truncation.
    {"maxLines with Ellipsis ends the last line with one, cut to fit", "BB BB BB",
     truncatedTo(1, TextOverflow::Ellipsis, 16), 1, 11, "0@0,8 1@6,8"},
    {"maxLines with Clip drops the rest", "BB BB BB", truncatedTo(1, TextOverflow::Clip, 16), 1, 12,
     "0@0,8 1@6,8"},
    {"an unwrapped label is cut with an ellipsis", "BBBB",
     truncatedTo(0, TextOverflow::Ellipsis, 20, TextWrap::None), 1, 17, "0@0,8 1@6,8 2@12,8"},
    // Tabs.
    {"a tab goes to the next stop of four spaces", "B\tB", {}, 1, 22, "0@0,8 2@16,8"},
    {"or of tabWidth", "B\tB\tB", tabbed(10), 1, 26, "0@0,8 2@10,8 4@20,8"},
};

TEST_F(ScriptLayout, FollowsTheRulesOfEachCase)
{
    for (const ScriptCase& c : scriptCases)
    {
        // Adds the case name to any failure below, since the whole table runs inside one test.
        SCOPED_TRACE(c.name);
        std::vector<GlyphQuad> quads;
        const TextBounds bounds = viewer::layoutTextUtf8(font, c.text, c.style, &quads);
        EXPECT_EQ(bounds.lineCount, c.lines);
        // Exact comparison of floats works because the advances are whole numbers, and so are the
        // shares that justifying adds.
        EXPECT_EQ(bounds.width, c.width);
        EXPECT_EQ(describe(quads), c.quads);
        // Without a quad vector the function only measures. Callers may measure first and draw
        // later, so both ways have to agree on lines, width and truncation.
        const TextBounds measured = viewer::layoutTextUtf8(font, c.text, c.style);
        EXPECT_EQ(measured.lineCount, bounds.lineCount);
        EXPECT_EQ(measured.width, bounds.width);
        EXPECT_EQ(measured.truncated, bounds.truncated);
    }
}

TEST_F(ScriptLayout, TheEllipsisIsItsOwnGlyphOrThreeDots)
{
    std::vector<GlyphQuad> quads;
    const TextBounds bounds = viewer::layoutTextUtf8(
        font, "BB BB BB", truncatedTo(1, TextOverflow::Ellipsis, 16), &quads);
    EXPECT_TRUE(bounds.truncated);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].codepoint, 0x2026);
    // The ellipsis has no byte of its own in the text, so it carries the offset of the first
    // character it replaces, the second B.
    EXPECT_EQ(quads[1].byteOffset, 1u); // where the cut is

    // Without U+2026 the layout falls back on three full stops of 2 each. One B and the dots take
    // 12 of the 16, while two would need 18, so the cut stays at byte 1 and all three dots carry
    // that offset.
    font.characters.erase(0x2026);
    quads.clear();
    viewer::layoutTextUtf8(font, "BB BB BB", truncatedTo(1, TextOverflow::Ellipsis, 16), &quads);
    EXPECT_EQ(describe(quads), "0@0,8 1@6,8 1@8,8 1@10,8");
    // "BB" takes 12 of 16 on its only line. Reaching the line limit without losing any text does
    // not count as truncation.
    EXPECT_FALSE(
        viewer::layoutTextUtf8(font, "BB", truncatedTo(1, TextOverflow::Clip, 16)).truncated);
}

TEST_F(ScriptLayout, MirroredCharactersTakeTheirMirrorGlyphOnRightToLeftRuns)
{
    std::vector<GlyphQuad> quads;
    // The bracket comes last in the text but is displayed leftmost, which is why it is quads[0].
    // Its codepoint stays the one in the text; only the glyph is exchanged, and the width of 1
    // instead of 2 shows it.
    viewer::layoutTextUtf8(font, "\xD7\x90(", TextStyle(), &quads); // '(' ends an RTL run
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].codepoint, '(');
    EXPECT_EQ(quads[0].x1 - quads[0].x0, 1); // drawn with ')'
    quads.clear();
    viewer::layoutTextUtf8(font, "B(", TextStyle(), &quads);
    EXPECT_EQ(quads[1].x1 - quads[1].x0, 2);
}

TEST_F(ScriptLayout, BoundsGiveTheLinesTopBottomAndBaseline)
{
    const TextBounds bounds =
        viewer::layoutTextUtf8(font, "B\nB", placed(VerticalAlign::Middle, 40));
    // Two lines: 10 + 10 tall, centred in 40: the top at -10, the first baseline at -18.
    EXPECT_EQ(bounds.top, -10);
    // The baseline lies the font's base of 8 below the top of the line, and the bottom two line
    // heights of 10 below the top.
    EXPECT_EQ(bounds.baseline, -18);
    EXPECT_EQ(bounds.bottom, -30);
    EXPECT_EQ(bounds.lineHeight, 10);
    // By default the origin is the first baseline, so the line reaches 8 above it and the
    // remaining 2 of its height below.
    const TextBounds atBaseline = viewer::layoutTextUtf8(font, "B", TextStyle());
    EXPECT_EQ(atBaseline.top, 8);
    EXPECT_EQ(atBaseline.bottom, -2);
}

TEST_F(ScriptLayout, ColourSpansColourTheirGlyphsOnly)
{
    // The two numbers are byte offsets, the second one exclusive: read as a start and a length, 1
    // and 2 would colour the last B as well.
    const viewer::TextColorSpan span{1, 2, {1, 0, 0, 1}};
    TextStyle style;
    // The style holds only a pointer, so the span has to outlive the layout call.
    style.colorSpans = &span;
    style.colorSpanCount = 1;
    std::vector<GlyphQuad> quads;
    viewer::layoutTextUtf8(font, "BBB", style, &quads);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FALSE(quads[0].colored);
    EXPECT_TRUE(quads[1].colored);
    EXPECT_EQ(quads[1].rgba[0], 1);
    EXPECT_EQ(quads[1].rgba[1], 0);
    EXPECT_FALSE(quads[2].colored);
}

// Tags nest like a stack: a colour tag opens a colour, and an empty pair of brackets returns to
// the one before it.
TEST_F(ScriptLayout, ColourMarkupColoursWhatFollowsAndTakesNoRoom)
{
    TextStyle style;
    style.colorMarkup = true;
    std::vector<GlyphQuad> quads;
    // Red, green inside it, back to red, back to the string's colour.
    const TextBounds bounds =
        viewer::layoutTextUtf8(font, "[#FF0000]B[#00ff0080]B[]B[]B", style, &quads);
    EXPECT_EQ(bounds.width, 24);
    // Offsets count the bytes of the tags although these draw nothing: the first tag has 9 bytes,
    // so its B is byte 9, and the 11 bytes of the second put the next B at 21. The positions
    // advance by 6 as if the tags were not there.
    ASSERT_EQ(describe(quads), "9@0,8 21@6,8 24@12,8 27@18,8");
    EXPECT_TRUE(quads[0].colored);
    EXPECT_EQ(quads[0].rgba[0], 1);
    EXPECT_EQ(quads[0].rgba[1], 0);
    // Six digits give a colour of full alpha; the eight of the second tag end in 80, which is 128
    // of 255.
    EXPECT_EQ(quads[0].rgba[3], 1);
    EXPECT_EQ(quads[1].rgba[1], 1);
    EXPECT_EQ(quads[1].rgba[3], 128 / 255.0f);
    EXPECT_EQ(quads[2].rgba[0], 1);
    // Once the last tag is closed the quad is marked as uncoloured instead of being given some
    // default colour, so the string's own colour applies.
    EXPECT_FALSE(quads[3].colored);

    // Brackets that must come out as text: an escaped one, any while markup is off, and a tag with
    // the wrong number of digits, which is shown in full.
    const struct
    {
        const char* text;
        bool markup;
        const char* quads;
    } cases[] = {
        {"[[B", true, "0@0,8 2@4,8"},        // a literal bracket, one glyph (glyph 0 here)
        {"[]B", false, "0@0,8 1@4,8 2@8,8"}, // without markup, brackets are characters
        {"[#12]B", true, "0@0,8 1@4,8 2@8,8 3@12,8 4@16,8 5@20,8"}, // not a tag
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        style.colorMarkup = c.markup;
        quads.clear();
        viewer::layoutTextUtf8(font, c.text, style, &quads);
        EXPECT_EQ(describe(quads), c.quads);
    }

    // The colour goes on across a wrapped line.
    style = wrapped(13);
    // wrapped returns a new style, so markup has to be switched on again.
    style.colorMarkup = true;
    quads.clear();
    viewer::layoutTextUtf8(font, "[#0000FF]BB B[]B", style, &quads);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_TRUE(quads[2].colored); // the third B, on the second line
    // The closing tag takes effect in the middle of the second line, between two letters that
    // stand side by side.
    EXPECT_FALSE(quads[3].colored);
}

TEST_F(ScriptLayout, OutOfRangeStyleValuesAreTreatedAsTheHeaderSays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each value goes into several fields at once, and the result has to equal that of a default
    // style.
    for (float bad : {nan, inf, -inf, -5.0f})
    {
        SCOPED_TRACE(bad);
        TextStyle style;
        style.wrapWidth = bad;
        style.lineHeight = bad;
        style.tabWidth = bad;
        style.boxHeight = bad;
        // A finite negative spacing is a legal setting that would pull the letters together and
        // change the width, so -5 is left out for this field.
        style.letterSpacing = std::isfinite(bad) ? 0 : bad;
        style.align = TextAlign::Center;
        style.verticalAlign = VerticalAlign::Middle;
        std::vector<GlyphQuad> quads;
        const TextBounds bounds = viewer::layoutTextUtf8(font, "BB B\tB", style, &quads);
        EXPECT_EQ(bounds.lineCount, 1);
        // "BB B" ends at 22, the tab goes on to the stop at 32, and the last B ends at 38. Any
        // fallback other than tab stops of 16 would give another width.
        EXPECT_EQ(bounds.width, 38);
        EXPECT_EQ(bounds.height, 10);
        // Centring in a box without a usable size must not carry NaN or infinity into the
        // positions.
        for (const GlyphQuad& q : quads)
            EXPECT_TRUE(std::isfinite(q.x0) && std::isfinite(q.y0));
    }
    // A huge but finite width is valid and simply never wraps, and a negative maxLines sets no
    // limit, so both lines remain.
    TextStyle huge = wrapped(1e30f);
    huge.maxLines = -3;
    EXPECT_EQ(viewer::layoutTextUtf8(font, "BB\nB", huge).lineCount, 2);
}

TEST_F(ScriptLayout, CharacterBoxesCoverEveryCharacterInOrder)
{
    std::vector<CharacterBox> boxes;
    const char* text = "B \xD7\x90\xD7\x91\nB";
    const TextBounds bounds = viewer::layoutCharactersUtf8(font, text, TextStyle(), &boxes);
    EXPECT_EQ(bounds.lineCount, 2);
    // Unlike the quads, the boxes include the space and the newline, because a caret can stand
    // beside them. The size is asserted first because the loop indexes three arrays of six.
    ASSERT_EQ(boxes.size(), 6u);
    const std::size_t offsets[] = {0, 1, 2, 4, 6, 7};
    // Boxes come in text order while x follows the display: alef, at byte 2, stands at 14, to the
    // right of bet at 10. The newline has no advance and sits at 18, where its line ends.
    const float xs[] = {0, 6, 14, 10, 18, 0};
    const float advances[] = {6, 4, 4, 4, 0, 6};
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].byteOffset, offsets[i]);
        EXPECT_EQ(boxes[i].x, xs[i]);
        EXPECT_EQ(boxes[i].advance, advances[i]);
        EXPECT_EQ(boxes[i].line, i < 5 ? 0 : 1);
        EXPECT_EQ(boxes[i].rightToLeft, i == 2 || i == 3);
    }
}

TEST_F(ScriptLayout, CaretsAndSelectionsFollowTheBoxes)
{
    std::vector<CharacterBox> boxes;
    // B 0-6, space 6-10, bet 10-14, alef 14-18, space 18-22, B 22-28.
    const char* text = "B \xD7\x90\xD7\x91 B\nB";
    const TextBounds bounds = viewer::layoutCharactersUtf8(font, text, TextStyle(), &boxes);
    // The point is past the middle of the B, which spans 0 to 6, so the caret goes behind it.
    EXPECT_EQ(viewer::caretFromPoint(boxes, bounds, 5, 5), 1u);
    EXPECT_EQ(viewer::caretFromPoint(boxes, bounds, 17, 5), 2u);  // alef's right end: before it
    EXPECT_EQ(viewer::caretFromPoint(boxes, bounds, 15, 5), 4u);  // its left end: after it
    EXPECT_EQ(viewer::caretFromPoint(boxes, bounds, 100, 5), 8u); // before the line end
    EXPECT_EQ(viewer::caretFromPoint(boxes, bounds, 1, -5), 9u);  // the second line
    // A point below all the lines counts as being on the last one, and one beyond the end of a
    // line gives the end of that line, here the length of the text.
    EXPECT_EQ(viewer::caretFromPoint(boxes, bounds, 100, -500), 10u);

    const viewer::CaretPosition before = viewer::caretPosition(boxes, bounds, 2);
    EXPECT_EQ(before.x, 18); // a right-to-left character starts at its right end
    EXPECT_EQ(before.baseline, 0);
    EXPECT_EQ(before.lineHeight, 10);
    // Offset 10 is behind the last character and has no box of its own; the caret stands where the
    // last B ends.
    const viewer::CaretPosition end = viewer::caretPosition(boxes, bounds, 10);
    EXPECT_EQ(end.x, 6);
    EXPECT_EQ(end.baseline, -10);

    std::vector<viewer::SelectionRectangle> rectangles;
    // Bytes 0 to 3 are adjacent in the text but not on screen: bet, which is not selected, stands
    // between the space and alef, so one line needs two rectangles.
    ASSERT_TRUE(viewer::selectionRectangles(boxes, bounds, 0, 4, &rectangles));
    ASSERT_EQ(rectangles.size(), 2u); // B and the space, then alef apart from them
    EXPECT_EQ(rectangles[0].x0, 0);
    EXPECT_EQ(rectangles[0].x1, 10);
    EXPECT_EQ(rectangles[1].x0, 14);
    EXPECT_EQ(rectangles[1].x1, 18);
    // A rectangle is as tall as its line, from 8 above the baseline to 2 below, whatever the size
    // of the glyphs inside.
    EXPECT_EQ(rectangles[1].y1, 8);
    EXPECT_EQ(rectangles[1].y0, -2);
    // An end beyond the text is cut to its length. The vector still holds the two rectangles of
    // the call before, so a size of 2 also shows that the contents are replaced, not added to.
    ASSERT_TRUE(viewer::selectionRectangles(boxes, bounds, 0, 100, &rectangles));
    EXPECT_EQ(rectangles.size(), 2u); // one a line
}

} // namespace
