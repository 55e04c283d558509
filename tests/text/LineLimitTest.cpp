// The bound on the lines a layout counts: a text with more lines than the limit is cut after
// them, as maxLines cuts it, in every way the walk finds its lines. The public functions apply
// it at INT_MAX, which a test cannot reach with a text of its size; the bound is the same code.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayoutSettings.h"

namespace
{

using viewer::BitmapCharacter;
using viewer::CharacterBox;
using viewer::TextAlign;
using viewer::TextBounds;
using viewer::TextStyle;

class Collected final : public viewer::LineSink
{
public:
    void beginLine(float, float) override {}
    void addGlyph(const viewer::LaidGlyph& glyph) override
    {
        drawn += static_cast<char>(glyph.codepoint);
    }
    void outOfMemory() override {}
    bool wantsCharacters() const override { return true; }
    void addCharacter(const CharacterBox& box) override { boxes.push_back(box); }

    std::string drawn;
    std::vector<CharacterBox> boxes;
};

struct LimitCase
{
    const char* name;
    const char* text;
    TextAlign align;
    float wrapWidth;
    int limit;
    int lines;
    bool truncated;
    const char* drawn;
};

// Glyphs 10 pixels wide: "ab cd" wrapped at 25 is two lines.
const LimitCase limitCases[] = {
    {"left and unwrapped, placed as read", "a\nb\nc\nd", TextAlign::Left, 0, 2, 2, true, "ab"},
    {"centred, each line found first", "a\nb\nc\nd", TextAlign::Center, 0, 3, 3, true, "abc"},
    {"wrapped", "ab cd ab cd", TextAlign::Left, 25, 3, 3, true, "abcdab"},
    {"as many lines as the limit: nothing cut", "a\nb\nc", TextAlign::Left, 0, 3, 3, false, "abc"},
    {"a limit below 1 keeps one line", "a\nb", TextAlign::Left, 0, 0, 1, true, "a"},
};

TEST(LineLimit, CutsTheTextAfterTheLimitInEveryWayLinesAreFound)
{
    std::map<int, BitmapCharacter> glyphs;
    for (char c : std::string("abcd "))
    {
        BitmapCharacter g;
        g.width = c == ' ' ? 0 : 8;
        g.height = 8;
        g.xadvance = 10;
        glyphs[c] = g;
    }
    const std::map<std::pair<int, int>, short> kernings;
    viewer::LayoutFont font;
    font.characters = &glyphs;
    font.kernings = &kernings;
    font.lineHeight = 12;
    font.base = 10;
    font.pageCount = 1;
    for (const LimitCase& c : limitCases)
    {
        SCOPED_TRACE(c.name);
        TextStyle style;
        style.align = c.align;
        style.wrapWidth = c.wrapWidth;
        Collected sink;
        const TextBounds placed =
            viewer::layout::walkTextLinesUpTo(font, c.text, style, &sink, c.limit);
        const TextBounds measured =
            viewer::layout::walkTextLinesUpTo(font, c.text, style, nullptr, c.limit);
        EXPECT_EQ(placed.lineCount, c.lines);
        EXPECT_EQ(measured.lineCount, c.lines);
        EXPECT_EQ(placed.truncated, c.truncated);
        EXPECT_EQ(measured.truncated, c.truncated);
        EXPECT_EQ(sink.drawn, c.drawn);
        // Every character still has its box, those cut on the last line kept.
        ASSERT_EQ(sink.boxes.size(), std::string(c.text).size());
        for (const CharacterBox& box : sink.boxes)
            EXPECT_LT(box.line, c.lines) << "byte " << box.byteOffset;
    }
}

} // namespace
