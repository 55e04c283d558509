// Fonts loaded from their files on a real OpenGL context: every format with all its pages, the
// channel each page's coverage comes from, UTF-8 text drawn glyph by glyph from the right page,
// every refusal (which must leave the font as it was), and the checked loadFont.
//
// Sections, in order: loading and drawing; where coverage comes from; refusals; the checked
// loadFont.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FontDirTest.h"
#include "FontDrawingTest.h"
#include "FontFixtures.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextBatch.h>
#include <viewer/font/TextLayout.h>
#include <viewer/image/Bmp.h>
#include <viewer/text/FontData.h>

namespace
{

namespace fs = std::filesystem;

constexpr int TARGET_WIDTH = 96;
constexpr int TARGET_HEIGHT = 40;
constexpr int PAGE_WIDTH = 32;
constexpr int PAGE_HEIGHT = 24;

// A pattern of full and empty texels that differs between seeds, so a glyph drawn from the wrong
// page or channel shows.
unsigned char patternTexel(int x, int y, int seed)
{
    return (x * 7 + y * 3 + seed) % 3 == 0 ? 255 : 0;
}

// One coverage plane with each listed glyph's rectangle filled with its own pattern.
std::vector<unsigned char> coveragePlane(const FontModel& model, int page, int seed)
{
    std::vector<unsigned char> plane(PAGE_WIDTH * PAGE_HEIGHT, 0);
    for (const ModelGlyph& g : model.glyphs)
    {
        if (g.page != page)
            continue;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x)
                plane[y * PAGE_WIDTH + x] = patternTexel(x, y, seed + g.id);
    }
    return plane;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

bool writeGreyBmp(const fs::path& path, const std::vector<unsigned char>& plane)
{
    Image::Bmp writer;
    return writer.save(path.c_str(), PAGE_WIDTH, -PAGE_HEIGHT, 1, plane.data());
}

// The descriptor's tables as plain rows, to compare fonts with.
using Row = std::tuple<int, int, int, int, int, int, int, int, int>;

std::vector<Row> glyphRows(const BitmapFontData& font)
{
    std::vector<Row> rows;
    for (const auto& [id, g] : font.characters)
        rows.emplace_back(id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance,
                          g.page);
    return rows;
}

auto stateOf(const BitmapFontData& font)
{
    const viewer::DistanceField field = font.getDistanceField();
    return std::make_tuple(glyphRows(font), font.kernings, font.textureIds, font.lineHeight,
                           font.base, font.scaleW, font.scaleH, font.characterCount,
                           static_cast<int>(field.type), field.range);
}

class FontFile : public FontDirTest
{
protected:
    void SetUp() override
    {
        openTargetAndDir(TARGET_WIDTH, TARGET_HEIGHT, "font_file_test_XXXXXX");
    }

    // The two-page fixture font: glyph 0, 'A' and U+1F600 on page 0 (an 8-bit BMP), 'B', U+FFFD
    // and U+4E2D on page 1 (a grey PNG), at the same rectangles, with kerning across them.
    FontModel twoPageFont() const
    {
        FontModel font;
        font.scaleW = PAGE_WIDTH;
        font.scaleH = PAGE_HEIGHT;
        font.pages = {"pages/a_0.bmp", "a_1.png"};
        //            id       x   y  w  h  xoff yoff adv page chnl
        font.glyphs = {
            {0, 1, 1, 6, 8, 0, 2, 8, 0, 15},         {65, 9, 1, 7, 9, 1, 1, 9, 0, 15},
            {0x1F600, 18, 2, 8, 8, -1, 3, 9, 0, 15}, {66, 1, 1, 6, 8, 0, 2, 8, 1, 15},
            {0xFFFD, 9, 1, 7, 9, 1, 1, 9, 1, 15},    {0x4E2D, 18, 2, 8, 8, -1, 3, 9, 1, 15}};
        font.kernings = {{65, 66, -2}, {0x1F600, 0x4E2D, 3}};
        return font;
    }

    void writeTwoPageFont(const FontModel& font)
    {
        fs::create_directories(dir / "pages");
        ASSERT_TRUE(writeGreyBmp(dir / "pages/a_0.bmp", coveragePlane(font, 0, 0)));
        const std::vector<unsigned char> page1 = coveragePlane(font, 1, 1);
        ASSERT_TRUE(writePng((dir / "a_1.png").string(), PAGE_WIDTH, PAGE_HEIGHT, 1, page1.data()));
        writeFile(dir / "font.fnt", writeText(font));
        writeFile(dir / "font.xml", writeXml(font));
        writeFile(dir / "font.bin", writeBinary(font));
        writeFile(dir / "font.json", writeJson(font));
    }

    // A glyph's corner: the top left of its rectangle in window pixels (y up).
    struct Placed
    {
        int id, left, top;
    };

    static const ModelGlyph& glyphOf(const FontModel& font, int id)
    {
        const ModelGlyph* g = nullptr;
        for (const ModelGlyph& candidate : font.glyphs)
            if (candidate.id == id)
                g = &candidate;
        return *g;
    }

    // The red channel the glyphs should give, each at its corner.
    std::vector<unsigned char> painted(const FontModel& font, const std::vector<Placed>& glyphs,
                                       const std::vector<std::vector<unsigned char>>& planes) const
    {
        std::vector<unsigned char> image(TARGET_WIDTH * TARGET_HEIGHT, 0);
        for (const Placed& p : glyphs)
        {
            const ModelGlyph& g = glyphOf(font, p.id);
            for (int r = 0; r < g.height; ++r)
                for (int c = 0; c < g.width; ++c)
                {
                    const int x = p.left + c, y = p.top - 1 - r;
                    if (x >= 0 && x < TARGET_WIDTH && y >= 0 && y < TARGET_HEIGHT)
                        image[y * TARGET_WIDTH + x] =
                            planes[g.page][(g.y + r) * PAGE_WIDTH + g.x + c];
                }
        }
        return image;
    }

