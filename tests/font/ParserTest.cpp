// The descriptor pass, the field conversion and the measuring of text: everything of
// BitmapFontData that needs no OpenGL context.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

// The header numbers one parse should leave behind. Cases fill it by position, so {20, 15, 256,
// 80, 0} reads as lineHeight 20, base 15, an atlas of 256 by 80 and no announced count; reordering
// the members would silently shift the values of the case table.
struct Header
{
    short lineHeight, base, scaleW, scaleH, characterCount;
};

// A glyph record reduced to what a char line states. It is filled by position both in the cases
// and in glyphTable, with xadvance before page. Texture coordinates are left out because they are
// derived from the atlas size and have tests of their own.
struct Glyph
{
    int id; // the tables are keyed by int; loadFont's ids stay within 16 bits
    short x, y, width, height, xoffset, yoffset, xadvance, page;
};

// One kerning entry flattened: the pair of ids that keys the font's table, then the amount stored
// under it.
struct Kerning
{
    int first, second;
    short amount;
};

// One row of the parse table: a descriptor text and the complete state it must leave in a new
// font. The name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
struct ParseCase
{
    const char* name;
    const char* descriptor;
    Header header;
    std::vector<Glyph> glyphs;     // the whole glyph table, ascending ids
    std::vector<Kerning> kernings; // the whole kerning table
};

// Copies the font's glyph map into a list that can be compared as a whole, so a glyph created by
// mistake fails a test just as a missing one does. Comparison is by position, which is why
// expected lists stand in ascending ids.
std::vector<Glyph> glyphTable(const BitmapFontData& font)
{
    std::vector<Glyph> out;
    for (const auto& [id, c] : font.characters)
        out.push_back({id, c.x, c.y, c.width, c.height, c.xoffset, c.yoffset, c.xadvance, c.page});
    return out;
}

// Does for the kerning map what glyphTable does for the glyphs: an unwanted pair shows up as well
// as a lost one.
std::vector<Kerning> kerningTable(const BitmapFontData& font)
{
    std::vector<Kerning> out;
    for (const auto& [pair, amount] : font.kernings)
        out.push_back({pair.first, pair.second, amount});
    return out;
}

// Gathers the members for the equality below. A member added to Glyph but not here would be left
// out of the comparison, and its mismatches would pass unnoticed.
auto asTuple(const Glyph& g)
{
    return std::make_tuple(g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance,
                           g.page);
}

// Comparing two vectors of Glyph needs this operator, and it is found because it lives in the same
// namespace as the type.
bool operator==(const Glyph& a, const Glyph& b)
{
    return asTuple(a) == asTuple(b);
}

bool operator==(const Kerning& a, const Kerning& b)
{
    return a.first == b.first && a.second == b.second && a.amount == b.amount;
}

// GoogleTest prints a failed comparison through this operator; without it a mismatch would show
// raw bytes instead of fields.
std::ostream& operator<<(std::ostream& out, const Glyph& g)
{
    return out << "{id " << g.id << " x " << g.x << " y " << g.y << " w " << g.width << " h "
               << g.height << " xo " << g.xoffset << " yo " << g.yoffset << " adv " << g.xadvance
               << " page " << g.page << "}";
}

std::ostream& operator<<(std::ostream& out, const Kerning& k)
{
    return out << "{" << k.first << ", " << k.second << " -> " << k.amount << "}";
}

