// findLineBreaks: the Unicode line-breaking rules, case by case, and every line of the Unicode
// consortium's LineBreakTest.txt (Debian's unicode-data).
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/text/TextLayout.h>

#include "ConformanceFile.h"

namespace
{

using viewer::LineBreak;

// The breaks as "offset" words, "!" after a mandatory one.
std::string describe(const std::vector<LineBreak>& breaks)
{
    std::string out;
    for (const LineBreak& b : breaks)
    {
        // The space goes before each word but the first, so an empty list gives an empty string
        // and no space trails.
        if (!out.empty())
            out += ' ';
        out += std::to_string(b.byteOffset);
        if (b.mandatory)
            out += '!';
    }
    return out;
}

// Offsets count UTF-8 bytes, not characters: three ideographs of three bytes each give "3 6 9!".
struct BreakCase
{
    const char* name;
    // Some texts are split into adjacent literals because a hex escape takes every hex digit that
    // follows: "\x94b" would be read as the one escape 94b.
    const char* text;
    // In the form describe gives. An offset is where the next line would start, so the two spaces
    // of "ab  cd" belong to the first line and its break is at 4.
    const char* breaks;
};

// Written from UAX #14's rules (the rule numbers name the one that decides).
const BreakCase breakCases[] = {
    {"an empty text has none", "", ""},
    {"the end of the text is a mandatory break (LB3)", "ab", "2!"},
    {"after spaces, not before them (LB7, LB18)", "ab  cd", "4 6!"},
    {"after a hyphen (LB21)", "ab-cd", "3 5!"},
    {"on both sides of an em dash (B2)",
     "a\xE2\x80\x94"
     "b",
     "1 4 5!"},
    {"between ideographs (ID)", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "3 6 9!"},
    {"between kana", "\xE3\x81\xB2\xE3\x82\x89", "3 6!"},
    {"not before a small kana (CJ is NS, LB21)", "\xE3\x82\xAD\xE3\x83\xA3", "6!"},
    {"after a zero-width space (LB8)",
     "a\xE2\x80\x8B"
     "b",
     "4 5!"},
    {"never at a no-break space (LB12)",
     "a\xC2\xA0"
     "b",
     "4!"},
    {"never at a word joiner (LB11)",
     "a\xE2\x81\xA0"
     "b",
     "5!"},
    {"after a soft hyphen (BA)",
     "ab\xC2\xAD"
     "cd",
     "4 6!"},
    {"line feed (LB5)", "a\nb", "2! 3!"},
    {"CR LF is one break (LB5)", "a\r\nb", "3! 4!"},
    {"CR alone (LB5)", "a\rb", "2! 3!"},
    {"next line U+0085 (LB5)",
     "a\xC2\x85"
     "b",
     "3! 4!"},
    {"line and paragraph separators (LB4)",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9"
     "c",
     "4! 8! 9!"},
    {"a combining mark stays with its base (LB9)", "a\xCC\x81 b", "4 5!"},
    {"inside a number, none (LB25)", "1,5 2", "4 5!"},
    {"a comma before digits outside a number breaks (LB31)", ",0", "1 2!"},
    {"a hyphen before a letter breaks (LB31)", "-a", "1 2!"},
    {"so does U+2010 (BA, LB31)",
     "\xE2\x80\x90"
     "a",
     "3 4!"},
    {"a hyphen before a digit does not (LB25)", "-1", "2!"},
    {"before an opening bracket after a space only (LB30)", "a(b) (c)", "5 8!"},
    {"an ill-formed byte is one character (AL)", "a\xC3 b", "3 4!"},
};

TEST(LineBreaks, FollowTheUnicodeRulesOfEachCase)
{
    for (const BreakCase& c : breakCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<LineBreak> breaks = {{99, true}}; // replaced, not appended to
        EXPECT_TRUE(viewer::findLineBreaks(c.text, &breaks));
        EXPECT_EQ(describe(breaks), c.breaks);
    }
}

TEST(LineBreaks, ANullTextHasNone)
{
    // The entry put in beforehand shows that a null text clears the list. A null text still counts
    // as success, whereas a null list to write to is a failure.
    std::vector<LineBreak> breaks = {{1, false}};
    EXPECT_TRUE(viewer::findLineBreaks(nullptr, &breaks));
    EXPECT_TRUE(breaks.empty());
    EXPECT_FALSE(viewer::findLineBreaks("a", nullptr));
}

// Each line: code points separated by "×" (no break) or "÷" (a break), a comment after '#'.
// Every "÷" but the one before the first character is a break.
TEST(LineBreaks, PassEveryLineOfTheUnicodeConformanceFile)
{
    int tested = 0;
    int failed = 0;
    const bool read = forEachConformanceLine(
        LINE_BREAK_TEST_FILE,
        [&](const ConformanceLine& line)
        {
            // The marks and the hexadecimal code points are separated by white space, so reading
            // word by word takes a line apart.
            std::istringstream words(line.text);
            std::string word;
            std::string text;
            std::string expected;
            while (words >> word)
            {
                if (word == "\xC3\xB7") // ÷
                {
                    // The bytes gathered so far are the offset of the break. With 4E00 ÷ 4E01 ÷,
                    // the text is 3 bytes long at the first mark and 6 at the second, giving "3
                    // 6"; a mark met while the text is empty adds nothing.
                    if (!text.empty())
                        expected += (expected.empty() ? "" : " ") + std::to_string(text.size());
                }
                else if (word != "\xC3\x97") // ×
                    appendUtf8(text, std::stoul(word, nullptr, 16));
            }
            // A line without a code point is no test and is not counted.
            if (text.empty())
                return;
            ++tested;
            std::vector<LineBreak> breaks;
            viewer::findLineBreaks(text.c_str(), &breaks);
            std::string found;
            // Only offsets are compared, since the file's one break mark does not tell a mandatory
            // break from an optional one. The format has to be that of the expected string, as the
            // two are compared as text.
            for (const LineBreak& b : breaks)
                found += (found.empty() ? "" : " ") + std::to_string(b.byteOffset);
            if (found != expected)
            {
                // Every failure is counted but only the first 20 are printed, so a broken rule
                // does not bury the report under thousands of lines.
                ++failed;
                if (failed <= 20)
                    ADD_FAILURE() << line.text << "\n  expected " << expected << "\n  found    "
                                  << found;
            }
        });
    ASSERT_TRUE(read) << LINE_BREAK_TEST_FILE;
    // Without a lower bound, a file that was read but gave few or no test lines would pass with no
    // failures.
    EXPECT_GT(tested, 7000);
    EXPECT_EQ(failed, 0) << "of " << tested;
}

} // namespace