    // The red channel drawing the listed glyphs (id, page plane) from (x0, y0) should give.
    std::vector<unsigned char> expected(const FontModel& font, const std::vector<int>& ids,
                                        const std::vector<std::vector<unsigned char>>& planes,
                                        int x0, int y0) const
    {
        std::vector<Placed> glyphs;
        int pen = 0;
        int previous = -1;
        for (int id : ids)
        {
            const ModelGlyph& g = glyphOf(font, id);
            for (const ModelKerning& k : font.kernings)
                if (k.first == previous && k.second == id)
                    pen += k.amount;
            glyphs.push_back({id, x0 + pen + g.xoffset, y0 + font.base - g.yoffset});
            pen += g.xadvance;
            previous = id;
        }
        return painted(font, glyphs, planes);
    }

    std::vector<unsigned char> drawn(BitmapFontData& font, const char* text, int x0, int y0)
    {
        target->clear();
        font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
        font.setColor(1, 1, 1, 1);
        font.drawTextUtf8(static_cast<float>(x0), static_cast<float>(y0), text);
        return target->readChannel(0);
    }
};

int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

int inked(const std::vector<unsigned char>& image)
{
    int n = 0;
    for (unsigned char v : image)
        n += v != 0;
    return n;
}

// ---------------------------------------------------------------------------
// Loading and drawing
// ---------------------------------------------------------------------------
TEST_F(FontFile, EveryFormatLoadsAllPagesAndDrawsEachGlyphFromItsOwnPage)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model);
    const std::vector<std::vector<unsigned char>> planes{coveragePlane(model, 0, 0),
                                                         coveragePlane(model, 1, 1)};
    // "A B U+1F600 U+4E2D": both pages, both kerning pairs, ids past 16 bits.
    const char* text = "AB\xF0\x9F\x98\x80\xE4\xB8\xAD";
    const std::vector<int> ids{65, 66, 0x1F600, 0x4E2D};

    std::vector<Row> first;
    for (const char* name : {"font.fnt", "font.xml", "font.bin", "font.json"})
    {
        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile((dir / name).c_str())) << name << font.getErrorMessage();
        EXPECT_EQ(font.getErrorMessage(), "No error.");
        EXPECT_EQ(font.textureIds.size(), 2u) << name;
        EXPECT_EQ(font.characters.count(0x1F600), 1u) << name;
        EXPECT_EQ(font.lineHeight, 20);
        EXPECT_EQ(font.scaleW, PAGE_WIDTH);
        if (first.empty())
            first = glyphRows(font);
        EXPECT_EQ(glyphRows(font), first) << name; // identical tables from the four formats
        EXPECT_EQ(font.getDistanceField(), viewer::DistanceField()) << name;

        const std::vector<unsigned char> want = expected(model, ids, planes, 3, 8);
        const std::vector<unsigned char> got = drawn(font, text, 3, 8);
        EXPECT_GT(inked(want), 60);
        EXPECT_EQ(differingPixels(got, want), 0) << name;
        EXPECT_EQ(font.getTextWidthUtf8(text), 9 + 8 - 2 + 9 + 9 + 3);
    }
}

// Each line of `text` through `edit`, which may return several lines or none.
std::string editLines(const std::string& text, const std::function<std::string(std::string)>& edit)
{
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size())
    {
        const std::size_t end = text.find('\n', begin);
        out += edit(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return out;
}

bool startsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

TEST_F(FontFile, DescriptorsInEveryRealStyleLoadAndDraw)
{
    FontModel onOnePage = twoPageFont();
    for (ModelGlyph& g : onOnePage.glyphs)
    {
        if (g.page == 1)
            g.page = 0, g.y += 12; // below page 0's glyphs
    }
    const struct
    {
        const char* name;
        FontModel model;
        std::function<std::string(std::string)> edit;
    } cases[] = {
        {"CRLF line ends", twoPageFont(), [](std::string l) { return l + "\r\n"; }},
        {"tabs and runs of spaces", twoPageFont(),
         [](std::string l)
         {
             std::string out;
             for (char c : l)
                 out += c == ' ' ? std::string(" \t  ") : std::string(1, c);
             return "\t" + out + "   \n";
         }},
        {"letter fields holding a quote, a backslash and '='", twoPageFont(),
         [](std::string l)
         {
             if (!startsWith(l, "char id="))
                 return l + "\n";
             const std::size_t space = l.find(' ', 5);
             const char* letter = l[8] == '6'   ? " letter=\"\"\""
                                  : l[8] == '0' ? " letter=\"\\\""
                                                : " letter=\"=\"";
             return l.substr(0, space) + letter + l.substr(space) + " letter=\" \"\n";
         }},
        {"fractions in the whole-number fields", twoPageFont(),
         [](std::string l)
         {
             if (!startsWith(l, "char "))
                 return l + "\n";
             // Offsets and advances keep their fractions (drawn at fractional pens, tested on
             // their own); every other number rounds back down to the same whole value.
             std::string out;
             std::size_t fieldBegin = 0;
             for (std::size_t i = 0; i < l.size(); ++i)
             {
                 out += l[i];
                 if (l[i] == ' ')
                     fieldBegin = i + 1;
                 const bool numberEnds = i + 1 == l.size() || l[i + 1] == ' ';
                 const std::string key = l.substr(fieldBegin, l.find('=', fieldBegin) - fieldBegin);
                 const bool keepsFraction =
                     key == "xoffset" || key == "yoffset" || key == "xadvance";
                 if (l[i] >= '0' && l[i] <= '9' && numberEnds && !keepsFraction)
                     out += ".4";
             }
             return out + "\n";
         }},
        {"blank and comment lines", twoPageFont(),
         [](std::string l) { return "\n# " + l + "\n   \n" + l + "\n\n"; }},
        {"aligned columns", twoPageFont(),
         [](std::string l)
         {
             if (!startsWith(l, "char ") && !startsWith(l, "kerning "))
                 return l + "\n";
             std::string out;
             for (char c : l)
                 out += c == '=' ? std::string("=   ") : std::string(1, c);
             return out + "\n";
         }},
        {"no count lines", twoPageFont(),
         [](std::string l)
         { return startsWith(l, "chars ") || startsWith(l, "kernings ") ? "" : l + "\n"; }},
        {"wrong count lines", twoPageFont(),
         [](std::string l)
         {
             return startsWith(l, "chars ")      ? "chars count=2\n"
                    : startsWith(l, "kernings ") ? "kernings count=100000\n"
                                                 : l + "\n";
         }},
        {"padding in the info line", twoPageFont(),
         [](std::string l)
         {
             return startsWith(l, "info ") ? "info face=\"P\" size=20 padding=2,3,2,3 spacing=0,0\n"
                                           : l + "\n";
         }},
        {"two pages with every glyph on page 0", onOnePage, [](std::string l) { return l + "\n"; }},
    };
    // Every glyph of the font (two pages, negative offsets, kerning, glyph 0 for 'z').
    const char* text = "AB\xF0\x9F\x98\x80\xE4\xB8\xADz\xEF\xBF\xBD";
    const std::vector<int> ids{65, 66, 0x1F600, 0x4E2D, 0, 0xFFFD};
    for (const auto& c : cases)
    {
        writeTwoPageFont(c.model);
        writeFile(dir / "style.fnt", editLines(writeText(c.model), c.edit));
        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile((dir / "style.fnt").c_str()))
            << c.name << ": " << font.getErrorMessage();
        EXPECT_EQ(font.textureIds.size(), 2u) << c.name;
        const std::vector<std::vector<unsigned char>> planes{coveragePlane(c.model, 0, 0),
                                                             coveragePlane(c.model, 1, 1)};
        const std::vector<unsigned char> want = expected(c.model, ids, planes, 2, 8);
        EXPECT_GT(inked(want), 80) << c.name;
        EXPECT_EQ(differingPixels(drawn(font, text, 2, 8), want), 0) << c.name;
    }
}

