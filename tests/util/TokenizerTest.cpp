/*
 * Pins down how Tokenizer cuts a text at a set of delimiter characters when it is read by next(),
 * split(), rest() and skipDelimiter(). These calls share one cursor, so much of the checking is
 * about what one call leaves for the next: a used-up tokenizer answers with empty results until a
 * setter rewinds it. One table of cases is run twice, through next() and through split(), which
 * must agree. The later tests cover the remainder of a text, rewinding, and copies that own their
 * text and cursor.
 */
#include <viewer/util/Tokenizer.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

using Tokens = std::vector<std::string>;

// Drains the tokenizer with next() until it answers the empty string.
Tokens drain(Tokenizer& t)
{
    Tokens out;
    // An empty string can mark the end because a run of delimiters gives no empty token: "a,,b"
    // yields "a", then "b", then the end.
    for (std::string s = t.next(); !s.empty(); s = t.next())
        out.push_back(s);
    return out;
}

struct SplitCase
{
    const char* name;
    // A std::string with an explicit length can hold a NUL inside the text; converting the bare
    // literal would stop at the first one.
    std::string text;
    std::string delimiters;
    Tokens expected;
};

// The high-byte case is split into separate literals because a hex escape swallows the hex digits
// after it: written together, \xff and b would be one escape.
const SplitCase splitCases[] = {
    {"LeadingWhitespaceAndNewline", " \t a  b\n", DEFAULT_DELIMITER, {"a", "b"}},
    {"AdjacentDelimitersGiveNoEmptyToken", "a,,b", ",", {"a", "b"}},
    {"DelimitersAtBothEnds", ",a,b,", ",", {"a", "b"}},
    {"OnlyDelimiters", " \t\v\n\r\f", DEFAULT_DELIMITER, {}},
    {"EmptyText", "", DEFAULT_DELIMITER, {}},
    {"EmptyDelimiterSetGivesWholeText", "a b", "", {"a b"}},
    {"EveryDefaultDelimiterSeparates",
     "a b\tc\vd\ne\rf\fg",
     DEFAULT_DELIMITER,
     {"a", "b", "c", "d", "e", "f", "g"}},
    {"EveryCharacterOfTheSetCounts", "a=b;c", "=;", {"a", "b", "c"}},
    {"ComparisonIsExactBytes", "aAbBa", "a", {"AbB"}},
    {"NulIsADelimiterWhenInTheSet",
     std::string("a\0b\0\0c", 6),
     std::string(1, '\0'),
     {"a", "b", "c"}},
    {"NulIsAnOrdinaryCharacterOtherwise",
     std::string("a\0b c", 5),
     " ",
     {std::string("a\0b", 3), "c"}},
    {"HighBytesAsDelimiters",
     "a\xff"
     "b\x80"
     "c",
     "\x80\xff",
     {"a", "b", "c"}},
};

// GoogleTest finds this overload by argument type and shows the case's name on failure instead of
// the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class TokenizerSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(TokenizerSplit, NextYieldsTheTokensThenEmptyForever)
{
    const SplitCase& c = GetParam();
    Tokenizer t(c.text, c.delimiters);
    EXPECT_EQ(drain(t), c.expected);
    EXPECT_EQ(t.next(), "");
    EXPECT_EQ(t.rest(), "");
    EXPECT_TRUE(t.split().empty());
}

TEST_P(TokenizerSplit, SplitYieldsTheSameTokensAsNext)
{
    const SplitCase& c = GetParam();
    Tokenizer t(c.text, c.delimiters);
    EXPECT_EQ(t.split(), c.expected);
    EXPECT_TRUE(t.split().empty());
    EXPECT_EQ(t.next(), "");
}

// The names become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TokenizerSplit, testing::ValuesIn(splitCases),
                         [](const testing::TestParamInfo<SplitCase>& info)
                         { return std::string(info.param.name); });

TEST(Tokenizer, DefaultDelimiterIsTheSixWhitespaceCharactersInOrder)
{
    EXPECT_EQ(std::string(DEFAULT_DELIMITER), std::string(" \t\v\n\r\f"));
    // This size also proves that the constant is an array; for a pointer sizeof would give the
    // pointer's size.
    EXPECT_EQ(sizeof(DEFAULT_DELIMITER), 7u); // six characters and the terminator
}

TEST(Tokenizer, DefaultConstructedIsEmptyWithDefaultDelimiters)
{
    Tokenizer t;
    EXPECT_EQ(t.next(), "");
    EXPECT_EQ(t.rest(), "");
    EXPECT_TRUE(t.split().empty());
    for (char c : std::string(DEFAULT_DELIMITER))
        EXPECT_TRUE(t.isDelimiter(c)) << int(c);
    EXPECT_FALSE(t.isDelimiter('\0'));
    EXPECT_FALSE(t.isDelimiter('a'));

    t.setString("x y");
    EXPECT_EQ(t.split(), (Tokens{"x", "y"}));
}

struct RestCase
{
    std::string text;
    std::string delimiters;
    std::string first;
    std::string rest;
};