// Fields are applied in the order they are read. In "char x=3 id=65 y=4" the x goes to glyph 0,
// the id then switches to 65, and y lands there. The last value also carries over within a line,
// so "id=65 width" gives width 65. Ids 40000 and 99999 both clamp to 32767, so the second line
// replaces the first glyph and only width 3 is left.
const ParseCase parseCases[] = {
    {"EmptyTextLeavesEverything", "", {0, 0, 0, 0, 0}, {}, {}},
    {"CommonLineSetsTheMetrics",
     "\ncommon lineHeight=20 base=15 scaleW=256 scaleH=80 pages=1\n",
     {20, 15, 256, 80, 0},
     {},
     {}},
    {"CountLineSetsTheAnnouncedCount", "chars count=191\n", {0, 0, 0, 0, 191}, {}, {}},
    {"MoreCharLinesThanTheCountAllLoad",
     "chars count=1\nchar id=1 x=1\nchar id=2 x=2\n",
     {0, 0, 0, 0, 1},
     {{1, 1, 0, 0, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0, 0, 0, 0}},
     {}},
    {"AllEightFieldsOfACharLine",
     "char id=65 x=95 y=40 width=10 height=10 xoffset=-1 yoffset=5 xadvance=10 page=0 chnl=15",
     {0, 0, 0, 0, 0},
     {{65, 95, 40, 10, 10, -1, 5, 10, 0}},
     {}},
    {"FieldsBeforeTheIdGoToGlyphZero",
     "char x=3 id=65 y=4\n",
     {0, 0, 0, 0, 0},
     {{0, 3, 0, 0, 0, 0, 0, 0, 0}, {65, 0, 4, 0, 0, 0, 0, 0, 0}},
     {}},
    {"AWordWithoutValueReusesThePreviousValue",
     "char id=65 width\n",
     {0, 0, 0, 0, 0},
     {{65, 0, 0, 65, 0, 0, 0, 0, 0}},
     {}},
    {"AWordWithoutValueFirstOnItsLineTakesZero",
     "char x id=7\n",
     {0, 0, 0, 0, 0},
     {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 0, 0, 0, 0}},
     {}},
    {"ALaterLineWithTheSameIdReplacesTheGlyph",
     "char id=65 x=1\nchar id=65 y=2\n",
     {0, 0, 0, 0, 0},
     {{65, 0, 2, 0, 0, 0, 0, 0, 0}},
     {}},
    {"OutOfRangeIdsAndValuesClamp",
     "char id=40000 x=40000 y=-40000\nchar id=99999 width=3\n",
     {0, 0, 0, 0, 0},
     {{32767, 0, 0, 3, 0, 0, 0, 0, 0}},
     {}},
    {"ValueTextsConvertLikeStreamExtraction",
     "char id=12px x=1.5 y=0x1F width=abc height=-1 xoffset=+7 yoffset=--3",
     {0, 0, 0, 0, 0},
     {{12, 1, 0, 0, -1, 7, 0, 0, 0}},
     {}},
    {"KerningStoresAmountUnderThePair",
     "kerning first=65 second=86 amount=-2\n",
     {0, 0, 0, 0, 0},
     {},
     {{65, 86, -2}}},
    {"KerningAmountAloneGoesToPairZeroZero",
     "kerning amount=-1\n",
     {0, 0, 0, 0, 0},
     {},
     {{0, 0, -1}}},
    {"KerningAmountBeforeThePairUsesThePairSoFar",
     "kerning first=1 amount=3 second=2\n",
     {0, 0, 0, 0, 0},
     {},
     {{1, 0, 3}}},
    {"KerningWithoutAmountStoresNothing", "kerning first=1 second=2\n", {0, 0, 0, 0, 0}, {}, {}},
    {"KerningGivenTwiceKeepsTheLaterAmount",
     "kerning first=1 second=2 amount=5\nkerning first=1 second=2 amount=-4\n",
     {0, 0, 0, 0, 0},
     {},
     {{1, 2, -4}}},
    {"CrLfLineEndsParseLikeLf",
     "\r\ncommon lineHeight=20 base=15\r\nchar id=65 x=1\r\nkerning first=1 second=2 amount=3\r\n",
     {20, 15, 0, 0, 0},
     {{65, 1, 0, 0, 0, 0, 0, 0, 0}},
     {{1, 2, 3}}},
    {"BlanksBeforeTagsAndBetweenWordsAreSkipped",
     "   char\tid=66  x=2\v\f\n\n\n \t \nchars   count=3",
     {0, 0, 0, 0, 3},
     {{66, 2, 0, 0, 0, 0, 0, 0, 0}},
     {}},
    {"TagsAndKeysAreCaseSensitive",
     "Char id=1 x=1\nCHARS count=4\ncommon LineHeight=9 BASE=9\nchar id=2 X=5 chnl=15 foo=3\n",
     {0, 0, 0, 0, 0},
     {{2, 0, 0, 0, 0, 0, 0, 0, 0}},
     {}},
    {"InfoPageAndUnknownRecordsAreIgnored",
     "info id=1 x=1 lineHeight=3\npage id=2 x=2\nkernings count=5\nfoo id=3\n",
     {0, 0, 0, 0, 0},
     {},
     {}},
    {"FieldSplitSkipsLeadingAndRepeatedEquals",
     "char =id=5 id==6 x=7=8\n",
     {0, 0, 0, 0, 0},
     {{5, 0, 0, 0, 0, 0, 0, 0, 0}, {6, 7, 0, 0, 0, 0, 0, 0, 0}},
     {}},
};

