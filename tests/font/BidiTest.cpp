// The display order of layoutCharactersUtf8 by the Unicode bidirectional algorithm: a table of
// the rules, and every line of the Unicode consortium's BidiCharacterTest.txt (Debian's
// unicode-data).
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/font/TextLayout.h>

#include "ConformanceFile.h"

namespace
{

using viewer::CharacterBox;
using viewer::TextDirection;
using viewer::TextStyle;

// Every character draws glyph 0, ten pixels wide, so that each one shown takes room.
class Bidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font.parseDescriptor("common lineHeight=10 base=8 scaleW=64 scaleH=64\n"
                             "char id=0 x=0 y=0 width=8 height=8 xadvance=10 page=0\n");
    }

    // The characters' indices (in the text's order) as shown left to right; those that take no
    // room are left out.
    std::string shownOrder(const std::string& text, TextDirection direction)
    {
        TextStyle style;
        style.direction = direction;
        std::vector<CharacterBox> boxes;
        viewer::layoutCharactersUtf8(font, text.c_str(), style, &boxes);
        std::vector<std::pair<float, std::size_t>> shown;
        for (std::size_t i = 0; i < boxes.size(); ++i)
        {
            if (boxes[i].advance > 0)
                shown.push_back({boxes[i].x, i});
        }
        std::sort(shown.begin(), shown.end());
        std::string out;
        for (const auto& s : shown)
            out += (out.empty() ? "" : " ") + std::to_string(s.second);
        return out;
    }

    BitmapFontData font;
};

struct OrderCase
{
    const char* name;
    const char* text;
    TextDirection direction;
    const char* order;
};

// Hebrew alef, bet, gimel: U+05D0..U+05D2 (R); Arabic digits U+0661, U+0662 (AN).
const OrderCase orderCases[] = {
    {"left to right stays", "ab", TextDirection::Auto, "0 1"},
    {"a right-to-left run is reversed", "a \xD7\x90\xD7\x91 b", TextDirection::Auto, "0 1 3 2 4 5"},
    {"Auto takes the first strong character (P2)", "\xD7\x90 a", TextDirection::Auto, "2 1 0"},
    {"a right-to-left paragraph puts left-to-right runs in reverse order", "a b",
     TextDirection::RightToLeft, "0 1 2"},
    {"in a right-to-left paragraph, runs go right to left", "a \xD7\x90",
     TextDirection::RightToLeft, "2 1 0"},
    {"European digits after Hebrew keep their order (W2, I1)",
     "\xD7\x90"
     "12",
     TextDirection::Auto, "1 2 0"},
    {"Arabic digits inside Hebrew keep their order", "\xD7\x90 \xD9\xA1\xD9\xA2",
     TextDirection::Auto, "2 3 1 0"},
    {"an embedding is removed and takes no room (X9)",
     "a\xE2\x80\xAB"
     "b\xE2\x80\xAC",
     TextDirection::LeftToRight, "0 2"},
    {"trailing spaces go to the paragraph's end (L1)", "\xD7\x90\xD7\x91  ",
     TextDirection::LeftToRight, "1 0 2 3"},
};

TEST_F(Bidi, FollowsTheUnicodeRulesOfEachCase)
{
    for (const OrderCase& c : orderCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownOrder(c.text, c.direction), c.order);
    }
}

// The lines of Unicode 15.0's file where ICU 72's levels differ from the rules (ICU's ubidi, not
// our reordering: its levels alone give these orders): 59-62 and 65-80, a directional override
// (LRO, RLO) over isolate controls or a bracket pair; 83-88, a combining mark after a bracket
// pair that N0 resolved; 102, 108, 113, a combining mark after a boundary neutral (ZWJ, ZWSP);
// 120, bracket pairs nested deeper than the 63 that BD16 allows.
const int icuDeviations[] = {59, 60, 61, 62, 65, 66, 67, 68, 69, 70, 71, 72,  73,  74,  75,
                             76, 77, 78, 79, 80, 83, 84, 85, 86, 87, 88, 102, 108, 113, 120};

// Each line: code points; paragraph direction (0 left to right, 1 right to left, 2 auto);
// resolved paragraph level; resolved levels; the visual order of the characters not removed.
// Every line but ICU's deviations above must be shown in its order.
TEST_F(Bidi, ShowsEveryLineOfTheUnicodeConformanceFileInItsOrder)
{
    int tested = 0;
    int failed = 0;
    std::vector<int> deviating;
    const bool read = forEachConformanceLine(
        BIDI_CHARACTER_TEST_FILE,
        [&](const ConformanceLine& line)
        {
            const std::vector<std::string>& fields = line.fields;
            if (fields.size() < 5)
                return;
            const std::string text = utf8OfCodepoints(fields[0]);
            const TextDirection direction = fields[1] == "0"   ? TextDirection::LeftToRight
                                            : fields[1] == "1" ? TextDirection::RightToLeft
                                                               : TextDirection::Auto;
            std::istringstream orderWords(fields[4]);
            std::string expected;
            for (std::string index; orderWords >> index;)
                expected += (expected.empty() ? "" : " ") + index;
            ++tested;
            const std::string found = shownOrder(text, direction);
            if (found == expected)
                return;
            if (std::count(std::begin(icuDeviations), std::end(icuDeviations), line.number) > 0)
            {
                deviating.push_back(line.number);
                return;
            }
            ++failed;
            if (failed <= 20)
                ADD_FAILURE() << "line " << line.number << ": " << line.text << "\n  expected "
                              << expected << "\n  found    " << found;
        });
    ASSERT_TRUE(read) << BIDI_CHARACTER_TEST_FILE;
    EXPECT_GT(tested, 90000);
    EXPECT_EQ(failed, 0) << "of " << tested;
    // Should ICU come to follow the rules there, the list above is to shrink.
    EXPECT_EQ(deviating.size(), std::size(icuDeviations));
}

} // namespace