TEST_F(FontFile, MissingAndIllFormedCharactersDrawTheirStandIns)
{
    FontModel model = twoPageFont();
    writeTwoPageFont(model);
    const std::vector<std::vector<unsigned char>> planes{coveragePlane(model, 0, 0),
                                                         coveragePlane(model, 1, 1)};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str())) << font.getErrorMessage();
    // 'z' is missing: glyph 0. 0xFF and a cut sequence are ill-formed: U+FFFD.
    EXPECT_EQ(differingPixels(drawn(font, "Az\xFF\xE4\xB8", 2, 8),
                              expected(model, {65, 0, 0xFFFD, 0xFFFD}, planes, 2, 8)),
              0);

    // Without U+FFFD, ill-formed bytes draw glyph 0 too.
    model.glyphs.erase(model.glyphs.begin() + 4);
    writeFile(dir / "nofffd.fnt", writeText(model));
    ASSERT_TRUE(font.loadFontFile((dir / "nofffd.fnt").c_str())) << font.getErrorMessage();
    EXPECT_EQ(differingPixels(drawn(font,
                                    "A\xFF"
                                    "B",
                                    2, 8),
                              expected(model, {65, 0, 66}, planes, 2, 8)),
              0);
}

// drawText takes a missing character as an empty glyph without adding one to the tables, so
// drawTextUtf8 still draws glyph 0 for it afterwards and the font's pairs stay its own.
TEST_F(FontFile, DrawTextLeavesTheTablesSoUtf8StillDrawsTheMissingGlyphBox)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model);
    const std::vector<std::vector<unsigned char>> planes{coveragePlane(model, 0, 0),
                                                         coveragePlane(model, 1, 1)};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str())) << font.getErrorMessage();
    const std::size_t glyphs = font.characters.size();
    const std::size_t pairs = font.kernings.size();
    const std::vector<unsigned char> box = expected(model, {65, 0}, planes, 2, 8);
    EXPECT_EQ(differingPixels(drawn(font, "Az", 2, 8), box), 0);

    // drawText: 'z' takes no space and shows nothing; "zA" is a pair the font lacks.
    target->clear();
    EXPECT_EQ(font.drawText(2, 8, "AzAB"), font.getTextWidthUtf8("AAB"));
    EXPECT_EQ(font.getTextWidth("zzA"), 9);
    EXPECT_EQ(font.characters.size(), glyphs);
    EXPECT_EQ(font.kernings.size(), pairs);
    EXPECT_EQ(font.characters.count('z'), 0u);

    EXPECT_EQ(differingPixels(drawn(font, "Az", 2, 8), box), 0); // the box is still drawn
    EXPECT_EQ(font.getTextWidthUtf8("z"), 8);                    // glyph 0's advance
}