// Shows a case by its name when GoogleTest prints the parameter, in place of a dump of the
// struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

// Fixture for the table-driven cases only. The plain tests below share its name without clashing,
// since the instantiated suite is called Lines/DescriptorPass and theirs just DescriptorPass.
class DescriptorPass : public ::testing::TestWithParam<ParseCase>
{
};

// Each case parses into a font of its own, so zeros in the expected header mean the text left the
// initial value alone. The checks do not stop at the first mismatch, so one run shows all that
// differs.
TEST_P(DescriptorPass, LeavesTheExpectedState)
{
    const ParseCase& c = GetParam();
    BitmapFontData font;
    font.parseDescriptor(c.descriptor);
    EXPECT_EQ(font.lineHeight, c.header.lineHeight);
    EXPECT_EQ(font.base, c.header.base);
    EXPECT_EQ(font.scaleW, c.header.scaleW);
    EXPECT_EQ(font.scaleH, c.header.scaleH);
    EXPECT_EQ(font.characterCount, c.header.characterCount);
    EXPECT_EQ(glyphTable(font), c.glyphs);
    EXPECT_EQ(kerningTable(font), c.kernings);
}

// Names each test after its case; by default they would be numbered, and inserting a row would
// renumber those after it.
INSTANTIATE_TEST_SUITE_P(Lines, DescriptorPass, ::testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptorPass, CommonLineStoresTheReciprocalsOfTheAtlasSize)
{
    BitmapFontData font;
    font.parseDescriptor("common scaleW=256 scaleH=80");
    // 1/256 is a power of two and has an exact float literal. 1/80 has none, so the next check
    // repeats the division in float to get the same rounding.
    EXPECT_EQ(font.invScaleW, 0.00390625f);
    EXPECT_EQ(font.invScaleH, 1.0f / 80.0f);
}

TEST(DescriptorPass, ZeroAtlasSizeGivesAnInfiniteReciprocal)
{
    BitmapFontData font;
    font.parseDescriptor("common scaleW=0 scaleH=0\nchar id=1 x=2");
    // isinf also accepts negative infinity, so the sign is checked separately.
    EXPECT_TRUE(std::isinf(font.invScaleW) && font.invScaleW > 0);
    EXPECT_TRUE(std::isinf(font.invScaleH) && font.invScaleH > 0);
}

// Null differs from empty text: a pass over real text starts by replacing the tables, while null
// must return before that and keep glyph 1.
TEST(DescriptorPass, NullTextChangesNothing)
{
    BitmapFontData font;
    font.parseDescriptor("common lineHeight=3\nchar id=1");
    font.parseDescriptor(nullptr);
    EXPECT_EQ(font.lineHeight, 3);
    EXPECT_EQ(font.characters.size(), 1u);
}

