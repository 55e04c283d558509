// The descriptor formats read from bytes, with no OpenGL: the real-world styles of the text
// format, the XML, binary and JSON formats against the text one, broken binary structure and
// JSON, the distance field, hostile sizes and counts, UTF-8 decoding and the UTF-8 measuring
// rules.
//
// Sections, in order: the four formats; text descriptors as tools write them; XML; JSON; binary
// structure; the distance field; hostile descriptors; UTF-8.
#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "CountingNew.h"
#include "FontFixtures.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/FontDescriptor.h>
#include <viewer/text/Utf8.h>

using namespace viewer;

namespace
{

// The expectation is non-fatal, because a function that returns a value cannot use ASSERT. On a
// refusal the message is recorded and the caller still gets the partly filled descriptor, so its
// own checks may fail after this one. The length goes along with the pointer, so a NUL inside the
// text does not end it.
FontDescriptor parse(const std::string& text)
{
    FontDescriptor font;
    std::string error;
    EXPECT_TRUE(parseFontDescriptor(reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(), font, error))
        << error;
    return font;
}

// A descriptor the parse refuses: its message, and what was read before the fault in `font`.
std::string refusal(const std::string& text, FontDescriptor& font)
{
    // The message is handed back rather than checked here, so that one test can compare it whole
    // and another can look for a part of it. The descriptor printed on failure is the one that was
    // wrongly accepted.
    std::string error;
    EXPECT_FALSE(parseFontDescriptor(reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size(), font, error))
        << text;
    return error;
}

// The overload for writeBinary's output and for hand-made blocks. It reports a refusal as the text
// overload does and returns whatever was read.
FontDescriptor parse(const std::vector<unsigned char>& bytes)
{
    FontDescriptor font;
    std::string error;
    EXPECT_TRUE(parseFontDescriptor(bytes.data(), bytes.size(), font, error)) << error;
    return font;
}

using GlyphRow = std::tuple<int, int, int, int, int, int, int, int, int, int>;

// The rows come in the map's order, ascending by id and each id once, whatever order the
// descriptor had. Expected lists must therefore be written in ascending id: records read as 34,
// 92, 61, 32, 65 are compared as 32, 34, 61, 65, 92.
std::vector<GlyphRow> glyphRows(const FontDescriptor& font)
{
    std::vector<GlyphRow> rows;
    for (const auto& [id, g] : font.characters)
        rows.emplace_back(id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance, g.page,
                          g.chnl);
    return rows;
}

// The rows keep the model's own order and are not sorted, so comparing them with a descriptor's
// rows needs a model whose glyphs have ascending ids and no duplicates. The columns must stay in
// the same order as in the overload above, since both fill the same tuple.
std::vector<GlyphRow> glyphRows(const FontModel& model)
{
    std::vector<GlyphRow> rows;
    for (const ModelGlyph& g : model.glyphs)
        rows.emplace_back(g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance,
                          g.page, g.chnl);
    return rows;
}

// The map's key is the pair (first, second), so the rows are ordered by first, then by second, and
// a repeated pair shows once with the amount that was kept.
std::vector<std::tuple<int, int, int>> kerningRows(const FontDescriptor& font)
{
    std::vector<std::tuple<int, int, int>> rows;
    for (const auto& [pair, amount] : font.kernings)
        rows.emplace_back(pair.first, pair.second, amount);
    return rows;
}

std::vector<std::tuple<int, int, int>> kerningRows(FontModel model)
{
    std::vector<std::tuple<int, int, int>> rows;
    for (const ModelKerning& k : model.kernings)
        rows.emplace_back(k.first, k.second, k.amount);
    // A model lists its pairs in any order, while a descriptor's come ordered by pair. Sorting the
    // tuples compares first, then second, then amount, which gives the same order as long as no
    // pair is repeated.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The values of the common record together with the page names, in one comparable value. The info
// record, hasCommon, characterCount and the distance field are not in it, so a test that cares
// about those compares them separately. make_tuple copies, so the result may outlive the
// descriptor it was made from.
auto headerOf(const FontDescriptor& f)
{
    return std::make_tuple(f.lineHeight, f.base, f.scaleW, f.scaleH, f.pages, f.packed, f.alphaChnl,
                           f.redChnl, f.greenChnl, f.blueChnl, f.pageFiles);
}

// ---------------------------------------------------------------------------
// The four formats
// ---------------------------------------------------------------------------
TEST(FontDescriptor, FormatIsToldFromContentNotName)
{
    const struct
    {
        // The first bytes alone decide. BMF means binary; otherwise a byte order mark and blanks
        // are passed over, and then '<' means XML and '{' means JSON. What remains is text, an
        // empty input included. The two odd face names show that a '<' or '{' further in does not
        // count.
        std::string bytes;
        FontFormat format;
    } cases[] = {
        {"BMF\x03", FontFormat::Binary},
        {"<?xml version=\"1.0\"?><font/>", FontFormat::Xml},
        {"\xEF\xBB\xBF\r\n  <font>", FontFormat::Xml},
        {"info face=\"<odd>\"\n", FontFormat::Text},
        {"{\"pages\":[]}", FontFormat::Json},
        {"\xEF\xBB\xBF \t\r\n{", FontFormat::Json},
        {"info face=\"{odd}\"\n", FontFormat::Text},
        {"\xEF\xBB\xBF"
         "common lineHeight=3",
         FontFormat::Text},
        {"", FontFormat::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectFontFormat(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                   c.bytes.size()),
                  c.format)
            << c.bytes;
}

TEST(FontDescriptor, TheFourFormatsGiveIdenticalTables)
{
    // The second model is there for what a small one may not show: many records, two pages and
    // channel values that are not the defaults.
    FontModel packed = largeFont(300, 1000);
    packed.pages = {"a_0.png", "a_1.png"};
    packed.packed = 1;
    // The four channels get four different values (1, 0, 2, 3), so a reader that swaps two of them
    // gives a different header and fails.
    packed.alphaChnl = 1;
    packed.redChnl = 0;
    packed.greenChnl = 2;
    packed.blueChnl = 3;
    // Glyphs 0, 3, 6 up to 297 move to page 1, a hundred of them, so that the page column varies
    // from record to record and a reader that ignored it would be seen.
    for (int i = 0; i < 300; i += 3)
        packed.glyphs[static_cast<std::size_t>(i)].page = 1;
    for (const FontModel& model : {smallFont(), packed})
    {
        // The same model goes through four writers and four readers. The text result is held
        // against the model first and then serves as the reference for the other three.
        const FontDescriptor text = parse(writeText(model));
        const FontDescriptor xml = parse(writeXml(model));
        const FontDescriptor binary = parse(writeBinary(model));
        const FontDescriptor json = parse(writeJson(model));
        // These show that each writer's output was recognised as its own format. Without them, two
        // outputs taken for the same format could agree and prove nothing about the other reader.
        EXPECT_EQ(text.format, FontFormat::Text);
        EXPECT_EQ(xml.format, FontFormat::Xml);
        EXPECT_EQ(binary.format, FontFormat::Binary);
        EXPECT_EQ(json.format, FontFormat::Json);

        EXPECT_EQ(glyphRows(text), glyphRows(model));
        EXPECT_EQ(kerningRows(text), kerningRows(model));
        EXPECT_EQ(text.pageFiles, model.pages);
        EXPECT_TRUE(text.hasCommon);
        // The count is compared as an int because the field is signed. In text it is the number
        // the count line states, in JSON the number of array elements, so the formats agree only
        // when the writer states the true number.
        EXPECT_EQ(text.characterCount, static_cast<int>(model.glyphs.size()));
        // Three formats against the text one make every pair of formats equal too, without
        // comparing each pair.
        for (const FontDescriptor* other : {&xml, &binary, &json})
        {
            EXPECT_EQ(glyphRows(*other), glyphRows(text));
            EXPECT_EQ(kerningRows(*other), kerningRows(text));
            EXPECT_EQ(headerOf(*other), headerOf(text));
            EXPECT_EQ(other->hasCommon, text.hasCommon);
            EXPECT_EQ(other->characterCount, text.characterCount);
        }
    }
}

TEST(FontDescriptor, TheEmbeddedDescriptorReadsAsLoadFontReadsIt)
{
    // Two readers take the same descriptor: BitmapFontData's parseDescriptor and
    // parseFontDescriptor. A font must look the same whichever one read it.
    BitmapFontData reference;
    reference.parseDescriptor(fontCourier20);
    const FontDescriptor font = parse(std::string(fontCourier20));
    EXPECT_EQ(font.lineHeight, reference.lineHeight);
    EXPECT_EQ(font.base, reference.base);
    EXPECT_EQ(font.scaleW, reference.scaleW);
    EXPECT_EQ(font.scaleH, reference.scaleH);
    EXPECT_EQ(font.characterCount, reference.characterCount);
    // Fatal, since the loop below walks only the reference's ids. With equal sizes and every
    // reference id found, the two sets of ids are the same; without this check, additional glyphs
    // on the other side would go unnoticed.
    ASSERT_EQ(font.characters.size(), reference.characters.size());
    for (const auto& [id, g] : reference.characters)
    {
        // at() throws on a missing id, which GoogleTest reports as a failure of this test, whereas
        // an operator[] would need a non-const map and would add an empty glyph.
        const BitmapCharacter& f = font.characters.at(id);
        // tie compares the members by reference, without copies. The chnl member is not among
        // them, so a difference there would not fail this test.
        EXPECT_EQ(std::tie(f.x, f.y, f.width, f.height, f.xoffset, f.yoffset, f.xadvance, f.page),
                  std::tie(g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance, g.page))
            << id;
    }
    EXPECT_EQ(font.pageFiles.size(), 0u); // the embedded page has data=, no file=
}

// ---------------------------------------------------------------------------
// Text descriptors as tools write them
// ---------------------------------------------------------------------------
struct StyleCase
{
    // Names the case in a failure message; nothing else depends on it.
    const char* name;
    std::string descriptor;
    std::vector<GlyphRow> glyphs; // id x y w h xoff yoff adv page chnl
    // A name's position is its page id, so a file that lists page 1 before page 0 still gives page
    // 0's name first.
    std::vector<std::string> pages;
};

// Each case parsed, its glyphs and page names against the expected, named when they differ.
template <std::size_t N> void expectCases(const StyleCase (&cases)[N])
{
    // The array comes by reference so that its length is deduced: a case added to a table is run
    // without a count to keep up to date.
    for (const StyleCase& c : cases)
    {
        const FontDescriptor font = parse(c.descriptor);
        EXPECT_EQ(glyphRows(font), c.glyphs) << c.name;
        EXPECT_EQ(font.pageFiles, c.pages) << c.name;
    }
}

TEST(FontDescriptor, ReadsTextDescriptorsInEveryCommonStyle)
{
    // Put in front of most cases so that they state only the records they are about. It names one
    // page, which is why those cases expect exactly p.png. Cases about line ends, page names or
    // the header itself write their own lines instead.
    const std::string common = "common lineHeight=20 base=15 scaleW=64 scaleH=32 pages=1\n"
                               "page id=0 file=\"p.png\"\n";
    // Fields a record does not give are expected as 0. Blanks after '=' belong to the value (id=
    // 32 is 32), but a key that follows them does not: in "width= x=4" width stays 0 and x is 4.
    // Text inside a quoted letter is never a field, so letter="x=99" leaves x at 5. Rounding gives
    // 1.5 to 2, 2.49 to 2, -0.5 to -1 and -0.4 to 0. A repeated id starts from an empty glyph: 66
    // loses its x=1 when the later record gives only width=2.
    const StyleCase cases[] = {
        {"CRLF line ends",
         "info face=\"A\"\r\ncommon lineHeight=20 base=15 scaleW=64 scaleH=32\r\n"
         "page id=0 file=\"p.png\"\r\nchar id=65 x=1 y=2 width=3 height=4\r\n",
         {{65, 1, 2, 3, 4, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"CR alone ends a line too",
         common + "char id=65 x=1\rchar id=66 x=2\r",
         {{65, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {66, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"tabs and runs of spaces",
         common + "char\tid=65 \t x=1\t\ty=2      width=3 \t\n\t  char   id=66  x=9\n",
         {{65, 1, 2, 3, 0, 0, 0, 0, 0, 0}, {66, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"aligned columns with blanks after '='",
         common + "char id=  32 x=   5 y=  0 width=  3\nchar id= 255 x=  10\n",
         {{32, 5, 0, 3, 0, 0, 0, 0, 0, 0}, {255, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"a key without a value before the next key",
         common + "char id=65 width= x=4\n",
         {{65, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"letter fields holding a quote, a backslash, '=' and a space",
         common + "char id=34 letter=\"\"\" x=1\nchar id=92 letter=\"\\\" x=2\n"
                  "char id=61 letter=\"=\" x=3\nchar id=32 letter=\" \" x=4\n"
                  "char id=65 letter=\"A\" x=5 letter=\"x=99\"\n",
         {{32, 4, 0, 0, 0, 0, 0, 0, 0, 0},
          {34, 1, 0, 0, 0, 0, 0, 0, 0, 0},
          {61, 3, 0, 0, 0, 0, 0, 0, 0, 0},
          {65, 5, 0, 0, 0, 0, 0, 0, 0, 0},
          {92, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"fractional values round to nearest, halves away from zero",
         common + "char id=65 x=1.5 y=2.49 width=7.0 xoffset=-0.5 yoffset=-0.4 xadvance=9.99\n",
         {{65, 2, 2, 7, 0, -1, 0, 10, 0, 0}},
         {"p.png"}},
        {"blank and comment lines",
         "\n\n# made by hand\n   \n" + common + "\n# char id=1 x=1\n\t\nchar id=65 x=1\n\n",
         {{65, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"missing and wrong count lines count for nothing",
         common + "chars count=1\nchar id=65\nchar id=66\nchar id=67\nkernings count=900\n",
         {{65, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {66, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {67, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"glyph 0, negative offsets and padding",
         "info face=\"P\" padding=2,2,2,2 spacing=0,0\n" + common +
             "char id=0 x=0 y=0 width=9 height=13 xoffset=-2 yoffset=-1 xadvance=7 page=0 "
             "chnl=15\nchar id=106 x=10 y=0 width=8 height=19 xoffset=-4 yoffset=2 xadvance=6\n",
         {{0, 0, 0, 9, 13, -2, -1, 7, 0, 15}, {106, 10, 0, 8, 19, -4, 2, 6, 0, 0}},
         {"p.png"}},
        {"two pages with every glyph on page 0",
         "common lineHeight=20 base=15 scaleW=64 scaleH=32 pages=2\n"
         "page id=0 file=\"a_0.png\"\npage id=1 file=\"a_1.png\"\nchar id=65 x=1 page=0\n",
         {{65, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"a_0.png", "a_1.png"}},
        {"unquoted and spaced page file names",
         "page id=1 file=b.png\npage id=0 file=\"my page 0.png\"\nchar id=65\n",
         {{65, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"my page 0.png", "b.png"}},
        {"fields of a record in any order, a repeated id replaces",
         common + "char x=3 y=4 id=65\nchar id=66 x=1\nchar width=2 id=66\n",
         {{65, 3, 4, 0, 0, 0, 0, 0, 0, 0}, {66, 0, 0, 2, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"a char record without an id is dropped",
         common + "char x=3\nchar id=65\n",
         {{65, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
    };
    expectCases(cases);
}

TEST(FontDescriptor, ReadsTheHeaderAndKerningOfATextDescriptor)
{
    // There is no char record here, so the 7 expected as characterCount can come only from the
    // count line. The ten common values are nearly all different, to catch one being stored in
    // another's place.
    const FontDescriptor font =
        parse("common lineHeight=33 base=26 scaleW=512 scaleH=256 pages=3 packed=1 "
              "alphaChnl=1 redChnl=0 greenChnl=2 blueChnl=4\nchars count=7\n"
              "kerning first=65 second=86 amount=-2\nkerning first=65 second=86 amount=-3\n"
              "kerning first=128512 second=65 amount=1\nkerning first=1 second=2\n");
    EXPECT_EQ(std::make_tuple(font.lineHeight, font.base, font.scaleW, font.scaleH, font.pages,
                              font.packed, font.alphaChnl, font.redChnl, font.greenChnl,
                              font.blueChnl, font.characterCount),
              std::make_tuple(33, 26, 512, 256, 3, 1, 1, 0, 2, 4, 7));
    EXPECT_TRUE(font.hasCommon);
    // Four records leave two pairs: the first two share the key 65, 86. The id 128512 is larger
    // than 16 bits can hold, so it also shows that ids are not cut to that width.
    const std::vector<std::tuple<int, int, int>> expected{{65, 86, -3}, {128512, 65, 1}};
    EXPECT_EQ(kerningRows(font), expected); // the later amount wins; a pair without one is dropped
}

// ---------------------------------------------------------------------------
// XML
// ---------------------------------------------------------------------------
TEST(FontDescriptor, ReadsXmlWithEntitiesCommentsAndEitherQuote)
{
    // The glyph inside the comment has id 1 and must not turn up below. Attributes come in single
    // quotes, in double quotes and with blanks around '='. Glyph 38 has a separate closing tag and
    // an entity that does not exist in its letter, neither of which may cost the record or its x.
    const FontDescriptor font =
        parse("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE font>\n<font>\n"
              "<!-- <char id=\"1\"/> is a comment -->\n"
              "<common lineHeight='20' base = \"15\" scaleW=\"64\" scaleH=\"32\" pages=\"1\"/>\n"
              "<pages><page id=\"0\" file=\"R&amp;D &quot;1&quot; &#x4E2D;&#65;.png\"/></pages>\n"
              "<chars count=\"2\">\n"
              "<char letter=\"&lt;\" id=\"60\" x=\"1\" y=\"2\"/>\n"
              "<char id=\"34\" letter=\"&quot;\" x=\"3\" />\n"
              "<char id=\"38\" letter=\"&bogus;\" x=\"4\">\n</char>\n"
              "</chars><kernings count=\"1\"><kerning first=\"60\" second=\"34\" amount=\"-1\"/>"
              "</kernings></font>\n");
    // Three glyphs, by id and not by their order in the file; id 1 is absent because it stood in a
    // comment.
    const std::vector<GlyphRow> glyphs{{34, 3, 0, 0, 0, 0, 0, 0, 0, 0},
                                       {38, 4, 0, 0, 0, 0, 0, 0, 0, 0},
                                       {60, 1, 2, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(glyphRows(font), glyphs);
    // Fatal, because the next line reads the first name and there must be one.
    ASSERT_EQ(font.pageFiles.size(), 1u);
    // The character reference 4E2D (hexadecimal) becomes the three UTF-8 bytes E4 B8 AD, and 65
    // becomes A. The literal is split there because a hexadecimal escape takes every hex digit
    // that follows, so the A would be read as part of the escape before it.
    EXPECT_EQ(font.pageFiles[0], "R&D \"1\" \xE4\xB8\xAD"
                                 "A.png");
    EXPECT_EQ(font.base, 15);
    EXPECT_EQ(font.lineHeight, 20);
    EXPECT_EQ(font.kernings.size(), 1u);
}

// Cut at every byte: whatever is read is what the file says, since an element the cut ends
// inside is not read at all. Fault shown: a cut-off <char id="65 replacing the whole glyph 65
// read before it, or a cut-off <common base="1 giving base 1.
TEST(FontDescriptor, CutOffXmlKeepsWhatWasWhole)
{
    const FontModel model = smallFont();
    const std::string xml = writeXml(model);
    const std::vector<GlyphRow> glyphs = glyphRows(model);
    const auto kernings = kerningRows(model);
    // headerOf would not do here: it includes the page names, and a cut may fall after some pages
    // are read and before others. This one holds only what comes from the single common element,
    // plus whether it was seen.
    auto commonOf = [](const FontDescriptor& f)
    {
        return std::make_tuple(f.hasCommon, f.lineHeight, f.base, f.scaleW, f.scaleH, f.pages,
                               f.packed, f.alphaChnl, f.redChnl, f.greenChnl, f.blueChnl);
    };
    const auto fullCommon = commonOf(parse(xml));
    // A descriptor nothing was read into gives the values for a cut before the common element is
    // complete.
    const auto noCommon = commonOf(FontDescriptor());
    // Both ends are included, from the empty input to the whole document. Unlike cut JSON, each of
    // these parses must succeed, which parse itself checks. Every byte costs a full parse, so the
    // small model keeps the time down.
    for (std::size_t cut = 0; cut <= xml.size(); ++cut)
    {
        const FontDescriptor font = parse(xml.substr(0, cut));
        // Each row read must be one of the model's complete rows. A glyph with even one field
        // missing matches none of them, while having fewer glyphs than the model is allowed.
        for (const GlyphRow& row : glyphRows(font))
            EXPECT_NE(std::find(glyphs.begin(), glyphs.end(), row), glyphs.end())
                << "glyph " << std::get<0>(row) << ", cut at " << cut;
        for (const auto& row : kerningRows(font))
            EXPECT_NE(std::find(kernings.begin(), kernings.end(), row), kernings.end())
                << "cut at " << cut;
        const auto common = commonOf(font);
        // All of the common values or none: a mix would mean that an element was stored attribute
        // by attribute before its end was seen.
        EXPECT_TRUE(common == fullCommon || common == noCommon) << "cut at " << cut;
    }
}

// ---------------------------------------------------------------------------
// JSON
// ---------------------------------------------------------------------------
TEST(FontDescriptor, ReadsJsonInAnyOrderAndSkipsWhatItDoesNotKnow)
{
    // Appended or prepended by the cases that are about glyphs. It is a bare list of members
    // without braces, so each case places the braces and commas around it.
    const std::string common = "\"common\":{\"scaleW\":64,\"scaleH\":32},\"pages\":[\"p.png\"]";
    // A field after a nested value is still read (y is 2 behind the skipped objects), while fields
    // inside that value are not (x stays 1, not 99). The string "12px" gives 12 and page 0.2
    // rounds to 0. In the pages array five values that are not names each keep their place, so
    // g.png is page 6 and the list has seven entries. A second pages array replaces the first, but
    // a second chars array adds glyph 2 to glyph 1.
    const StyleCase cases[] = {
        {"members in any order, chars first",
         "{\"chars\":[{\"y\":2,\"x\":1,\"id\":65}],\"kernings\":[]," + common + "}",
         {{65, 1, 2, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"fractions round as text numbers do, exponents count",
         "{" + common +
             ",\"chars\":[{\"id\":65,\"x\":1.5,\"y\":2.49,\"width\":7.0,\"xoffset\":-0.5,"
             "\"yoffset\":-0.4,\"xadvance\":9.99,\"height\":1e1,\"page\":0.2}]}",
         {{65, 2, 2, 7, 10, -1, 0, 10, 0, 0}},
         {"p.png"}},
        {"char, index, letters and nested values are skipped, nested fields too",
         "{" + common +
             ",\"chars\":[{\"id\":65,\"index\":7,\"char\":\"A\",\"x\":1,"
             "\"extra\":{\"x\":99,\"id\":66,\"deeper\":[[{\"y\":5}]]},\"list\":[3,4],\"y\":2}]}",
         {{65, 1, 2, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"numbers written as strings convert as text, true is 1, null is nothing",
         "{" + common +
             ",\"chars\":[{\"id\":\"65\",\"x\":\"12px\",\"y\":true,\"width\":null,"
             "\"height\":false}]}",
         {{65, 12, 1, 0, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"a char without an id is dropped, a repeated id replaces",
         "{" + common +
             ",\"chars\":[{\"x\":3},{\"id\":66,\"x\":1},{\"id\":66,\"width\":2},7,[1],\"s\"]}",
         {{66, 0, 0, 2, 0, 0, 0, 0, 0, 0}},
         {"p.png"}},
        {"records only where the layout puts them",
         "{" + common +
             ",\"info\":{\"common\":{\"scaleW\":9},\"chars\":[{\"id\":1}]},"
             "\"extra\":{\"chars\":[{\"id\":2}]},\"chars\":{\"id\":3},"
             "\"kernings\":[{\"id\":4}]}",
         {},
         {"p.png"}},
        {"pages by their place; what is not a name leaves its place empty",
         "{\"pages\":[\"a.png\",5,{\"file\":\"x\"},[\"y\"],null,true,\"g.png\"],\"chars\":[]}",
         {},
         {"a.png", "", "", "", "", "", "g.png"}},
        {"a later member replaces, records add up",
         "{\"pages\":[\"a.png\"],\"pages\":[\"b.png\"],\"chars\":[{\"id\":1}],"
         "\"chars\":[{\"id\":2}]}",
         {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {"b.png"}},
    };
    expectCases(cases);
}

TEST(FontDescriptor, ReadsTheHeaderAndKerningOfAJsonDescriptor)
{
    // The common object comes after the kernings and has lineHeight twice; the later 34 wins. The
    // id 1114112 is one past the last Unicode code point, so its pair is dropped. The amount 40000
    // is held to 32767 and 1.5 rounds to 2.
    const FontDescriptor font =
        parse("{\"kernings\":[{\"first\":65,\"second\":86,\"amount\":-2},"
              "{\"amount\":-3,\"second\":86,\"first\":65},"
              "{\"first\":128512,\"second\":65,\"amount\":1.5},{\"first\":1,\"second\":2},"
              "{\"first\":1114112,\"second\":2,\"amount\":1},{\"first\":3,\"second\":4,"
              "\"amount\":40000}],"
              "\"common\":{\"lineHeight\":33,\"base\":26,\"scaleW\":512,\"scaleH\":256,"
              "\"pages\":3,\"packed\":true,\"alphaChnl\":1,\"redChnl\":0,\"greenChnl\":2,"
              "\"blueChnl\":4,\"lineHeight\":34},"
              "\"chars\":[{\"id\":1},{\"id\":-5},{\"id\":2},{\"id\":2}]}");
    // The last value, 4, counts the elements of the chars array, including the one with id -5 and
    // the repeated id 2. There is no count member in this layout to take it from.
    EXPECT_EQ(std::make_tuple(font.lineHeight, font.base, font.scaleW, font.scaleH, font.pages,
                              font.packed, font.alphaChnl, font.redChnl, font.greenChnl,
                              font.blueChnl, font.characterCount),
              std::make_tuple(34, 26, 512, 256, 3, 1, 1, 0, 2, 4, 4));
    EXPECT_TRUE(font.hasCommon);
    const std::vector<std::tuple<int, int, int>> expected{
        {3, 4, 32767}, {65, 86, -3}, {128512, 65, 2}};
    EXPECT_EQ(kerningRows(font), expected);
    // Of the four elements, -5 is dropped and the two with id 2 are one glyph, which leaves glyphs
    // 1 and 2.
    EXPECT_EQ(font.characters.size(), 2u);
}

TEST(FontDescriptor, RefusesJsonThatIsNotWellFormed)
{
    const struct
    {
        const char* name;
        // Each is one mistake in an otherwise plausible descriptor. Extensions that some readers
        // tolerate, such as comments, trailing commas and single quotes, are refused as well.
        std::string json;
        const char* says; // part of nlohmann's reason
    } cases[] = {
        {"a trailing comma", "{\"chars\":[{\"id\":65,}]}", "syntax error"},
        {"single quotes", "{'chars':[]}", "syntax error"},
        {"text after the object", "{\"chars\":[]} x", "syntax error"},
        {"a second object", "{}{}", "syntax error"},
        {"ill-formed UTF-8 in a name", "{\"pages\":[\"\xC3(\"]}", "UTF-8"},
        {"a control character in a string", "{\"pages\":[\"a\tb\"]}", "control character"},
        {"a number too large for a double", "{\"common\":{\"scaleW\":1e400}}", "overflow"},
        {"a comment", "{/* c */}", "syntax error"},
    };
    for (const auto& c : cases)
    {
        FontDescriptor font;
        const std::string error = refusal(c.json, font);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the sentence, without searching the rest of it.
        EXPECT_EQ(error.rfind("The JSON descriptor is not well-formed: ", 0), 0u) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // The library starts its messages with a bracketed exception name and number. That part is
        // to be removed before the reason is shown to a user.
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    }
}

// A page name is a file name, which would end at a NUL: one with \u0000 in it is refused, not
// cut short; elsewhere (the face name) the character is kept as it is.
TEST(FontDescriptor, RefusesAJsonPageNameHoldingANul)
{
    FontDescriptor font;
    // The escape is doubled so that the descriptor holds the six characters of a JSON escape; the
    // NUL exists only after JSON decoding. Pages are numbered from 0, so the second name is page
    // 1.
    EXPECT_EQ(refusal("{\"pages\":[\"a.png\",\"b\\u0000.png\"]}", font),
              "Page 1's file name holds a NUL character (\\u0000).");
    font = parse("{\"info\":{\"face\":\"a\\u0000b\"},\"pages\":[\"a.png\"]}");
    // The length is given explicitly because a string made from the bare literal would end at the
    // NUL and hold only "a".
    EXPECT_EQ(font.info.face, std::string("a\0b", 3));
    ASSERT_EQ(font.pageFiles.size(), 1u);
    EXPECT_EQ(font.pageFiles[0], "a.png");
}

// Cut at every byte: refused, and what was read before the cut is only whole records, since a
// record is written when its object closes. Fault shown: a cut-off {"id":65,"x":8 adding glyph
// 65 with x only, or a cut-off common giving its first members.
TEST(FontDescriptor, CutOffJsonIsRefusedAndKeepsOnlyWholeRecords)
{
    FontModel model = smallFont();
    // With these two set, the written JSON also has a distanceField object, so the cuts fall
    // inside that record too.
    model.fieldType = "msdf";
    model.distanceRange = "4";
    const std::string json = writeJson(model);
    const std::vector<GlyphRow> glyphs = glyphRows(model);
    const auto kernings = kerningRows(model);
    const FontDescriptor whole = parse(json);
    // The last cut takes away only the closing brace of the whole object. A longer part would be
    // complete JSON and would rightly be accepted, so the loop must not go past it.
    for (std::size_t cut = 0; cut <= json.rfind('}'); ++cut)
    {
        const std::string part = json.substr(0, cut);
        if (part.find('{') == std::string::npos)
            continue; // not yet JSON: a text descriptor of blanks
        // A new descriptor for each cut, so that whatever is found in it was read from this part.
        FontDescriptor font;
        const std::string error = refusal(part, font);
        for (const GlyphRow& row : glyphRows(font))
            EXPECT_NE(std::find(glyphs.begin(), glyphs.end(), row), glyphs.end())
                << "glyph " << std::get<0>(row) << ", cut at " << cut;
        for (const auto& row : kerningRows(font))
            EXPECT_NE(std::find(kernings.begin(), kernings.end(), row), kernings.end())
                << "cut at " << cut;
        // Either the header is complete or the four sizes are still 0. headerOf includes the page
        // names, so once the common values are present, every page name must be as well.
        EXPECT_TRUE(headerOf(font) == headerOf(whole) ||
                    std::make_tuple(font.lineHeight, font.base, font.scaleW, font.scaleH) ==
                        std::make_tuple(0, 0, 0, 0))
            << "cut at " << cut;
        // The field is the whole one or the default one. A type without its range, or a range
        // without its type, would equal neither.
        EXPECT_TRUE(font.distanceField == whole.distanceField ||
                    font.distanceField == viewer::DistanceField())
            << "cut at " << cut;
    }
}

// ---------------------------------------------------------------------------
// Binary structure
// ---------------------------------------------------------------------------
TEST(FontDescriptor, RefusesBrokenBinaryStructure)
{
    // A valid descriptor that several cases damage in one place, so that the refusal can be due
    // only to that change.
    const std::vector<unsigned char> good = writeBinary(smallFont());
    // Works on a copy, so the cases do not affect each other. The byte at `at` must exist, since
    // the vector's operator[] does not check.
    auto with = [&](std::size_t at, unsigned char value)
    {
        std::vector<unsigned char> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The block after the 4-byte header is the info block: type at 4, length at 5 to 8.
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        // A part of the message, enough to tell which check refused. Byte 8 is the highest byte of
        // a little-endian length, so 0x7F there claims about 2 GB. The cut at 7 leaves three of a
        // block header's five bytes. The short info, common and page blocks are fully present in
        // their input, so it is their contents that are refused and not a block that runs past the
        // end.
        const char* message;
    } cases[] = {
        {"header only, cut", {'B', 'M', 'F'}, "The binary descriptor ends inside its header."},
        {"version 2", with(3, 2), "Binary descriptor version 2 is not supported"},
        {"cut inside a block header", std::vector<unsigned char>(good.begin(), good.begin() + 7),
         "ends inside a block header"},
        {"a block longer than the file", with(8, 0x7F), "Block 1 of the binary descriptor runs"},
        {"cut inside the last block", std::vector<unsigned char>(good.begin(), good.end() - 1),
         "runs past its end"},
        {"an info block too short", {'B', 'M', 'F', 3, 1, 2, 0, 0, 0, 0, 0}, "info block"},
        {"a common block too short", {'B', 'M', 'F', 3, 2, 1, 0, 0, 0, 0}, "common block"},
        {"a page name without its NUL",
         {'B', 'M', 'F', 3, 3, 2, 0, 0, 0, 'a', 'b'},
         "not terminated"},
        {"a chars block of 19 bytes",
         []
         {
             // The length field says 19 and resize adds 19 zero bytes, so the block is complete
             // and fails only because 19 is not a multiple of 20.
             std::vector<unsigned char> b{'B', 'M', 'F', 3, 4, 19, 0, 0, 0};
             b.resize(b.size() + 19);
             return b;
         }(),
         "20-byte records"},
        {"a kerning block of 11 bytes",
         []
         {
             // Eleven bytes are one whole 10-byte record and one byte over, again with the block
             // complete, so a reader that only checked for at least one record would wrongly
             // accept it.
             std::vector<unsigned char> b{'B', 'M', 'F', 3, 5, 11, 0, 0, 0};
             b.resize(b.size() + 11);
             return b;
         }(),
         "10-byte records"},
    };
    for (const auto& c : cases)
    {
        // A new descriptor and message for each case, so that an error left by the case before
        // cannot satisfy the search below.
        FontDescriptor font;
        std::string error;
        EXPECT_FALSE(parseFontDescriptor(c.bytes.data(), c.bytes.size(), font, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(FontDescriptor, SkipsBinaryBlocksOfUnknownType)
{
    std::vector<unsigned char> bytes = writeBinary(smallFont());
    // A block of type 9 with the little-endian length 3 and then three bytes of data.
    const std::vector<unsigned char> extra{9, 3, 0, 0, 0, 'x', 'y', 'z'};
    // Right behind the 4-byte header, ahead of every block that matters. The reader has to step
    // over exactly 5 + 3 bytes; a step of any other size would put the following block headers out
    // of place.
    bytes.insert(bytes.begin() + 4, extra.begin(), extra.end());
    EXPECT_EQ(glyphRows(parse(bytes)), glyphRows(smallFont()));
}

// ---------------------------------------------------------------------------
// The distance field
// ---------------------------------------------------------------------------
TEST(FontDescriptor, ReadsTheDistanceFieldInTextXmlAndJson)
{
    using viewer::DistanceField;
    using viewer::DistanceFieldType;
    const struct
    {
        const char* type; // as written, null for no record
        const char* range;
        // An empty initialiser is the default field, which here means that the record was not
        // taken.
        DistanceField expected;
    } cases[] = {
        {"sdf", "4", {DistanceFieldType::Sdf, 4}},
        {"psdf", "8", {DistanceFieldType::Psdf, 8}},
        {"msdf", "2.5", {DistanceFieldType::Msdf, 2.5f}},
        {"mtsdf", "6", {DistanceFieldType::Mtsdf, 6}},
        {"MSDF", "4", {}},   // names are exact
        {"bitmap", "4", {}}, // a type nothing draws
        {"msdf", "0", {}},
        {"msdf", "-4", {}},
        {nullptr, nullptr, {}},
    };
    for (const auto& c : cases)
    {
        FontModel model = smallFont();
        // Without a type the model is left as smallFont made it, which is the case of a descriptor
        // with no such record. Type and range are null together, so testing one is enough.
        if (c.type)
        {
            model.fieldType = c.type;
            model.distanceRange = c.range;
        }
        // A std::string must not be made from a null pointer, hence the replacement for both.
        const std::string what =
            std::string(c.type ? c.type : "none") + " " + (c.range ? c.range : "");
        EXPECT_EQ(parse(writeText(model)).distanceField, c.expected) << "text, " << what;
        EXPECT_EQ(parse(writeXml(model)).distanceField, c.expected) << "XML, " << what;
        EXPECT_EQ(parse(writeJson(model)).distanceField, c.expected) << "JSON, " << what;
    }
    // A record needs both members, in any order; the last whole record that says one wins.
    const struct
    {
        const char* name;
        // Written out by hand, because the model's writers cannot produce a missing member, a
        // repeated record or a member of the wrong type. A float reaches about 3.4e38, so 1e39 is
        // beyond it although a double holds it with ease.
        std::string descriptor;
        DistanceField expected;
    } records[] = {
        {"text, no range", "distanceField fieldType=msdf\n", {}},
        {"text, no type", "distanceField distanceRange=4\n", {}},
        {"text, quoted, range first",
         "distanceField distanceRange=3 fieldType=\"sdf\"\n",
         {DistanceFieldType::Sdf, 3}},
        {"text, a later record wins",
         "distanceField fieldType=sdf distanceRange=3\ndistanceField fieldType=msdf "
         "distanceRange=5\n",
         {DistanceFieldType::Msdf, 5}},
        {"text, a later record saying nothing leaves it",
         "distanceField fieldType=sdf distanceRange=3\ndistanceField fieldType=no\n",
         {DistanceFieldType::Sdf, 3}},
        {"XML, anywhere",
         "<font><x><distanceField distanceRange='2' fieldType='psdf'/></x></font>",
         {DistanceFieldType::Psdf, 2}},
        {"JSON, a string range",
         "{\"distanceField\":{\"distanceRange\":\"4.5\",\"fieldType\":\"msdf\"}}",
         {DistanceFieldType::Msdf, 4.5f}},
        {"JSON, a type that is not a string",
         "{\"distanceField\":{\"fieldType\":1,\"distanceRange\":4}}",
         {}},
        {"JSON, only at the top",
         "{\"info\":{\"distanceField\":{\"fieldType\":\"sdf\",\"distanceRange\":4}}}",
         {}}, // Past float's range: no field, and no out-of-range conversion on the way (the clang
        // sanitizer build of the fuzzers reports one).
        {"text, a range past float's", "distanceField fieldType=sdf distanceRange=1e39\n", {}},
        {"JSON, a range past float's",
         "{\"distanceField\":{\"fieldType\":\"sdf\",\"distanceRange\":1e39}}",
         {}},
        {"JSON, a negative range past float's",
         "{\"distanceField\":{\"fieldType\":\"sdf\",\"distanceRange\":-1e39}}",
         {}},
    };
    // Each expected field was chosen to differ from the default or to be exactly it, so a record
    // wrongly taken and a record wrongly ignored both show.
    for (const auto& r : records)
        EXPECT_EQ(parse(r.descriptor).distanceField, r.expected) << r.name;
}

TEST(FontDescriptor, ReadsTheInfoRecordInEveryFormat)
{
    // The charset is not compared. The padding and spacing arrays are spread into single items,
    // since a tuple would otherwise hold pointers to them and compare addresses.
    auto infoOf = [](const FontInfo& i)
    {
        return std::make_tuple(i.face, i.size, i.bold, i.italic, i.unicode, i.stretchH, i.smooth,
                               i.aa, i.padding[0], i.padding[1], i.padding[2], i.padding[3],
                               i.spacing[0], i.spacing[1], i.outline);
    };
    // The face is a std::string on purpose: a bare literal would make the tuple hold a pointer.
    // The padding 4, 3, 2, 1 and spacing 8, 7 have different items, so a wrong order is noticed.
    const auto expected =
        std::make_tuple(std::string("Deja Vu"), -42, 1, 0, 1, 90, 1, 2, 4, 3, 2, 1, 8, 7, 2);
    const std::string text = "info face=\"Deja Vu\" size=-42 bold=1 italic=0 charset=\"\" "
                             "unicode=1 stretchH=90 smooth=1 aa=2 padding=4,3,2,1 spacing=8,7 "
                             "outline=2\n";
    // No italic attribute here, nor an italic member in the JSON below, although the text has
    // italic=0. The expected 0 shows that a missing one counts as off.
    const std::string xml = "<font><info face=\"Deja Vu\" size=\"-42\" bold=\"1\" "
                            "unicode=\"1\" stretchH=\"90\" smooth=\"1\" aa=\"2\" "
                            "padding=\"4,3,2,1\" spacing=\"8,7\" outline=\"2\"/></font>";
    // bold is written as true and must read as 1. The padding and spacing are arrays here, not the
    // comma-separated strings of text and XML.
    const std::string json = "{\"info\":{\"face\":\"Deja Vu\",\"size\":-42,\"bold\":true,"
                             "\"unicode\":1,\"stretchH\":90,\"smooth\":1,\"aa\":2,"
                             "\"padding\":[4,3,2,1],\"spacing\":[8,7],\"outline\":2}}";
    // The binary info block: size, bits (smooth, unicode, bold), charset, stretchH, aa,
    // padding, spacing, outline, the name.
    std::vector<unsigned char> binary{'B', 'M', 'F', 3, 1, 22, 0, 0, 0, 0xD6, 0xFF, 0x0B,
                                      0,   90,  0,   2, 4, 3,  2, 1, 8, 7,    2};
    // The block's stated length of 22 is 14 fixed bytes, the 7 letters of the name and its NUL, so
    // a name of another length needs another number there. D6 FF is the little-endian 16-bit form
    // of -42, and 0x0B sets bits 0, 1 and 3 for smooth, unicode and bold, leaving italic clear.
    for (char c : std::string("Deja Vu"))
        binary.push_back(static_cast<unsigned char>(c));
    binary.push_back(0);
    EXPECT_EQ(infoOf(parse(text).info), expected) << "text";
    EXPECT_EQ(infoOf(parse(xml).info), expected) << "XML";
    EXPECT_EQ(infoOf(parse(json).info), expected) << "JSON";
    EXPECT_EQ(infoOf(parse(binary).info), expected) << "binary";

    // Lists with items missing or unreadable leave those items 0; extra items are dropped.
    const struct
    {
        const char* name;
        std::string descriptor;
        // The unread items are spelt out as 0. In text, "1,,x,4,9" gives 1, 0, 0, 4: the empty and
        // the unreadable item keep their places and the fifth is dropped. In JSON a nested array
        // takes no place, so [[1],2,3,4,5] gives 2, 3, 4, 5.
        int padding[4];
        int spacing[2];
    } lists[] = {
        {"text, short lists", "info padding=5,6 spacing=9\n", {5, 6, 0, 0}, {9, 0}},
        {"text, a gap and extras", "info padding=1,,x,4,9 spacing=2,3,4\n", {1, 0, 0, 4}, {2, 3}},
        {"JSON, short arrays", "{\"info\":{\"padding\":[7],\"spacing\":[]}}", {7, 0, 0, 0}, {0, 0}},
        {"JSON, nested arrays skipped",
         "{\"info\":{\"padding\":[[1],2,3,4,5],\"spacing\":[6,7]}}",
         {2, 3, 4, 5},
         {6, 7}},
    };
    for (const auto& l : lists)
    {
        const FontInfo info = parse(l.descriptor).info;
        // Plain arrays do not compare by content. Copied into vectors they do, and a failure
        // prints the items.
        EXPECT_EQ(std::vector<int>(info.padding, info.padding + 4),
                  std::vector<int>(l.padding, l.padding + 4))
            << l.name;
        EXPECT_EQ(std::vector<int>(info.spacing, info.spacing + 2),
                  std::vector<int>(l.spacing, l.spacing + 2))
            << l.name;
    }
}

// ---------------------------------------------------------------------------
// Hostile descriptors
// ---------------------------------------------------------------------------
TEST(FontDescriptor, HugeCountsAllocateNothing)
{
    // The first count is the largest 32-bit int and the second is past even 64 bits. A reader that
    // reserved room for the stated number would allocate here; the records themselves are absent.
    const std::string text = "chars count=2147483647\nkernings count=99999999999999999999\n"
                             "common pages=65535\n";
    std::vector<unsigned char> binary{'B', 'M', 'F', 3, 4, 0xFF, 0xFF, 0xFF, 0x7F};
    // The descriptor, the message and both inputs exist before the count is taken, so only
    // allocations made by the parse fall between the two readings.
    FontDescriptor font;
    std::string error;
    long before = allocationCount();
    // The result is not looked at: this half of the test is only about what the parse allocates.
    parseFontDescriptor(reinterpret_cast<const unsigned char*>(text.data()), text.size(), font,
                        error);
    EXPECT_EQ(allocationCount() - before, 0);

    // A chars block claiming 2 GB in a 9-byte file: refused, and only its message allocates.
    before = allocationCount();
    // The input is the 4-byte header and a 5-byte block header with the length 0x7FFFFFFF. The
    // length must be compared with the bytes that are left before anything is sized by it.
    EXPECT_FALSE(parseFontDescriptor(binary.data(), binary.size(), font, error));
    EXPECT_LE(allocationCount() - before, 4);
}

// Every allocation of a parse, failed in turn: each is a refusal, none an exception.
TEST(FontDescriptor, RunningOutOfMemoryAnywhereIsARefusal)
{
    const std::vector<unsigned char> binary = writeBinary(smallFont());
    // The binary descriptor is put in a string too, with its NULs, so that all four formats run
    // through one loop. Everything is written before the first count, so the writers' allocations
    // are not among those failed.
    const std::string formats[] = {writeText(smallFont()), writeXml(smallFont()),
                                   std::string(binary.begin(), binary.end()),
                                   writeJson(smallFont())};
    for (const std::string& bytes : formats)
    {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        FontDescriptor font;
        std::string error;
        long before = allocationCount();
        // A first parse with no failure finds out how many allocations there are. Fatal, because
        // without a successful parse the number would say nothing about where to fail.
        ASSERT_TRUE(parseFontDescriptor(data, bytes.size(), font, error)) << error;
        const long allocations = allocationCount() - before;
        EXPECT_GT(allocations, 7) << bytes.substr(0, 8); // a glyph or more each
        // The first allocation is number 1, and 0 is used below to switch the failing off. The
        // loop relies on each parse allocating at least as often as the counted one; otherwise the
        // chosen allocation would not be reached and the parse would succeed.
        for (long n = 1; n <= allocations; ++n)
        {
            // Starts as true so that an exception, which skips the assignment, also fails the
            // expectation below and is not taken for a refusal.
            bool parsed = true;
            failAllocation(n);
            try
            {
                parsed = parseFontDescriptor(data, bytes.size(), font, error);
            }
            catch (...)
            {
                ADD_FAILURE() << "an exception escaped at allocation " << n;
            }
            // Switched off before the expectations, because reporting a failure allocates as well.
            failAllocation(0);
            EXPECT_FALSE(parsed) << "allocation " << n << " of " << bytes.substr(0, 8);
            // The same fixed sentence wherever the memory ran out. It also replaces whatever the
            // message held after the previous round.
            EXPECT_EQ(error, "There is not enough memory to read the descriptor.");
        }
    }
}

TEST(FontDescriptor, AbsurdIdsAndPagesAreDroppedAndValuesClamp)
{
    // Each limit is tried on both sides: page ids 255 and 256, character ids 1114111 and 1114112,
    // and negative ids. An id out of range drops its record, while a value out of range is held to
    // the nearest one its field can take.
    const FontDescriptor font =
        parse("common scaleW=99999999999999 scaleH=-5 lineHeight=-99999999999\n"
              "page id=256 file=\"far.png\"\npage id=-1 file=\"neg.png\"\n"
              "page id=255 file=\"last.png\"\n"
              "char id=1114112 x=1\nchar id=-1 x=1\nchar id=1114111 x=70000 y=-70000 page=300\n"
              "kerning first=1114112 second=65 amount=3\nkerning first=65 second=-2 amount=3\n"
              "kerning first=65 second=66 amount=40000\n");
    // One glyph is left, the last code point of Unicode. Its x of 70000 becomes 32767 and its y of
    // -70000 becomes -32768. Its page stays 300, although names are kept only for pages up to 255.
    const std::vector<GlyphRow> glyphs{{1114111, 32767, -32768, 0, 0, 0, 0, 0, 300, 0}};
    EXPECT_EQ(glyphRows(font), glyphs);
    EXPECT_EQ(font.scaleW, 2147483647);
    EXPECT_EQ(font.scaleH, -5);
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
    // applied only after the number is read.
    EXPECT_EQ(font.lineHeight, -2147483647 - 1);
    // The highest accepted page id is 255, so the list has 256 entries, and those without a record
    // are empty names. Fatal because the lines below index into it.
    ASSERT_EQ(font.pageFiles.size(), 256u);
    EXPECT_EQ(font.pageFiles[255], "last.png");
    EXPECT_EQ(font.pageFiles[0], "");
    const std::vector<std::tuple<int, int, int>> kernings{{65, 66, 32767}};
    EXPECT_EQ(kerningRows(font), kernings);

    // The same in JSON, where numbers also come with exponents past any integer.
    std::string pages;
    // Three hundred names, p0 to p299, with a comma before each but the first. In JSON a page's id
    // is its place in the array, so going past the limit takes that many entries.
    for (int i = 0; i < 300; ++i)
        pages += (i ? ",\"p" : "\"p") + std::to_string(i) + "\"";
    const FontDescriptor json =
        parse("{\"common\":{\"scaleW\":1e300,\"scaleH\":-5,\"lineHeight\":-1e300},"
              "\"pages\":[" +
              pages +
              "],"
              "\"chars\":[{\"id\":1114112,\"x\":1},{\"id\":-1,\"x\":1},{\"id\":1e300},"
              "{\"id\":1114111,\"x\":7e4,\"y\":-70000,\"page\":300}],"
              "\"kernings\":[{\"first\":1114112,\"second\":65,\"amount\":3},"
              "{\"first\":65,\"second\":-2,\"amount\":3},"
              "{\"first\":65,\"second\":66,\"amount\":4e4}]}");
    // The same expected rows as for text: 7e4 is held to 32767 just as 70000 is, and the glyph
    // with the id 1e300 is dropped like any other id out of range.
    EXPECT_EQ(glyphRows(json), glyphs);
    EXPECT_EQ(json.scaleW, 2147483647);
    EXPECT_EQ(json.scaleH, -5);
    EXPECT_EQ(json.lineHeight, -2147483647 - 1);
    ASSERT_EQ(json.pageFiles.size(), 256u);
    // The names from p256 on are dropped and do not overwrite the last place.
    EXPECT_EQ(json.pageFiles[255], "p255");
    EXPECT_EQ(kerningRows(json), kernings);
}

TEST(FontDescriptor, ReadsATenMegabyteLine)
{
    // One line: a glyph record whose letter field runs for 10 MB, then its x.
    std::string line = "char id=65 letter=\"";
    // That is 10,485,760 characters, each of which would separate a key from its value outside the
    // quotes. The x after them is found only if the quoted text is passed over as a whole.
    line.append(10u << 20, '=');
    line += "\" x=7\n";
    EXPECT_EQ(glyphRows(parse(line)), (std::vector<GlyphRow>{{65, 7, 0, 0, 0, 0, 0, 0, 0, 0}}));

    // And 10 MB of a line made of nothing but separators and half fields.
    std::string noise = "char id=66 ";
    // Each round adds four bytes, so 2,621,440 rounds make 10 MB. A reader that went back to the
    // start of the line for each half field would take far too long here.
    for (int i = 0; i < (10 << 20) / 4; ++i)
        noise += "= \t=";
    // The id at the start of the line still makes its glyph, and none of the noise makes another.
    EXPECT_EQ(parse(noise).characters.size(), 1u);
}

// Both libraries read without recursion: nesting a million deep costs no stack.
TEST(FontDescriptor, ReadsXmlAndJsonNestedAMillionDeep)
{
    constexpr std::size_t DEPTH = 1000000;
    // None of these elements is ever closed. That is accepted, as for any XML that ends early, and
    // the glyph counts because its own element is complete and may stand at any depth.
    std::string xml = "<font>";
    for (std::size_t i = 0; i < DEPTH; ++i)
        xml += "<a>";
    xml += "<char id=\"65\" x=\"3\"/>";
    EXPECT_EQ(glyphRows(parse(xml)), (std::vector<GlyphRow>{{65, 3, 0, 0, 0, 0, 0, 0, 0, 0}}));

    // Here every bracket must be closed, since JSON that ends early is refused. The arrays stand
    // where the info object would and are skipped, and the chars after them show that the reader
    // came out at the right level again.
    std::string json = "{\"info\":";
    json.append(DEPTH, '[');
    json.append(DEPTH, ']');
    json += ",\"chars\":[{\"id\":65,\"x\":3}]}";
    EXPECT_EQ(glyphRows(parse(json)), (std::vector<GlyphRow>{{65, 3, 0, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST(FontDescriptor, ReadsAMillionKerningLines)
{
    std::string text = "common scaleW=8 scaleH=8\n";
    // Quotient and remainder by 1000 run through every combination of 1000 first and 1000 second
    // ids, both from 32 to 1031, so no pair is repeated. A repeated one would make the size below
    // smaller than the number of lines.
    for (int i = 0; i < 1000000; ++i)
        text += "kerning first=" + std::to_string(32 + i / 1000) +
                " second=" + std::to_string(32 + i % 1000) + " amount=-1\n";
    const FontDescriptor font = parse(text);
    EXPECT_EQ(font.kernings.size(), 1000000u);
    // The last line, i = 999999, is the pair 1031, 1031. at() throws if it is missing rather than
    // adding it.
    EXPECT_EQ(font.kernings.at({32 + 999, 32 + 999}), -1);
}

// ---------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------
std::vector<long> decodeAll(const std::string& text)
{
    std::vector<long> out;
    // decodeUtf8 takes the pointer by reference and moves it past what it read. The loop ends at
    // the first NUL, so the texts given to it must not hold one.
    for (const char* p = text.c_str(); *p != '\0';)
    {
        const char* before = p;
        out.push_back(decodeUtf8(p));
        EXPECT_GT(p, before);                     // every step moves on
        EXPECT_LE(p, text.c_str() + text.size()); // and never past the terminator
    }
    return out;
}

TEST(FontUtf8, DecodesWellFormedTextAndReplacesEachMaximalSubpart)
{
    // One X stands for one replaced stretch of bytes, not necessarily for one byte.
    constexpr long X = UTF8_INVALID;
    const struct
    {
        const char* name;
        std::string text;
        // The bytes of a sequence that could still have become valid are replaced together: E4 B8
        // before an A gives one X, and so does F0 9F 98 at the end. A byte that can never continue
        // its lead is replaced separately, so the surrogate ED A0 80 gives three and the overlong
        // E0 80 AF three as well.
        std::vector<long> expected;
    } cases[] = {
        {"ASCII", "Ab", {'A', 'b'}},
        {"two, three and four bytes",
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         {0xE9, 0x4E2D, 0x1F600}},
        {"the ends of the ranges",
         "\xC2\x80\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
         {0x80, 0x7FF, 0xFFFD, 0x10FFFF}},
        {"a lone continuation byte",
         "a\x80"
         "b",
         {'a', X, 'b'}},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", {X, X, X, X, X}},
        {"a surrogate", "\xED\xA0\x80", {X, X, X}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {X, X, X, X}},
        {"F5 and FF", "\xF5\xFF", {X, X}},
        {"a sequence cut by the next lead byte",
         "\xE4\xB8"
         "A\xF0\x9F\x98"
         "B",
         {X, 'A', X, 'B'}},
        {"a sequence cut by the terminator", "A\xF0\x9F\x98", {'A', X}},
        {"a lead byte just before the terminator", "A\xC3", {'A', X}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeAll(c.text), c.expected) << c.name;
}

// A font with glyph 0, U+FFFD and kerning, set up by hand: measuring needs no context.
void fillSmallFont(BitmapFontData& font, bool withZero, bool withReplacement)
{
    // Read through the text parser, so the glyphs are the same ones the format tests check. Only
    // the two maps are handed over; the font's other members keep their defaults, and measuring at
    // scale 1 gives the plain sums of the advances.
    FontDescriptor parsed = parse(writeText(smallFont()));
    // Only the glyph goes; kerning pairs are left as they are.
    if (!withZero)
        parsed.characters.erase(0);
    if (!withReplacement)
        parsed.characters.erase(0xFFFD);
    font.characters = parsed.characters;
    font.kernings = parsed.kernings;
}

TEST(FontUtf8, MeasuresCodePointsWithKerningAndTheFallbacks)
{
    // Advances: glyph 0 8, A 8, B 7, e-acute 7, U+4E2D 11, U+FFFD 9, U+1F600 13.
    // Kerning: A B -1, B e-acute +2, e-acute U+4E2D -3, U+4E2D U+1F600 +1.
    const struct
    {
        const char* name;
        const char* text;
        bool zero, replacement;
        // Written as the sum it comes from, each kerning amount behind the advance of the pair's
        // second character. The first case is 45. For "AzB" without glyph 0 the width is 15 and
        // not 14, because the z between them keeps the A B pair's -1 from applying.
        int width;
    } cases[] = {
        {"kerning across code points of every length", "AB\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         true, true, 8 + 7 - 1 + 7 + 2 + 11 - 3 + 13 + 1},
        {"no kerning before the first character", "B", true, true, 7},
        {"an unknown character draws glyph 0", "AzB", true, true, 8 + 8 + 7},
        {"an unknown character without glyph 0 takes no space and breaks the pair", "AzB", false,
         true, 8 + 7},
        {"ill-formed bytes draw U+FFFD", "A\xFF\xC3", true, true, 8 + 9 + 9},
        {"ill-formed bytes draw glyph 0 without U+FFFD", "A\xFF", true, false, 8 + 8},
        {"ill-formed bytes without either draw nothing",
         "A\xFF"
         "B",
         false, false, 8 + 7},
        {"an empty text", "", true, true, 0},
    };
    for (const auto& c : cases)
    {
        // A new font for each case, since the cases differ in which fallbacks it has.
        BitmapFontData font;
        fillSmallFont(font, c.zero, c.replacement);
        // Taken before measuring. A lookup with a map's operator[] would add an entry for each
        // unknown character or pair, and later measurements would then find it.
        const std::size_t glyphs = font.characters.size();
        const std::size_t pairs = font.kernings.size();
        EXPECT_EQ(font.getTextWidthUtf8(c.text), c.width) << c.name;
        EXPECT_EQ(font.characters.size(), glyphs) << c.name; // the tables never grow
        EXPECT_EQ(font.kernings.size(), pairs) << c.name;
    }
}

TEST(FontUtf8, WidthFollowsScaleAsTheByteEntryDoes)
{
    BitmapFontData font;
    fillSmallFont(font, true, true);
    // The two scales differ, so the 21 below also shows that the width follows the first one and
    // not the second, which would give 42.
    font.setScale(1.5f, 3);
    EXPECT_EQ(font.getTextWidthUtf8("AB"), 21); // (8 + 7 - 1) * 1.5
    EXPECT_EQ(font.getTextWidthUtf8(nullptr), 0);
    EXPECT_EQ(font.getTextWidthUtf8("AB"), font.getTextWidth("AB")); // same rounding
}

// The flat tables the UTF-8 entries read follow the maps: a second pass whose entries may land
// where the first one's were, glyphs inserted by hand (read from the maps until the tables are
// made again) and a glyph changed in place.
TEST(FontUtf8, MeasuresWhatTheTablesHoldAfterEveryChange)
{
    // The first descriptor has only A, so "AA" is 5 + 5 - 1 = 9.
    BitmapFontData font;
    font.parseDescriptor("char id=65 xadvance=5\nkerning first=65 second=65 amount=-1\n");
    EXPECT_EQ(font.getTextWidthUtf8("AA"), 9);
    font.parseDescriptor("char id=66 xadvance=7\nkerning first=66 second=66 amount=-2\n");
    // The second parse replaces the first font. A is gone and there is no glyph 0 to stand in for
    // it, so the text has no width; a 9 here would mean that the old entries were still being
    // read.
    EXPECT_EQ(font.getTextWidthUtf8("AA"), 0);
    // 7 + 7 - 2.
    EXPECT_EQ(font.getTextWidthUtf8("BB"), 12);
    ASSERT_NE(font.glyphTable(), nullptr);

    BitmapCharacter c;
    c.xadvance = 3;
    // Inserted directly into the map, without any call that would tell the font of it.
    font.characters[67] = c;
    // The table no longer matches the map, so it is not offered to callers. The width below, 7 + 3
    // = 10, must come out right even so.
    EXPECT_EQ(font.glyphTable(), nullptr);
    EXPECT_EQ(font.getTextWidthUtf8("BC"), 10);
    font.rebuildGlyphTable();
    ASSERT_NE(font.glyphTable(), nullptr);
    // The same text before and after the rebuild: the table and the maps have to give one answer.
    EXPECT_EQ(font.getTextWidthUtf8("BC"), 10);

    // This changes a glyph without changing how many there are, and the two lines below swap one
    // kerning pair for another, so their number stays 1 as well. Comparing sizes would not reveal
    // any of it.
    font.characters[66].xadvance = 4;
    font.kernings.erase({66, 66});
    font.kernings[{66, 67}] = 1;
    // 4 + 4 + 3 for the advances and 1 for the new pair B C. The removed pair B B must no longer
    // take its 2 away, and the old advance of 7 must not be used.
    EXPECT_EQ(font.getTextWidthUtf8("BBC"), 12);
    font.rebuildGlyphTable();
    // Rebuilding must change nothing that a caller can measure.
    EXPECT_EQ(font.getTextWidthUtf8("BBC"), 12);
}

} // namespace