// Offsets and advances with fractions: UTF-8 text is laid out at the file's sums, and a plain
// page puts each glyph on the whole pixel nearest its pen, drawn alone or by a batch, at scale 1
// and 2; drawText keeps the whole-number metrics. A font without fractions draws as it always has.
TEST_F(FontFile, FractionalMetricsOfAPlainFontPutEachGlyphOnTheNearestPixel)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model);
    // 'A': xoffset 1, yoffset 1 and xadvance 9 become 1.4, 1.5 and 9.6 (integer members 1, 2, 10).
    writeFile(dir / "fraction.fnt",
              editLines(writeText(model),
                        [](std::string l)
                        {
                            if (!startsWith(l, "char id=65 "))
                                return l + "\n";
                            for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                                               " xoffset=1 ", " xoffset=1.4 "},
                                                           {" yoffset=1 ", " yoffset=1.5 "},
                                                           {" xadvance=9 ", " xadvance=9.6 "}})
                                l.replace(l.find(from), from.size(), to);
                            return l + "\n";
                        }));
    const std::vector<std::vector<unsigned char>> planes{coveragePlane(model, 0, 0),
                                                         coveragePlane(model, 1, 1)};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "fraction.fnt").c_str())) << font.getErrorMessage();
    ASSERT_EQ(font.characters.at('A').xadvance, 10);
    ASSERT_EQ(font.characters.at('A').yoffset, 2);

    // Pens 0, 9.6, 19.2, 28.8; corners at the nearest pixel of pen + 1.4 and of base - 1.5.
    const int x0 = 2, y0 = 8, top = y0 + model.base - 1;
    const std::vector<unsigned char> fractional = painted(
        model, {{65, x0 + 1, top}, {65, x0 + 11, top}, {65, x0 + 21, top}, {65, x0 + 30, top}},
        planes);
    // The integer members put the last one a pixel further and every one a pixel lower.
    const std::vector<unsigned char> whole = painted(model,
                                                     {{65, x0 + 1, top - 1},
                                                      {65, x0 + 11, top - 1},
                                                      {65, x0 + 21, top - 1},
                                                      {65, x0 + 31, top - 1}},
                                                     planes);
    ASSERT_GT(differingPixels(fractional, whole), 0);

    EXPECT_EQ(differingPixels(drawn(font, "AAAA", x0, y0), fractional), 0);
    EXPECT_EQ(font.getTextWidthUtf8("AAAA"), 38); // 38.4, rounded as widths are
    viewer::TextBatch batch;
    target->clear();
    ASSERT_TRUE(batch.add(font, x0, y0, "AAAA", viewer::TextStyle(), nullptr));
    batch.draw();
    EXPECT_EQ(differingPixels(target->readChannel(0), fractional), 0);

    target->clear();
    font.drawText(x0, y0, "AAAA");
    EXPECT_EQ(differingPixels(target->readChannel(0), whole), 0);

    std::vector<viewer::GlyphQuad> quads;
    viewer::layoutTextUtf8(font, "AAAA", viewer::TextStyle(), &quads);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_FLOAT_EQ(quads[3].x0, 28.8f + 1.4f); // the layout's positions are not rounded

    // At twice the size the nearest window pixel is half a texel: pens 0, 19.2, 38.4, 57.6 and
    // offsets 2.8 put the glyphs at 3, 22, 41 and 60 (whole metrics: 2, 22, 42, 62).
    font.setScale(2, 2);
    target->clear();
    font.drawTextUtf8(x0, y0, "A");
    const std::vector<unsigned char> one = target->readChannel(0);
    target->clear();
    font.drawTextUtf8(x0, y0, "AAAA");
    const std::vector<unsigned char> four = target->readChannel(0);
    std::vector<unsigned char> shifted(one.size(), 0);
    for (int y = 0; y < TARGET_HEIGHT; ++y)
        for (int x = 0; x < TARGET_WIDTH; ++x)
            for (int step : {0, 19, 38, 57})
                if (x >= step)
                    shifted[y * TARGET_WIDTH + x] =
                        std::max(shifted[y * TARGET_WIDTH + x], one[y * TARGET_WIDTH + x - step]);
    EXPECT_EQ(differingPixels(four, shifted), 0);
}

// The same file loaded without OpenGL (loadFontData) lays out exactly as loaded for drawing.
TEST_F(FontFile, AFontDataLaysOutAsTheSameFileLoadedForDrawing)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model);
    viewer::TextStyle style;
    style.wrapWidth = 30;
    style.align = viewer::TextAlign::Center;
    const char* text = "AB \xF0\x9F\x98\x80\xE4\xB8\xAD z\nBA\xFF";
    for (const char* name : {"font.fnt", "font.xml", "font.bin", "font.json"})
    {
        BitmapFontData font;
        ASSERT_TRUE(font.loadFontFile((dir / name).c_str())) << name << font.getErrorMessage();
        viewer::FontData data;
        std::string error;
        ASSERT_TRUE(viewer::loadFontData((dir / name).c_str(), data, error)) << name << error;
        std::vector<viewer::GlyphQuad> fromFont, fromData;
        const viewer::TextBounds a = viewer::layoutTextUtf8(font, text, style, &fromFont);
        const viewer::TextBounds b = viewer::layoutTextUtf8(data, text, style, &fromData);
        EXPECT_EQ(a.width, b.width) << name;
        EXPECT_EQ(a.height, b.height) << name;
        EXPECT_EQ(a.lineCount, b.lineCount) << name;
        ASSERT_EQ(fromFont.size(), fromData.size()) << name;
        EXPECT_GT(fromData.size(), 6u) << name;
        for (std::size_t i = 0; i < fromFont.size(); ++i)
        {
            const viewer::GlyphQuad& p = fromFont[i];
            const viewer::GlyphQuad& q = fromData[i];
            EXPECT_EQ(std::make_tuple(p.page, p.codepoint, p.byteOffset, p.x0, p.y0, p.x1, p.y1),
                      std::make_tuple(q.page, q.codepoint, q.byteOffset, q.x0, q.y0, q.x1, q.y1))
                << name << " quad " << i;
            EXPECT_EQ(std::make_tuple(p.u0, p.v0, p.u1, p.v1),
                      std::make_tuple(q.u0, q.v0, q.u1, q.v1))
                << name << " quad " << i;
        }
        ASSERT_EQ(data.pages.size(), 2u) << name;
        EXPECT_EQ(data.pages[1].width, PAGE_WIDTH) << name;
    }
}

TEST_F(FontFile, TheEmbeddedDescriptorFromAFileLoadsAsLoadFontLoadsIt)
{
    std::string descriptor(fontCourier20);
    descriptor += "page id=0 file=\"courier.bmp\"\n";
    writeFile(dir / "courier.fnt", descriptor);
    Image::Bmp writer;
    ASSERT_TRUE(writer.save((dir / "courier.bmp").c_str(), 256, -80, 1, bitmapCourier20));

    BitmapFontData fromFile, embedded;
    ASSERT_TRUE(fromFile.loadFontFile((dir / "courier.fnt").c_str())) << fromFile.getErrorMessage();
    ASSERT_TRUE(embedded.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
    EXPECT_EQ(glyphRows(fromFile), glyphRows(embedded));
    EXPECT_EQ(fromFile.characterCount, 191);

    target->clear();
    embedded.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    embedded.drawText(2, 10, "Ag\xC5");
    const std::vector<unsigned char> bytes = target->readChannel(0);
    EXPECT_EQ(differingPixels(drawn(fromFile, "Ag\xC3\x85", 2, 10), bytes), 0);
    EXPECT_GT(inked(bytes), 50);
}

TEST_F(FontFile, InfoIsKeptAndSetPixelSizeScalesByItsSize)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model); // info: "Fixture Sans", size 20, spacing 1,1
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str())) << font.getErrorMessage();
    EXPECT_EQ(font.info.face, "Fixture Sans");
    EXPECT_EQ(font.info.size, 20);
    EXPECT_EQ(font.info.spacing[0], 1);
    const int width = font.getTextWidthUtf8("AB");
    ASSERT_GT(width, 0);
    font.setPixelSize(40);
    EXPECT_EQ(font.scale.x, 2.0f);
    EXPECT_EQ(font.scale.y, 2.0f);
    EXPECT_EQ(font.getTextWidthUtf8("AB"), 2 * width);

    // BMFont's negative size ("match char height") counts by its magnitude; no size, no change.
    std::string text = writeText(model);
    const std::size_t size = text.find("size=20");
    ASSERT_NE(size, std::string::npos);
    writeFile(dir / "negative.fnt", text.replace(size, 7, "size=-10"));
    ASSERT_TRUE(font.loadFontFile((dir / "negative.fnt").c_str())) << font.getErrorMessage();
    font.setPixelSize(5);
    EXPECT_EQ(font.scale.x, 0.5f);
    writeFile(dir / "none.fnt", text.replace(size, 8, "size=0"));
    ASSERT_TRUE(font.loadFontFile((dir / "none.fnt").c_str())) << font.getErrorMessage();
    font.setPixelSize(30);
    EXPECT_EQ(font.scale.x, 0.5f);
    // loadFont reads no info.
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
    EXPECT_EQ(font.info.size, 0);
    EXPECT_EQ(font.info.face, "");
}