// The two kinds of state behave differently on a second pass. Tables start afresh, so glyphs 65
// and 66 and their kerning go. Header members change only when named: base becomes 9 and scaleW
// 128, while lineHeight, scaleH and the count of 2 stay, although just one glyph is now loaded.
TEST(DescriptorPass, SecondPassReplacesTablesAndKeepsSilentHeaderMembers)
{
    BitmapFontData font;
    font.parseDescriptor("common lineHeight=20 base=15 scaleW=256 scaleH=80\nchars count=2\n"
                         "char id=65 x=1\nchar id=66\nkerning first=65 second=66 amount=-1\n");
    font.parseDescriptor("common base=9 scaleW=128\nchar id=67 x=3\n");
    EXPECT_EQ(font.lineHeight, 20);
    EXPECT_EQ(font.base, 9);
    EXPECT_EQ(font.scaleW, 128);
    EXPECT_EQ(font.scaleH, 80);
    EXPECT_EQ(font.invScaleW, 1.0f / 128);
    EXPECT_EQ(font.invScaleH, 1.0f / 80);
    EXPECT_EQ(font.characterCount, 2);
    EXPECT_EQ(glyphTable(font), (std::vector<Glyph>{{67, 3, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE(font.kernings.empty());
}

// The char line comes first, when the reciprocals are still a new font's 1 and would give a left
// edge of 95. The right results need the atlas size to be known: 95/256, 40/80 = 0.5, (95+10)/256
// and (40+10)/80 = 0.625.
TEST(DescriptorPass, TextureCoordinatesUseTheCommonRecordWhereverItStands)
{
    BitmapFontData font;
    font.parseDescriptor("char id=65 x=95 y=40 width=10 height=10\ncommon scaleW=256 scaleH=80\n");
    const BitmapCharacter& a = font.characters.at(65);
    EXPECT_EQ(a.uLeft, 95.0f / 256);
    EXPECT_EQ(a.vTop, 0.5f);
    EXPECT_EQ(a.uRight, 105.0f / 256);
    EXPECT_EQ(a.vBottom, 0.625f);
}

// With a 1 by 1 atlas the coordinate is the bare sum. 32767 + 1 held in a short would come out as
// -32768, so the addition has to be done in a wider type.
TEST(DescriptorPass, TextureCoordinateSumsDoNotWrapAtSixteenBits)
{
    BitmapFontData font;
    font.parseDescriptor("common scaleW=1 scaleH=1\nchar id=1 x=32767 y=32767 width=1 height=2");
    const BitmapCharacter& c = font.characters.at(1);
    EXPECT_EQ(c.uRight, 32768.0f);
    EXPECT_EQ(c.vBottom, 32769.0f);
}

// The reference: a string stream over the value text, read into a short.
short streamConversion(const std::string& text, short start)
{
    // The start value matters because extraction has two ways to fail. Text with no characters
    // left after blanks leaves the value untouched, while text such as "abc" stores 0. A number
    // out of range stores the nearest limit, so "40000" gives 32767.
    short value = start;
    std::istringstream in(text);
    in >> value;
    return value;
}

TEST(GetFieldAndValue, ConvertsExactlyLikeStreamExtraction)
{
    // Picked for the borders of the conversion: both limits of a short and one past each, numbers
    // too long for a wider integer, doubled signs, leading blanks, and a digit outside ASCII,
    // which must not count as one.
    const char* texts[] = {"15",
                           "-1",
                           "12px",
                           "1.5",
                           "0x1F",
                           "abc",
                           "",
                           "-",
                           "+",
                           "+5",
                           "-0",
                           "007",
                           "32767",
                           "32768",
                           "-32768",
                           "-32769",
                           "40000",
                           "-40000",
                           "99999999999999999999999",
                           "-99999999999999999999999",
                           "1-2",
                           "--3",
                           "+-3",
                           " 12",
                           "\t-4x",
                           "  ",
                           "1e3",
                           "٣"};
    for (const char* text : texts)
    {
        // With a start of 0 alone, a value left untouched would look the same as one set to 0 by a
        // failed conversion; the other two starts tell them apart.
        for (short start : {short(0), short(-7), short(1234)})
        {
            std::string field;
            short value = start;
            BitmapFontData::getFieldAndValue(std::string("key=") + text, field, value);
            EXPECT_EQ(field, "key");
            EXPECT_EQ(value, streamConversion(text, start)) << "value text \"" << text << "\"";
        }
    }
}

TEST(GetFieldAndValue, AgreesWithStreamExtractionOnEveryShortText)
{
    // Every text of up to four characters over an alphabet that reaches each branch.
    const std::string alphabet = "0159-+ x.\t";
    std::vector<std::string> texts = {""};
    // Builds the texts length by length in one list. The range from begin to end holds the texts
    // of the previous length, and each is extended by each of the ten letters: 1 + 10 + 100 + 1000
    // + 10000 = 11111 texts in all.
    for (std::size_t begin = 0, length = 0; length < 4; ++length)
    {
        // Fixed before the inner loop, because the pushes there lengthen the list; testing against
        // its current size would never end.
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i)
        {
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        }
        begin = end;
    }
    int mismatches = 0;
    for (const std::string& text : texts)
    {
        std::string field;
        // Not zero, so that text which should leave the value alone can be told from text that
        // converts to 0.
        short value = 77;
        BitmapFontData::getFieldAndValue("k=" + text, field, value);
        if (value != streamConversion(text, 77))
        {
            ADD_FAILURE() << "value text \"" << text << "\"";
            // Stops after the eleventh failure, so a broken conversion does not flood the log with
            // thousands of lines.
            if (++mismatches > 10)
                break;
        }
    }
}

// Equals signs before the field are skipped, so "=5" yields the field "5" with no value. A run of
// them counts as one separator, and a later one ends the value: "key=a=b" gives "a" and drops the
// rest.
TEST(GetFieldAndValue, SplitsAtTheFirstRunOfEquals)
{
    struct Case
    {
        const char* word;
        const char* field;
        const char* valueText;
    };
    const Case cases[] = {
        {"key=value", "key", "value"},
        {"key==value", "key", "value"},
        {"key=a=b", "key", "a"},
        {"=5", "5", ""},
        {"key=", "key", ""},
        {"key", "key", ""},
        {"", "", ""},
        {"==", "", ""},
    };
    for (const Case& c : cases)
    {
        // Both outputs start filled to prove they are overwritten even when the word has nothing
        // for them. A text value is emptied in that case, unlike the numeric value in the test
        // below, which is kept.
        std::string field = "stale", valueText = "stale";
        BitmapFontData::getFieldAndValue(c.word, field, valueText);
        EXPECT_EQ(field, c.field) << c.word;
        EXPECT_EQ(valueText, c.valueText) << c.word;
    }
}

// The parser's carry-over rests on this: a word without a value keeps the number read before it on
// the line, which is how "char id=65 width" ends with width 65. Blanks alone count as no value.
TEST(GetFieldAndValue, EmptyValueTextLeavesTheValue)
{
    for (const char* word : {"key", "key=", "=5", "key=  "})
    {
        std::string field;
        short value = 42;
        BitmapFontData::getFieldAndValue(word, field, value);
        EXPECT_EQ(value, 42) << word;
    }
}

// No check for quotes is made, so "xyz" becomes "y". Texts of one character or none must end up
// empty rather than have two characters taken from them.
TEST(TrimQuotes, DropsTheFirstAndLastCharacterWhateverTheyAre)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\"Courier New\"", "Courier New"}, {"xyz", "y"}, {"\"\"", ""}, {"a", ""}, {"", ""}};
    for (const auto& [in, out] : cases)
    {
        std::string text = in;
        BitmapFontData::trimQuotes(text);
        EXPECT_EQ(text, out) << in;
    }
}