TEST(Tokenizer, RestSkipsTheDelimiterRunAndKeepsEverythingAfter)
{
    const RestCase cases[] = {
        {"key=value", "=", "key", "value"}, {"key==value", "=", "key", "value"},
        {"key=a=b", "=", "key", "a=b"},     {"a b  ", DEFAULT_DELIMITER, "a", "b  "},
        {"a", DEFAULT_DELIMITER, "a", ""},  {"a   ", DEFAULT_DELIMITER, "a", ""},
    };
    for (const RestCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        Tokenizer t(c.text, c.delimiters);
        EXPECT_EQ(t.next(), c.first);
        // Only the delimiters right after the token are dropped: "key==value" leaves "value",
        // while "a b  " keeps its trailing blanks.
        EXPECT_EQ(t.rest(), c.rest);
        // rest() exhausts the tokenizer.
        EXPECT_EQ(t.next(), "");
        EXPECT_EQ(t.rest(), "");
    }
}

TEST(Tokenizer, RestFromTheStartSkipsLeadingDelimitersOnly)
{
    Tokenizer t("  a b ", " ");
    EXPECT_EQ(t.rest(), "a b ");
}

TEST(Tokenizer, SplitDoesNotRewind)
{
    Tokenizer t("a b c", " ");
    EXPECT_EQ(t.next(), "a");
    EXPECT_EQ(t.split(), (Tokens{"b", "c"}));
}

TEST(Tokenizer, SkipDelimiterMovesOverOneRunOnly)
{
    Tokenizer t(",,a,,b", ",");
    t.skipDelimiter();
    EXPECT_EQ(t.rest(), "a,,b");

    Tokenizer u("a,,b", ",");
    u.skipDelimiter(); // not on a delimiter: nothing moves
    EXPECT_EQ(u.next(), "a");
}

// Each setter, called part-way through, starts again from the first character.
TEST(Tokenizer, EverySetterRewindsToTheStart)
{
    {
        Tokenizer t("a,b c", " ");
        EXPECT_EQ(t.next(), "a,b");
        // The cursor had already passed the comma inside "a,b", so getting "a" next shows that it
        // went back to the start.
        t.setDelimiter(",");
        EXPECT_EQ(t.next(), "a");
        EXPECT_EQ(t.next(), "b c");
    }
    {
        Tokenizer t("a b", " ");
        EXPECT_EQ(t.next(), "a");
        t.setString("c d");
        EXPECT_EQ(t.next(), "c");
        t.next();
        t.setString("c d"); // same text: rewinding is what makes "c" come back
        EXPECT_EQ(t.next(), "c");
    }
    {
        Tokenizer t("a b", " ");
        // rest() uses up the text first, so set() has to rewind from the very end.
        EXPECT_EQ(t.rest(), "a b");
        t.set("x;y", ";");
        EXPECT_EQ(t.split(), (Tokens{"x", "y"}));
        t.set("x;y", ";");
        EXPECT_EQ(t.next(), "x");
    }
}

TEST(Tokenizer, SetStringKeepsDelimitersAndSetDelimiterKeepsText)
{
    Tokenizer t("a;b", ";");
    t.setString("c;d e");
    EXPECT_EQ(t.split(), (Tokens{"c", "d e"}));
    // The text is kept but cut anew: ';' is now an ordinary character and the blank separates.
    t.setDelimiter(" ");
    EXPECT_EQ(t.split(), (Tokens{"c;d", "e"}));
}

TEST(Tokenizer, ShorterTextAfterSetDoesNotReadPastTheEnd)
{
    Tokenizer t("a long first line", " ");
    t.next();
    t.next();
    // After "a" and "long" the cursor is at least six characters in, beyond the end of the new
    // one-character text. A cursor that was kept would point outside it.
    t.setString("b");
    EXPECT_EQ(t.next(), "b");
    EXPECT_EQ(t.next(), "");
}

TEST(Tokenizer, CopyHasItsOwnTextAndCursor)
{
    Tokenizer original("one two three", " ");
    EXPECT_EQ(original.next(), "one");

    Tokenizer copy(original);
    original.set("x", " "); // reallocates the original's text under any borrowed pointer
    EXPECT_EQ(copy.next(), "two");
    EXPECT_EQ(copy.next(), "three");
    EXPECT_EQ(original.next(), "x");

    Tokenizer assigned;
    {
        Tokenizer temp("p q", " ");
        EXPECT_EQ(temp.next(), "p");
        // Assignment takes the cursor along with the text: "p" was already read, so "q" comes
        // next.
        assigned = temp;
    } // temp's text is gone
    EXPECT_EQ(assigned.next(), "q");
    EXPECT_EQ(assigned.next(), "");
}

TEST(Tokenizer, TokenizerKeepsItsOwnCopyOfTheText)
{
    std::string source = "a b";
    Tokenizer t(source, " ");
    // The longer text replaces what the source held, so a tokenizer that merely pointed into the
    // source could not give "a" and "b".
    source = "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
    EXPECT_EQ(t.split(), (Tokens{"a", "b"}));
}

} // namespace