// ---------------------------------------------------------------------------
// Where coverage comes from
// ---------------------------------------------------------------------------
TEST_F(FontFile, CoverageComesFromTheChannelThatHoldsTheGlyph)
{
    FontModel model;
    model.scaleW = PAGE_WIDTH;
    model.scaleH = PAGE_HEIGHT;
    model.glyphs = {{65, 2, 2, 10, 12, 0, 0, 11, 0, 15}};
    const std::vector<unsigned char> glyph = coveragePlane(model, 0, 0);
    const std::vector<unsigned char> other = coveragePlane(model, 0, 1); // a second pattern

    // Pixels of n channels built from the glyph plane and the other plane.
    auto interleave = [&](int channels, std::function<void(unsigned char*, int)> put)
    {
        std::vector<unsigned char> pixels(glyph.size() * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < glyph.size(); ++i)
            put(&pixels[i * static_cast<std::size_t>(channels)], static_cast<int>(i));
        return pixels;
    };
    const struct
    {
        const char* name;
        const char* file;
        int channels;
        int alphaChnl, redChnl;
        std::function<void(unsigned char*, int)> put;
    } cases[] = {
        {"grey PNG: luminance", "g.png", 1, 0, 4,
         [&](unsigned char* p, int i) { p[0] = glyph[i]; }},
        {"grey TGA: luminance", "g.tga", 1, 0, 4,
         [&](unsigned char* p, int i) { p[0] = glyph[i]; }},
        {"white RGBA PNG: alpha", "w.png", 4, 0, 4,
         [&](unsigned char* p, int i) { p[0] = p[1] = p[2] = 255, p[3] = glyph[i]; }},
        {"grey + alpha PNG: alpha", "ga.png", 2, 0, 4,
         [&](unsigned char* p, int i) { p[0] = other[i], p[1] = glyph[i]; }},
        {"opaque RGB in RGBA: luminance", "o.png", 4, 0, 0,
         [&](unsigned char* p, int i) { p[0] = p[1] = p[2] = glyph[i], p[3] = 255; }},
        {"alpha holds the outline, colour the glyph: luminance", "out.png", 4, 1, 0,
         [&](unsigned char* p, int i) { p[0] = p[1] = p[2] = glyph[i], p[3] = other[i]; }},
        {"white on black 24-bit BMP: luminance", "c.bmp", 3, 0, 0,
         [&](unsigned char* p, int i) { p[0] = p[1] = p[2] = glyph[i]; }},
        {"grey 8-bit BMP: luminance", "g.bmp", 1, 0, 4,
         [&](unsigned char* p, int i) { p[0] = glyph[i]; }},
        {"RGBA TGA: alpha", "w.tga", 4, 0, 4,
         [&](unsigned char* p, int i) { p[0] = p[1] = p[2] = other[i], p[3] = glyph[i]; }},
    };
    for (const auto& c : cases)
    {
        const std::vector<unsigned char> pixels = interleave(c.channels, c.put);
        const std::string path = (dir / c.file).string();
        const std::string extension = fs::path(c.file).extension().string();
        Image::Bmp writer;
        ASSERT_TRUE(
            extension == ".png" ? writePng(path, PAGE_WIDTH, PAGE_HEIGHT, c.channels, pixels.data())
            : extension == ".tga"
                ? writeTga(path, PAGE_WIDTH, PAGE_HEIGHT, c.channels, pixels.data())
                : writer.save(path.c_str(), PAGE_WIDTH, -PAGE_HEIGHT, c.channels, pixels.data()));
        FontModel font = model;
        font.pages = {c.file};
        font.alphaChnl = c.alphaChnl;
        font.redChnl = font.greenChnl = font.blueChnl = c.redChnl;
        writeFile(dir / "c.fnt", writeText(font));
        BitmapFontData loaded;
        ASSERT_TRUE(loaded.loadFontFile((dir / "c.fnt").c_str()))
            << c.name << loaded.getErrorMessage();
        EXPECT_EQ(differingPixels(drawn(loaded, "A", 4, 6), expected(font, {65}, {glyph}, 4, 6)), 0)
            << c.name;
    }
}