// The previous id starts as 0, so a pair (0, 65) adds its 4 before a leading A. The xoffset of -3
// and the width of 30 must not enter the sum; "BA" is 7 + 10 with neither pair present.
TEST(TextWidth, CountsAdvancesAndKerningOnly)
{
    BitmapFontData font;
    font.parseDescriptor("char id=65 xoffset=-3 width=30 xadvance=10\nchar id=66 xadvance=7\n"
                         "kerning first=65 second=66 amount=-2\nkerning first=0 second=65 "
                         "amount=4\n");
    EXPECT_EQ(font.getTextWidth("A"), 14);  // the kerning from id 0 counts for the first glyph
    EXPECT_EQ(font.getTextWidth("AB"), 19); // 4 + 10 - 2 + 7
    EXPECT_EQ(font.getTextWidth("BA"), 17); // no pair (66, 65)
    EXPECT_EQ(font.getTextWidth(""), 0);
    EXPECT_EQ(font.getTextWidth(nullptr), 0);
}

TEST(TextWidth, ScalesWithScaleXOnlyAndRoundsHalfTowardZero)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    const char* text = "Vertex Count: 24";
    struct Case
    {
        float sx, sy;
        int width;
    };
    // The text has 16 characters of 10 pixels, 160 unscaled. The widths follow from adding one
    // half and cutting toward zero: 0.003 gives 0.48 + 0.5, cut to 0, and -1 gives -160 + 0.5 =
    // -159.5, cut to -159. Changing sy makes no difference.
    const Case cases[] = {{1, 1, 160},    {2, 1, 320},    {1, 2, 160},     {-1, 1, -159},
                          {0.25f, 1, 40}, {0.003f, 1, 0}, {0.0125f, 7, 2}, {-0.01f, 1, -1}};
    for (const Case& c : cases)
    {
        font.setScale(c.sx, c.sy);
        EXPECT_EQ(font.getTextWidth(text), c.width) << c.sx << ", " << c.sy;
    }
    font.setScale(Vector2(3, 1));
    EXPECT_EQ(font.getTextWidth(text), 480);
    // The width is the length along the line of text, not the extent of the rotated box, so
    // turning the text leaves it at 480.
    font.setAngle(90);
    EXPECT_EQ(font.getTextWidth(text), 480);
}

