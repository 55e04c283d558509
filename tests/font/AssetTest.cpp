// The committed embedded font, checked against the rules it must keep: the descriptor's exact
// form and header, the glyph rows, the packing of the atlas and the atlas bytes themselves.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/font/FontCourier20.h>

namespace
{

// Parses the embedded descriptor text back into rows and compares them with fixed expectations,
// with one another and with the pixels they point at. The text is split at line feeds and its
// lines from the sixth on become Row records, which the glyph and atlas tests work from. Nothing
// is cached: a test that needs rows parses the text again, and a malformed row fails whichever
// test asked for it. The atlas holds one byte per pixel, row after row from the top, so this width
// is also the stride for indexing.
constexpr int ATLAS_WIDTH = 256;
constexpr int ATLAS_HEIGHT = 80;

// Ten ints and nothing else, so there is no padding and two rows can be compared with memcmp; a
// member of another type could break that comparison. The order of the members is that of the
// initialisers in the table of exact rows.
struct Row
{
    int id, x, y, width, height, xoffset, yoffset, xadvance, page, chnl;
};

// n delimiters give n + 1 parts, empty ones included: "a  b" split at a space gives "a", "" and
// "b". A doubled space thus changes the word count and makes a glyph row fail.
std::vector<std::string> splitOn(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The index runs one past the last character, so that the end of the text closes the last part
    // as a delimiter would.
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == delimiter)
        {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The descriptor's lines without their line feeds (the text ends with one, so the last part of
// the split is empty and dropped).
std::vector<std::string> descriptorLines()
{
    std::vector<std::string> lines = splitOn(fontCourier20, '\n');
    lines.pop_back();
    return lines;
}

// Parses "name=value" strictly: the name must match and the value be a canonical decimal.
bool readField(const std::string& word, const char* name, int& value)
{
    const std::string prefix = std::string(name) + "=";
    if (word.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string digits = word.substr(prefix.size());
    const bool negative = !digits.empty() && digits[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // Refuses an empty value, a lone minus and anything over six characters, which keeps the
    // magnitude at 999999 or less, well within an int.
    if (digits.size() <= first || digits.size() > 6)
        return false;
    int magnitude = 0;
    for (std::size_t i = first; i < digits.size(); ++i)
    {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        magnitude = magnitude * 10 + (digits[i] - '0');
    }
    // Stored before the last check, so a refused "007" still leaves 7 in the caller's variable.
    value = negative ? -magnitude : magnitude;
    return std::to_string(value) == digits; // canonical: no leading zeros, no "-0"
}

// Gives one Row per line after the header, malformed lines included; the failure is recorded here,
// in the name of the running test.
std::vector<Row> glyphRows()
{
    // Runs in parallel with the fields array below: the value named names[f] goes to *fields[f].
    // Both must follow the order of the words on the line.
    static const char* names[] = {"id",      "x",       "y",        "width", "height",
                                  "xoffset", "yoffset", "xadvance", "page",  "chnl"};
    std::vector<Row> rows;
    const std::vector<std::string> lines = descriptorLines();
    for (std::size_t i = 5; i < lines.size(); ++i)
    {
        const std::vector<std::string> words = splitOn(lines[i], ' ');
        Row row{};
        int* fields[] = {&row.id,      &row.x,       &row.y,        &row.width, &row.height,
                         &row.xoffset, &row.yoffset, &row.xadvance, &row.page,  &row.chnl};
        // "char" and ten fields make eleven words. The count is tested first, so words[f + 1]
        // stays in range; the first bad field ends the loop and leaves the later ones zero.
        bool ok = words.size() == 11 && words[0] == "char";
        for (int f = 0; ok && f < 10; ++f)
            ok = readField(words[f + 1], names[f], *fields[f]);
        EXPECT_TRUE(ok) << "line " << i + 1 << ": " << lines[i];
        // Added even when malformed, so that the row count and the positions of later rows still
        // hold.
        rows.push_back(row);
    }
    return rows;
}

// Column 95 of row 49 is byte 49 x 256 + 95 = 12639. Neither coordinate is checked: x must lie in
// 0 to 255 and y in 0 to 79.
unsigned char atlasAt(int x, int y)
{
    return bitmapCourier20[y * ATLAS_WIDTH + x];
}

TEST(EmbeddedDescriptor, HasTheTextForm)
{
    const std::string text = fontCourier20;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\n');
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    std::size_t lineFeeds = 0;
    for (char c : text)
        lineFeeds += c == '\n';
    EXPECT_EQ(lineFeeds, 196u);
    // 196 line feeds cut the text into 197 parts, and dropping the last leaves 196: the empty
    // first line, 4 header lines and 191 glyph lines.
    const std::vector<std::string> lines = descriptorLines();
    ASSERT_EQ(lines.size(), 196u);
    EXPECT_EQ(lines[0], "");
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        EXPECT_FALSE(lines[i].empty()) << "line " << i + 1;
        EXPECT_EQ(lines[i].find("  "), std::string::npos) << "line " << i + 1;
        EXPECT_NE(lines[i].front(), ' ') << "line " << i + 1;
        EXPECT_NE(lines[i].back(), ' ') << "line " << i + 1;
    }
}

TEST(EmbeddedDescriptor, HasTheFourHeaderLines)
{
    const std::vector<std::string> lines = descriptorLines();
    ASSERT_GE(lines.size(), 5u);
    // The face is the one the generator renders, not the one the metrics were first made for.
    EXPECT_EQ(lines[1], "info face=\"DejaVu Sans Mono\" size=20 bold=0 italic=0 charset=\"\" "
                        "unicode=1 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 spacing=1,1 "
                        "outline=0");
    // The scale must agree with ATLAS_WIDTH and ATLAS_HEIGHT, which the atlas tests index by.
    EXPECT_EQ(lines[2], "common lineHeight=20 base=15 scaleW=256 scaleH=80 pages=1 packed=0 "
                        "alphaChnl=1 redChnl=0 greenChnl=0 blueChnl=0");
    EXPECT_EQ(lines[3], "page id=0 data=\"bitmapCourier20\"");
    EXPECT_EQ(lines[4], "chars count=191");
}

TEST(EmbeddedDescriptor, GlyphRowsCoverLatin1InOrderWithFixedColumns)
{
    const std::vector<Row> rows = glyphRows();
    // 32 to 126 gives 95 ids and 160 to 255 gives 96, together the 191 of the header's count.
    std::vector<int> expectedIds;
    for (int id = 32; id <= 126; ++id)
        expectedIds.push_back(id);
    for (int id = 160; id <= 255; ++id)
        expectedIds.push_back(id);
    // Fatal on a mismatch, because the loop below indexes both vectors by the same i.
    ASSERT_EQ(rows.size(), expectedIds.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const Row& r = rows[i];
        EXPECT_EQ(r.id, expectedIds[i]);
        EXPECT_EQ(r.xadvance, 10) << "id " << r.id;
        EXPECT_EQ(r.page, 0) << "id " << r.id;
        EXPECT_EQ(r.chnl, 15) << "id " << r.id;
        EXPECT_TRUE(r.width >= 1 && r.width <= 10) << "id " << r.id << " width " << r.width;
        EXPECT_TRUE(r.height >= 1 && r.height <= 15) << "id " << r.id << " height " << r.height;
        EXPECT_TRUE(r.xoffset >= -1 && r.xoffset <= 6) << "id " << r.id << " xoffset " << r.xoffset;
        EXPECT_TRUE(r.yoffset >= 0 && r.yoffset <= 19) << "id " << r.id << " yoffset " << r.yoffset;
    }
}

TEST(EmbeddedDescriptor, TellingRowsAreExact)
{
    const Row telling[] = {
        {32, 51, 73, 3, 1, -1, 19, 10, 0, 15}, {33, 43, 41, 3, 11, 4, 4, 10, 0, 15},
        {65, 95, 40, 10, 10, 0, 5, 10, 0, 15}, {103, 158, 28, 8, 11, 1, 7, 10, 0, 15},
        {106, 22, 0, 5, 15, 2, 3, 10, 0, 15},  {160, 55, 72, 3, 1, -1, 19, 10, 0, 15},
        {197, 0, 0, 10, 15, 0, 0, 10, 0, 15},
    };
    std::map<int, Row> byId;
    for (const Row& r : glyphRows())
        byId[r.id] = r;
    for (const Row& t : telling)
    {
        // Presence is settled first: operator[] on a missing id would insert a row of zeros and
        // report a misleading difference.
        ASSERT_EQ(byId.count(t.id), 1u) << "id " << t.id;
        const Row& r = byId[t.id];
        EXPECT_EQ(std::memcmp(&r, &t, sizeof(Row)), 0)
            << "id " << t.id << ": x " << r.x << " y " << r.y << " width " << r.width << " height "
            << r.height << " xoffset " << r.xoffset << " yoffset " << r.yoffset;
    }
}

TEST(EmbeddedAtlas, RectanglesLieInsideApartByAtLeastOnePixel)
{
    const std::vector<Row> rows = glyphRows();
    for (const Row& r : rows)
    {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= ATLAS_WIDTH &&
                    r.y + r.height <= ATLAS_HEIGHT)
            << "id " << r.id;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // Starting after i takes each pair once and keeps a rectangle from being compared with
        // itself, which could not pass.
        for (std::size_t j = i + 1; j < rows.size(); ++j)
        {
            // The comparisons are strict. Id 32 starts at x 51 and is 3 wide, id 160 starts at x
            // 55: 54 < 55 holds, and column 54 is the empty one between them.
            const Row& a = rows[i];
            const Row& b = rows[j];
            // Apart means an empty column or an empty row lies between them; touching corners
            // are not apart.
            const bool apart = a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y ||
                               b.y + b.height < a.y;
            EXPECT_TRUE(apart) << "ids " << a.id << " and " << b.id;
        }
    }
}

TEST(EmbeddedAtlas, HoldsOnlyEmptyAndFullBytesAndInkOnlyInsideRectangles)
{
    std::vector<bool> inside(ATLAS_WIDTH * ATLAS_HEIGHT, false);
    for (const Row& r : glyphRows())
    {
        // Clipped at the bottom and right edges, so a rectangle that overruns them fails its own
        // test without writing past the end of the mask.
        for (int y = r.y; y < r.y + r.height && y < ATLAS_HEIGHT; ++y)
        {
            for (int x = r.x; x < r.x + r.width && x < ATLAS_WIDTH; ++x)
                inside[y * ATLAS_WIDTH + x] = true;
        }
    }
    EXPECT_EQ(sizeof(bitmapCourier20), static_cast<std::size_t>(ATLAS_WIDTH * ATLAS_HEIGHT));
    int strays = 0;
    for (int i = 0; i < ATLAS_WIDTH * ATLAS_HEIGHT; ++i)
    {
        const unsigned char v = bitmapCourier20[i];
        EXPECT_TRUE(v == 0 || v == 255) << "byte " << i << " is " << int(v);
        // The count rises for stray ink alone, since it is last in the condition; after ten
        // messages further strays go unreported.
        if (v != 0 && !inside[i] && ++strays <= 10)
            ADD_FAILURE() << "ink at column " << i % ATLAS_WIDTH << ", row " << i / ATLAS_WIDTH
                          << " lies in no rectangle";
    }
}

TEST(EmbeddedAtlas, EveryGlyphFillsItsRectangleAndSpacesAreBlank)
{
    for (const Row& r : glyphRows())
    {
        // The bounds start inside out, so a rectangle without ink keeps right at -1, which is how
        // the spaces are recognised as blank.
        int left = ATLAS_WIDTH, right = -1, top = ATLAS_HEIGHT, bottom = -1;
        for (int y = r.y; y < r.y + r.height; ++y)
        {
            for (int x = r.x; x < r.x + r.width; ++x)
            {
                if (atlasAt(x, y) != 0)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (r.id == 32 || r.id == 160)
        {
            EXPECT_EQ(right, -1) << "the space " << r.id << " has ink";
            continue;
        }
        // Ink must touch all four edges: a rectangle with an empty border row or column fails, as
        // does a glyph with no ink.
        EXPECT_EQ(left, r.x) << "id " << r.id;
        EXPECT_EQ(right, r.x + r.width - 1) << "id " << r.id;
        EXPECT_EQ(top, r.y) << "id " << r.id;
        EXPECT_EQ(bottom, r.y + r.height - 1) << "id " << r.id;
    }
}

TEST(EmbeddedAtlas, CapitalAIsUprightWithFeetAcrossTheBottomRow)
{
    // Rectangle of id 65: x 95, y 40, 10 x 10, top row first.
    const int x0 = 95, y0 = 40;
    EXPECT_EQ(atlasAt(x0, y0 + 9), 255) << "left foot";
    EXPECT_EQ(atlasAt(x0 + 9, y0 + 9), 255) << "right foot";
    // The apex: ink in the middle of the top row, none at its ends.
    EXPECT_EQ(atlasAt(x0, y0), 0);
    EXPECT_EQ(atlasAt(x0 + 9, y0), 0);
    int apex = 0;
    // Columns 98 to 101, the middle four of the ten.
    for (int x = x0 + 3; x <= x0 + 6; ++x)
        apex += atlasAt(x, y0) != 0;
    EXPECT_GT(apex, 0);
    // The legs spread: each row's ink spans at least as wide as the row above it.
    int previousSpan = 0;
    for (int y = y0; y < y0 + 10; ++y)
    {
        int first = -1, last = -1;
        for (int x = x0; x < x0 + 10; ++x)
        {
            if (atlasAt(x, y) != 0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // Fatal, because an empty row would leave both ends at -1 and pass for a span of 0.
        ASSERT_GE(first, 0) << "row " << y - y0 << " of the A is empty";
        EXPECT_GE(last - first, previousSpan) << "row " << y - y0;
        previousSpan = last - first;
    }
    // Columns 95 to 104 are 9 apart, so the bottom row reaches both edges. An A stored upside down
    // would narrow on the way down and fail above.
    EXPECT_EQ(previousSpan, 9);
}

} // namespace