TEST_F(FontFile, PackedGlyphsAreDrawnFromTheirOwnChannel)
{
    FontModel font;
    font.scaleW = PAGE_WIDTH;
    font.scaleH = PAGE_HEIGHT;
    font.packed = 1;
    font.pages = {"packed.png"};
    // Four glyphs on one rectangle, one per channel: R red, G green, B blue, A alpha.
    font.glyphs = {{'A', 2, 2, 10, 12, 0, 0, 11, 0, 8},
                   {'B', 2, 2, 10, 12, 0, 0, 11, 0, 1},
                   {'G', 2, 2, 10, 12, 0, 0, 11, 0, 2},
                   {'R', 2, 2, 10, 12, 0, 0, 11, 0, 4}};
    std::vector<std::vector<unsigned char>> planes; // red, green, blue, alpha
    for (int seed : {0, 1, 2, 5})
    {
        FontModel one = font;
        one.glyphs.resize(1);
        planes.push_back(coveragePlane(one, 0, seed));
    }
    std::vector<unsigned char> pixels(PAGE_WIDTH * PAGE_HEIGHT * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = planes[i % 4][i / 4];
    ASSERT_TRUE(writePng((dir / "packed.png").string(), PAGE_WIDTH, PAGE_HEIGHT, 4, pixels.data()));
    writeFile(dir / "packed.fnt", writeText(font));

    BitmapFontData loaded;
    ASSERT_TRUE(loaded.loadFontFile((dir / "packed.fnt").c_str())) << loaded.getErrorMessage();
    const struct
    {
        const char* text;
        int plane;
    } cases[] = {{"R", 0}, {"G", 1}, {"B", 2}, {"A", 3}};
    for (const auto& c : cases)
    {
        std::vector<std::vector<unsigned char>> page{planes[static_cast<std::size_t>(c.plane)]};
        EXPECT_EQ(
            differingPixels(drawn(loaded, c.text, 4, 6), expected(font, {c.text[0]}, page, 4, 6)),
            0)
            << c.text;
    }
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------
TEST_F(FontFile, RefusalsSayWhyAndLeaveTheFontAsItWas)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model);
    // inner/ holds a link out of itself and a link that stays inside.
    fs::create_directories(dir / "inner");
    fs::create_symlink(dir / "a_1.png", dir / "inner" / "escape.png");
    fs::copy_file(dir / "a_1.png", dir / "inner" / "real.png");
    fs::create_symlink("real.png", dir / "inner" / "link.png");
    ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "fifo.fnt").c_str(), 0600), 0);
    std::vector<unsigned char> wrongSize(16 * 16, 255);
    ASSERT_TRUE(writePng((dir / "small.png").string(), 16, 16, 1, wrongSize.data()));
    writeFile(dir / "text.png", std::string("not a picture"));
    // A true-colour TGA header of the page's size and no pixels after it.
    std::string tgaHeader(18, '\0');
    tgaHeader[2] = 2;
    tgaHeader[12] = 32;
    tgaHeader[14] = 24;
    tgaHeader[16] = 32;
    writeFile(dir / "header.tga", tgaHeader);

    auto withPages = [&](std::vector<std::string> pages)
    {
        FontModel f = model;
        f.pages = std::move(pages);
        return writeText(f);
    };
    auto withJsonPages = [&](std::vector<std::string> pages)
    {
        FontModel f = model;
        f.pages = std::move(pages);
        return writeJson(f);
    };
    auto binaryCut = writeBinary(model);
    binaryCut.resize(binaryCut.size() - 3);
    std::string jsonCut = writeJson(model);
    jsonCut.resize(jsonCut.size() - 3);
    const struct
    {
        const char* name;
        std::string descriptor; // written to bad.fnt; empty: the path is used as it is
        const char* path;
        const char* message;
    } cases[] = {
        {"a missing descriptor", "", "missing.fnt", "Cannot open"},
        {"a folder", "", "pages", "is not a regular file"},
        {"a FIFO, refused before anything blocks", "", "fifo.fnt", "is not a regular file"},
        {"a page given as the descriptor", "", "pages/a_0.bmp",
         "a_0.bmp' is not a font descriptor: it starts like a BMP image."},
        {"a PNG given as the descriptor", "", "a_1.png",
         "a_1.png' is not a font descriptor: it starts like a PNG image."},
        {"no glyphs", "common scaleW=32 scaleH=24\npage id=0 file=\"a_1.png\"\n", "bad.fnt",
         "holds no glyphs"},
        {"no atlas size", "page id=0 file=\"a_1.png\"\nchar id=65\n", "bad.fnt",
         "no usable atlas size"},
        {"an atlas too large",
         "common scaleW=32767 scaleH=32767\npage id=0 file=\"a_1.png\"\n"
         "char id=65\n",
         "bad.fnt", "larger than"},
        {"no page", "common scaleW=32 scaleH=24\nchar id=65\n", "bad.fnt", "names no page"},
        {"a glyph on a page not named", withPages({"a_1.png"}), "bad.fnt",
         "lies on page 1, which the descriptor does not name"},
        {"a gap in the pages",
         "common scaleW=32 scaleH=24\npage id=1 file=\"a_1.png\"\n"
         "char id=65 page=1\n",
         "bad.fnt", "Page 0 has no file name"},
        {"a missing page file", withPages({"pages/a_0.bmp", "gone.png"}), "bad.fnt",
         "cannot be found"},
        {"a page of another size", withPages({"pages/a_0.bmp", "small.png"}), "bad.fnt",
         "16 x 16 pixels, not 32 x 24"},
        {"a page that is no picture", withPages({"pages/a_0.bmp", "text.png"}), "bad.fnt",
         "neither a BMP, a PNG nor a TGA"},
        {"a TGA page of its header alone", withPages({"pages/a_0.bmp", "header.tga"}), "bad.fnt",
         "the pixel data is cut off"},
        {"a page that is a FIFO", withPages({"pages/a_0.bmp", "fifo.png"}), "bad.fnt",
         "is not a regular file"},
        {"an absolute page path", withPages({"pages/a_0.bmp", (dir / "a_1.png").string()}),
         "bad.fnt", "is an absolute path"},
        {"a page path through ..", withPages({"pages/../a_1.png", "a_1.png"}), "bad.fnt",
         "leaves the descriptor's folder"},
        {"a Windows page path through ..", withPages({"pages\\..\\a_1.png", "a_1.png"}), "bad.fnt",
         "leaves the descriptor's folder"},
        {"a symbolic link out of the folder", withPages({"escape.png", "escape.png"}),
         "inner/bad.fnt", "leads outside the descriptor's folder"},
        {"broken binary structure", std::string(binaryCut.begin(), binaryCut.end()), "bad.fnt",
         "runs past its end"},
        {"JSON that is not well-formed", jsonCut, "bad.json",
         "The JSON descriptor is not well-formed: "},
        {"JSON without glyphs",
         "{\"common\":{\"scaleW\":32,\"scaleH\":24},\"pages\":[\"a_1.png\"]}", "bad.json",
         "holds no glyphs"},
        {"a JSON page path through ..", withJsonPages({"pages/../a_1.png", "a_1.png"}), "bad.json",
         "leaves the descriptor's folder"},
        {"a JSON page of another size", withJsonPages({"pages/a_0.bmp", "small.png"}), "bad.json",
         "16 x 16 pixels, not 32 x 24"},
    };

    // A font with a distance field, which no refusal may take away.
    FontModel field = model;
    field.fieldType = "msdf";
    field.distanceRange = "4";
    writeFile(dir / "field.json", writeJson(field));
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "field.json").c_str())) << font.getErrorMessage();
    const auto before = stateOf(font);
    for (const auto& c : cases)
    {
        if (!c.descriptor.empty())
            writeFile(dir / c.path, c.descriptor);
        EXPECT_FALSE(font.loadFontFile((dir / c.path).c_str())) << c.name;
        EXPECT_NE(font.getErrorMessage().find(c.message), std::string::npos)
            << c.name << ": " << font.getErrorMessage();
        EXPECT_TRUE(stateOf(font) == before) << c.name;
    }
    EXPECT_FALSE(font.loadFontFile(nullptr));
    EXPECT_TRUE(stateOf(font) == before);

    // A link that stays inside the folder is followed.
    writeFile(dir / "inner" / "ok.fnt", withPages({"link.png", "link.png"}));
    EXPECT_TRUE(font.loadFontFile((dir / "inner" / "ok.fnt").c_str())) << font.getErrorMessage();
    EXPECT_EQ(font.getErrorMessage(), "No error.");
}