// Converting a float beyond the range of int is undefined in C++, so the 1e31 reached here has to
// be limited before the cast, in both directions.
TEST(TextWidth, HugeScaleSaturatesInsteadOfOverflowing)
{
    BitmapFontData font;
    font.parseDescriptor("char id=65 xadvance=10");
    font.setScale(1e30f, 1);
    EXPECT_EQ(font.getTextWidth("A"), std::numeric_limits<int>::max());
    font.setScale(-1e30f, 1);
    EXPECT_EQ(font.getTextWidth("A"), std::numeric_limits<int>::min());
}

TEST(TextWidth, Latin1BytesReachTheGlyphsAbove127)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    // Bytes 197, 233, 255 and 160, each 10 pixels wide. Where char is signed they are negative and
    // must go through unsigned char before the lookup.
    EXPECT_EQ(font.getTextWidth("\xC5\xE9\xFF\xA0"), 40);
    EXPECT_EQ(font.characters.count(197), 1u);
    EXPECT_EQ(font.characters.count(-59), 0u); // what a signed widening would have looked up
}

TEST(TextWidth, MissingCharactersAndPairsCountAsZeroAndLeaveTheTablesAsTheyWere)
{
    BitmapFontData font;
    font.parseDescriptor("char id=65 xadvance=10\nkerning first=65 second=66 amount=-3");
    // The literal is split because a hex escape takes as many hex digits as follow: "\x01A" would
    // be the single character 0x1A. The unknown character adds nothing, leaving 10 + 10.
    EXPECT_EQ(font.getTextWidth("A\x01"
                                "A"),
              20);
    EXPECT_EQ(font.getTextWidth("AB"), 7); // a pair the font has still applies
    // Measuring must look up without inserting. A map's operator[] would have added empty entries
    // for ids 1 and 66 and for the missing pairs.
    EXPECT_EQ(glyphTable(font), (std::vector<Glyph>{{65, 0, 0, 0, 0, 0, 0, 10, 0}}));
    EXPECT_EQ(kerningTable(font), (std::vector<Kerning>{{65, 66, -3}}));
}

TEST(EmbeddedFont, PrintableAsciiMeasuresTenPixelsPerCharacter)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    std::string ascii;
    // Codes 32 to 126 are 95 characters, 950 pixels at 10 each; 127 is a control character and is
    // left out.
    for (char c = 32; c < 127; ++c)
        ascii += c;
    EXPECT_EQ(font.getTextWidth(ascii.c_str()), 950);
}

TEST(EmbeddedFont, LoadsItsHeaderAndTables)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    EXPECT_EQ(font.lineHeight, 20);
    EXPECT_EQ(font.base, 15);
    EXPECT_EQ(font.scaleW, 256);
    EXPECT_EQ(font.scaleH, 80);
    // The count is what the descriptor announces and the size is what was loaded. The parser does
    // not tie the two together, so both are checked.
    EXPECT_EQ(font.characterCount, 191);
    EXPECT_EQ(font.characters.size(), 191u);
    EXPECT_TRUE(font.kernings.empty());
    const BitmapCharacter& a = font.characters.at(65);
    EXPECT_EQ(a.uLeft, 95.0f / 256);
    EXPECT_EQ(a.vTop, 0.5f);
    EXPECT_EQ(a.uRight, 105.0f / 256);
    EXPECT_EQ(a.vBottom, 0.625f);
}