TEST_F(FontFile, TheDistanceFieldComesFromTheFileAndEveryLoadReplacesIt)
{
    using viewer::DistanceField;
    using viewer::DistanceFieldType;
    FontModel model = twoPageFont();
    writeTwoPageFont(model);
    model.fieldType = "mtsdf";
    model.distanceRange = "2.5";
    writeFile(dir / "field.fnt", writeText(model));
    writeFile(dir / "field.xml", writeXml(model));
    writeFile(dir / "field.json", writeJson(model));

    BitmapFontData font;
    for (const char* name : {"field.fnt", "field.xml", "field.json"})
    {
        ASSERT_TRUE(font.loadFontFile((dir / name).c_str())) << name << font.getErrorMessage();
        EXPECT_EQ(font.getDistanceField(), (DistanceField{DistanceFieldType::Mtsdf, 2.5f})) << name;
        // A file that says nothing gives none, and a font can be told after its load.
        ASSERT_TRUE(font.loadFontFile((dir / "font.bin").c_str())) << font.getErrorMessage();
        EXPECT_EQ(font.getDistanceField(), DistanceField()) << name;
        font.setDistanceField({DistanceFieldType::Sdf, 8});
        EXPECT_EQ(font.getDistanceField(), (DistanceField{DistanceFieldType::Sdf, 8})) << name;
    }
    // The embedded font is a plain one whatever was set before.
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
    EXPECT_EQ(font.getDistanceField(), DistanceField());
    font.setDistanceField({DistanceFieldType::Sdf, 8});
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    EXPECT_EQ(font.getDistanceField(), DistanceField());
}

TEST_F(FontFile, RefusesAnAtlasWiderThanTheLargestTexture)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest >= 32767)
        GTEST_SKIP() << "this OpenGL holds every atlas a descriptor can ask for";
    const int width = largest + 1;
    const std::vector<unsigned char> row(static_cast<std::size_t>(width), 255);
    ASSERT_TRUE(writePng((dir / "wide.png").string(), width, 1, 1, row.data()));
    FontModel model;
    model.scaleW = width;
    model.scaleH = 1;
    model.pages = {"wide.png"};
    model.glyphs = {{65, 0, 0, 4, 1, 0, 0, 5, 0, 15}};
    writeFile(dir / "wide.fnt", writeText(model));

    BitmapFontData font;
    EXPECT_FALSE(font.loadFontFile((dir / "wide.fnt").c_str()));
    EXPECT_NE(font.getErrorMessage().find("larger than this OpenGL's largest texture"),
              std::string::npos)
        << font.getErrorMessage();
    EXPECT_TRUE(font.textureIds.empty());
    EXPECT_TRUE(font.characters.empty());
}

TEST_F(FontFile, RectanglesOutsideTheAtlasAreClipped)
{
    FontModel model = twoPageFont();
    writeTwoPageFont(model);
    model.glyphs = {{65, 28, 20, 10, 10, 0, 0, 9, 0, 15},
                    {66, -5, -3, 4, 2, 0, 0, 9, 0, 15},
                    {67, 40, 1, -4, 3, 0, 0, 9, 0, 15}};
    writeFile(dir / "clip.fnt", writeText(model));
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "clip.fnt").c_str())) << font.getErrorMessage();
    const std::vector<Row> rows{{65, 28, 20, 4, 4, 0, 0, 9, 0},
                                {66, 0, 0, 4, 2, 0, 0, 9, 0},
                                {67, 32, 1, 0, 3, 0, 0, 9, 0}};
    EXPECT_EQ(glyphRows(font), rows);
    EXPECT_FLOAT_EQ(font.characters.at(65).uRight, 1.0f);
    EXPECT_FLOAT_EQ(font.characters.at(65).vBottom, 1.0f);
}

// ---------------------------------------------------------------------------
// The checked loadFont
// ---------------------------------------------------------------------------
TEST_F(FontFile, CheckedLoadFontRefusesADescriptorAskingForMoreThanTheAtlas)
{
    const struct
    {
        const char* descriptor;
        std::size_t bytes;
        bool accepted;
    } cases[] = {
        {"common scaleW=256 scaleH=81\n", sizeof bitmapCourier20, false},
        {"common scaleW=1024 scaleH=1024\n", sizeof bitmapCourier20, false},
        {"common scaleW=32767 scaleH=32767\n", sizeof bitmapCourier20, false},
        {"common scaleW=256 scaleH=80\nchar id=65\n", sizeof bitmapCourier20, true},
        {"common scaleW=16 scaleH=16\n", 255, false},
        {"common scaleW=16 scaleH=16\n", 256, true},
        {"common scaleW=-16 scaleH=16\n", 0, true}, // nothing to upload
    };
    for (const auto& c : cases)
    {
        BitmapFontData fresh;
        ASSERT_TRUE(fresh.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
        const auto loaded = stateOf(fresh);
        EXPECT_EQ(fresh.loadFont(c.descriptor, bitmapCourier20, c.bytes), c.accepted)
            << c.descriptor;
        if (!c.accepted)
        {
            EXPECT_TRUE(stateOf(fresh) == loaded) << c.descriptor;
        }
    }
    while (glGetError() != GL_NO_ERROR)
    {
        // the negative size's upload is refused by OpenGL, as it should be
    }
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
    // A descriptor that leaves the size out keeps the loaded one, and is checked against it.
    EXPECT_FALSE(font.loadFont("char id=65\n", bitmapCourier20, 256 * 80 - 1));
    EXPECT_TRUE(font.loadFont("char id=65\n", bitmapCourier20, 256 * 80));
    EXPECT_EQ(font.characters.size(), 1u);
    EXPECT_EQ(font.textureIds.size(), 1u);
    EXPECT_FALSE(font.loadFont(nullptr, bitmapCourier20, 1));
    EXPECT_FALSE(font.loadFont("", nullptr, 0));
}

} // namespace

// ---------------------------------------------------------------------------
// Memory and OpenGL failures
// ---------------------------------------------------------------------------

namespace
{

// Upload failures are made on purpose: the next glGetError after a page's glTexImage2D reports
// GL_OUT_OF_MEMORY, as OpenGL does for a texture it cannot store.
PFNGLTEXIMAGE2DPROC realTexImage2D = nullptr;
PFNGLGETERRORPROC realGetError = nullptr;
PFNGLGENTEXTURESPROC realGenTextures = nullptr;
bool uploadFailed = false;
std::vector<GLuint> madeTextures;

void APIENTRY failingTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                GLsizei height, GLint border, GLenum format, GLenum type,
                                const void* pixels)
{
    realTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    uploadFailed = true;
}

GLenum APIENTRY reportingGetError()
{
    if (uploadFailed)
    {
        uploadFailed = false;
        return GL_OUT_OF_MEMORY;
    }
    return realGetError();
}

void APIENTRY recordingGenTextures(GLsizei n, GLuint* names)
{
    realGenTextures(n, names);
    madeTextures.insert(madeTextures.end(), names, names + n);
}

TEST_F(FontFile, AnUploadOpenGLCannotStoreFailsTheLoadAndLeavesTheFontAsItWas)
{
    const FontModel model = twoPageFont();
    writeTwoPageFont(model);
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str())) << font.getErrorMessage();
    const auto before = stateOf(font);

    realTexImage2D = glad_glTexImage2D;
    realGetError = glad_glGetError;
    realGenTextures = glad_glGenTextures;
    glad_glTexImage2D = failingTexImage2D;
    glad_glGetError = reportingGetError;
    glad_glGenTextures = recordingGenTextures;
    madeTextures.clear();
    const bool loaded = font.loadFontFile((dir / "font.xml").c_str());
    glad_glTexImage2D = realTexImage2D;
    glad_glGetError = realGetError;
    glad_glGenTextures = realGenTextures;

    EXPECT_FALSE(loaded);
    EXPECT_EQ(font.getErrorMessage(), "OpenGL could not store page 0 (32 x 24): out of memory.");
    EXPECT_TRUE(stateOf(font) == before);
    ASSERT_FALSE(madeTextures.empty());
    for (GLuint name : madeTextures)
        EXPECT_EQ(glIsTexture(name), GL_FALSE) << "texture " << name << " was left behind";
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

#if defined(__SANITIZE_ADDRESS__)
#define VIEWER_ADDRESS_LIMIT_WORKS 0 // the sanitizer reserves terabytes and aborts on a refusal
#else
#define VIEWER_ADDRESS_LIMIT_WORKS 1
#endif

// The process's address space in bytes, from /proc.
long long addressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmSize:", 0) == 0)
            return std::atoll(line.c_str() + 7) * 1024;
    }
    return 0;
}

// An 8-bit RLE8 page of one colour: a few hundred kilobytes however large the page.
std::vector<unsigned char> uniformRle8Page(int width, int height)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
    {
        for (int left = width; left > 0; left -= 255)
        {
            pixels.push_back(static_cast<unsigned char>(std::min(left, 255)));
            pixels.push_back(1);
        }
        pixels.insert(pixels.end(), {0, 0});
    }
    pixels.insert(pixels.end(), {0, 1});
    std::vector<unsigned char> file(54 + 8, 0);
    auto put32 = [&](std::size_t at, std::size_t value)
    {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, file.size() + pixels.size());
    put32(10, file.size());
    put32(14, 40);
    put32(18, static_cast<std::size_t>(width));
    put32(22, static_cast<std::size_t>(height));
    file[26] = 1;
    file[28] = 8;
    file[30] = 1; // RLE8
    put32(46, 2);
    file[58] = file[59] = file[60] = 255; // colour 1 white
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

TEST_F(FontFile, AShortageOfMemoryFailsWithAMessageInsteadOfThrowing)
{
    if (!VIEWER_ADDRESS_LIMIT_WORKS)
        GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
    FontModel model;
    model.scaleW = 8192;
    model.scaleH = 8192;
    model.pages = {"big.bmp"};
    model.glyphs = {{65, 0, 0, 8, 8, 0, 0, 9, 0, 15}};
    writeFile(dir / "big.bmp", uniformRle8Page(8192, 8192));
    writeFile(dir / "big.fnt", writeText(model));

    // A font already loaded: its program is built before the limit (the shader compiler needs
    // memory of its own), and the failed load must leave it as it was.
    const FontModel small = twoPageFont();
    writeTwoPageFont(small);
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str())) << font.getErrorMessage();
    const auto before = stateOf(font);
    // Room for the descriptor and the page's file, not for its 256 MB of pixels.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(addressSpaceBytes() + (96LL << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const bool loaded = font.loadFontFile((dir / "big.fnt").c_str());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

    EXPECT_FALSE(loaded);
    EXPECT_EQ(font.getErrorMessage(), "Not enough memory for page 0 (8192 x 8192).");
    EXPECT_TRUE(stateOf(font) == before);

    // With the limit gone the same font loads.
    EXPECT_TRUE(font.loadFontFile((dir / "big.fnt").c_str())) << font.getErrorMessage();
    EXPECT_EQ(font.textureIds.size(), 1u);
}

} // namespace