TEST(WindowSize, SetsThePixelToClipProjection)
{
    BitmapFontData font;
    font.setWindowSize(800, 600);
    // Stored column by column: scales 2/800 and 2/600 on the diagonal and the shift of -1 in
    // elements 12 and 13. Pixel (0, 0) therefore maps to the lower left corner of clip space and
    // (400, 300) to its centre.
    const float expected[16] = {0.0025f, 0, 0, 0, 0, 1.0f / 300, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(font.matrixProjection[i], expected[i]) << "element " << i;
    const Vector4 centre = font.matrixProjection * Vector4(400, 300, 0, 1);
    EXPECT_FLOAT_EQ(centre.x, 0);
    EXPECT_FLOAT_EQ(centre.y, 0);
}

// A zero side would put a division by zero into the matrix. The last usable projection is kept
// instead, hasWindowArea records that there is no area, and the next real size restores both.
TEST(WindowSize, ZeroSizeKeepsAFiniteProjection)
{
    BitmapFontData font;
    font.setWindowSize(800, 600);
    const Matrix4 before = font.matrixProjection;
    font.setWindowSize(0, 600);
    EXPECT_EQ(font.matrixProjection, before);
    EXPECT_FALSE(font.hasWindowArea);
    font.setWindowSize(640, 0);
    EXPECT_EQ(font.matrixProjection, before);
    font.setWindowSize(640, 480);
    EXPECT_TRUE(font.hasWindowArea);
    EXPECT_EQ(font.matrixProjection[0], 2.0f / 640);
}

TEST(Settings, ColourFormsSetTheSameColourAndNullChangesNothing)
{
    BitmapFontData font;
    EXPECT_EQ(font.color, Vector4(1, 1, 1, 1));
    font.setColor(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(font.color, Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    const float rgba[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    font.setColor(rgba);
    EXPECT_EQ(font.color, Vector4(0.5f, 0.6f, 0.7f, 0.8f));
    // The cast selects the pointer form of setColor, which has to check for null before reading
    // four floats; the colour set just before must survive.
    font.setColor(static_cast<const float*>(nullptr));
    EXPECT_EQ(font.color, Vector4(0.5f, 0.6f, 0.7f, 0.8f));
    font.setColor(Vector4(0, 0, 0, 1));
    EXPECT_EQ(font.color, Vector4(0, 0, 0, 1));
}

// Nothing has been loaded, so drawing must return 0 before any OpenGL call. The reciprocals start
// at 1 and the projection as the default Matrix4, so both hold usable values before a descriptor
// or window size is given.
TEST(Settings, NewFontDrawsNothingAndHoldsNoObjects)
{
    BitmapFontData font;
    EXPECT_EQ(font.drawText(0, 0, "A"), 0);
    EXPECT_EQ(font.drawText(0, 0, nullptr), 0);
    EXPECT_EQ(font.vboId, 0u);
    EXPECT_EQ(font.vaoId, 0u);
    EXPECT_EQ(font.progId, 0u);
    EXPECT_TRUE(font.textureIds.empty());
    EXPECT_EQ(font.matrixProjection, Matrix4());
    EXPECT_EQ(font.invScaleW, 1.0f);
    EXPECT_EQ(font.invScaleH, 1.0f);
}

TEST(Settings, ADistanceFieldCountsOnlyWithATypeAndAPositiveFiniteRange)
{
    using viewer::DistanceField;
    using viewer::DistanceFieldType;
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        DistanceField set, expected;
    } cases[] = {
        {{DistanceFieldType::Msdf, 4}, {DistanceFieldType::Msdf, 4}},
        {{DistanceFieldType::Sdf, 0.5f}, {DistanceFieldType::Sdf, 0.5f}},
        {{DistanceFieldType::Mtsdf, 0}, {}},
        {{DistanceFieldType::Psdf, -2}, {}},
        {{DistanceFieldType::Msdf, std::nanf("")}, {}},
        {{DistanceFieldType::Msdf, infinity}, {}},
        {{DistanceFieldType::None, 4}, {}},
    };
    BitmapFontData font;
    EXPECT_EQ(font.getDistanceField(), DistanceField()); // a new font is plain
    for (const auto& c : cases)
    {
        // A refused setting must return the font to plain, not leave the earlier field in force;
        // starting from a valid one makes the difference visible.
        font.setDistanceField({DistanceFieldType::Sdf, 9}); // what each case replaces
        font.setDistanceField(c.set);
        EXPECT_EQ(font.getDistanceField(), c.expected)
            << static_cast<int>(c.set.type) << " " << c.set.range;
    }
}

TEST(Settings, LoadRefusesNullPointersWithoutTouchingOpenGL)
{
    // No context exists in this program: reaching OpenGL would crash on a null entry point.
    BitmapFontData font;
    const unsigned char atlas[1] = {0};
    EXPECT_FALSE(font.loadFont(nullptr, atlas));
    EXPECT_FALSE(font.loadFont("common lineHeight=5", nullptr));
    // The second call has a valid descriptor with lineHeight=5, so a height still at 0 shows that
    // both pointers are checked before any parsing begins and a refused load changes nothing.
    EXPECT_EQ(font.lineHeight, 0);
    EXPECT_EQ(font.progId, 0u);
}

} // namespace
