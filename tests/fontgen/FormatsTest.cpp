// fontgen's descriptor formats: text, XML and binary read back by the font library's parser to
// the same tables, and JSON read by a JSON library to the same values.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FontgenRun.h"
#include <viewer/font/FontDescriptor.h>

using namespace viewer;

namespace
{

const std::string sans = FONTGEN_SANS_FACE;

// Many pages (more than ten, so page numbers differ in length), kerning, padding and spacing.
const std::vector<std::string> settings = {"--size",    "22",    "--chars",   "32-126,0x2190",
                                           "--atlas",   "48x48", "--padding", "1,2,0,3",
                                           "--spacing", "2,1"};

// The expected format is not passed to the parser: it works from the bytes alone, and the format
// it reports is compared afterwards. Failures here are EXPECTs, so after a failed parse the caller
// still gets d as the parser left it and must check sizes before indexing.
FontDescriptor parsed(const std::string& path, FontFormat format)
{
    const std::string bytes = readFile(path);
    FontDescriptor d;
    std::string error;
    EXPECT_TRUE(parseFontDescriptor(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), d, error))
        << path << ": " << error;
    EXPECT_EQ(int(d.format), int(format)) << path;
    return d;
}

// Leaves out the id, which callers match by looking up the map key.
bool sameGlyph(const BitmapCharacter& a, const BitmapCharacter& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.xoffset == b.xoffset && a.yoffset == b.yoffset && a.xadvance == b.xadvance &&
           a.page == b.page && a.chnl == b.chnl;
}

TEST(FontgenFormats, TextXmlAndBinaryParseToTheSameTables)
{
    // All three runs write to this directory, so the one-letter stems t, x and b keep their page
    // images from overwriting each other.
    const std::string dir = outputDir();
    const struct
    {
        const char* format;
        const char* file;
        FontFormat parsedAs;
        const char* firstPage; // names are numbered to one length only in the binary format
    } cases[] = {
        {"text", "t.fnt", FontFormat::Text, "t_0.png"},
        {"xml", "x.xml", FontFormat::Xml, "x_0.png"},
        {"binary", "b.fnt", FontFormat::Binary, "b_00.png"},
    };
    // Filled in the order of cases, so fonts[i] belongs to cases[i]. The text entry must stay
    // first, because fonts[0] is the reference for the others.
    std::vector<FontDescriptor> fonts;
    for (const auto& c : cases)
    {
        std::vector<std::string> args = settings;
        args.insert(args.end(), {"--format", c.format, sans, dir + "/" + c.file});
        const Outcome run = fontgen(args);
        ASSERT_EQ(run.status, 0) << c.format << ": " << run.err;
        fonts.push_back(parsed(dir + "/" + c.file, c.parsedAs));
        // Valid only until the next push_back, which may move the elements, so it is bound afresh
        // on each pass.
        const FontDescriptor& d = fonts.back();
        // More than ten pages means an index of 10 exists, which needs two digits. This also
        // guards the pageFiles[0] reads below.
        ASSERT_GT(d.pageFiles.size(), 10u) << c.format;
        EXPECT_EQ(d.pageFiles[0], c.firstPage) << c.format;
        for (const std::string& page : d.pageFiles)
        {
            EXPECT_TRUE(exists(dir + "/" + page)) << page;
            if (c.parsedAs == FontFormat::Binary)
            {
                // With page 10 present, the first name has to be b_00.png to be as long as
                // b_10.png, 8 characters each.
                EXPECT_EQ(page.size(), d.pageFiles[0].size()) << page;
            }
        }
    }
    const FontDescriptor& text = fonts[0];
    // The settings ask for 96 code points, 95 from 32-126 plus 0x2190, so the bound tolerates a
    // few that yield no glyph.
    EXPECT_GT(text.characters.size(), 90u);
    // Without this, kerning tables empty in every format would compare equal and prove nothing.
    EXPECT_GT(text.kernings.size(), 10u);
    for (std::size_t i = 1; i < fonts.size(); ++i)
    {
        const FontDescriptor& d = fonts[i];
        const char* format = cases[i].format;
        EXPECT_EQ(d.lineHeight, text.lineHeight) << format;
        EXPECT_EQ(d.base, text.base) << format;
        EXPECT_EQ(d.scaleW, 48) << format;
        EXPECT_EQ(d.scaleH, 48) << format;
        EXPECT_EQ(d.pages, text.pages) << format;
        EXPECT_EQ(d.pageFiles.size(), text.pageFiles.size()) << format;
        EXPECT_TRUE(d.hasCommon) << format;
        EXPECT_EQ(d.characterCount, text.characterCount) << format;
        EXPECT_EQ(d.kernings, text.kernings) << format;
        // Equal sizes plus finding each text id below prove that both maps hold the same ids; the
        // lookup alone would miss extra ones.
        ASSERT_EQ(d.characters.size(), text.characters.size()) << format;
        for (const auto& entry : text.characters)
        {
            const auto found = d.characters.find(entry.first);
            // Has to be an ASSERT, since the next line dereferences the iterator.
            ASSERT_NE(found, d.characters.end()) << format << " lacks " << entry.first;
            EXPECT_TRUE(sameGlyph(found->second, entry.second)) << format << " id " << entry.first;
        }
    }
}

TEST(FontgenFormats, JsonHoldsTheSameValuesAsText)
{
    const std::string dir = outputDir();
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"--format", "json", sans, dir + "/j.json"});
    ASSERT_EQ(fontgen(args).status, 0);
    // Starts again from the shared settings to drop the JSON option and paths. The second run
    // names no format, so this test also relies on text being the result for a .fnt output.
    args = settings;
    args.insert(args.end(), {sans, dir + "/t.fnt"});
    ASSERT_EQ(fontgen(args).status, 0);
    const Descriptor text = parse(readFile(dir + "/t.fnt"));

    // The false argument turns exceptions off, so malformed input gives a discarded value that the
    // next line can report.
    const nlohmann::json json = nlohmann::json::parse(readFile(dir + "/j.json"), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "not JSON";
    ASSERT_TRUE(json.is_object());
    for (const char* key : {"pages", "chars", "info", "common", "kernings"})
        EXPECT_TRUE(json.contains(key)) << key;

    std::vector<std::string> pages;
    for (const auto& page : json.at("pages"))
        pages.push_back(page.get<std::string>());
    // Page names follow the output file's stem, so t_0.png must match j_0.png. Swapping one
    // character works only while both stems are one letter long.
    std::vector<std::string> expectedPages = text.pageFiles;
    for (std::string& page : expectedPages)
        page.replace(0, 1, "j");
    EXPECT_EQ(pages, expectedPages);

    const nlohmann::json& common = json.at("common");
    for (const char* key : {"lineHeight", "base", "scaleW", "scaleH", "pages", "packed",
                            "alphaChnl", "redChnl", "greenChnl", "blueChnl"})
        EXPECT_EQ(common.at(key).get<int>(), headerValue(text, "common", key)) << key;
    const nlohmann::json& info = json.at("info");
    // The face is a string, so it is looked for in the raw first line. The closing quote and space
    // in the pattern stop a name that is only the beginning of the real one from matching.
    EXPECT_NE(text.lines.at(0).find("face=\"" + info.at("face").get<std::string>() + "\" "),
              std::string::npos)
        << text.lines[0];
    for (const char* key : {"size", "bold", "italic", "smooth", "unicode", "stretchH", "aa"})
        EXPECT_EQ(info.at(key).get<int>(), headerValue(text, "info", key)) << key;
    // The four values differ, so a swapped pair would show.
    EXPECT_EQ(info.at("padding"), nlohmann::json({1, 2, 0, 3}));
    EXPECT_EQ(info.at("spacing"), nlohmann::json({2, 1}));

    std::vector<CharRow> chars;
    for (const auto& c : json.at("chars"))
    {
        // Values are given by position and all are int, so a wrong order would still compile.
        chars.push_back({c.at("id").get<int>(), c.at("x").get<int>(), c.at("y").get<int>(),
                         c.at("width").get<int>(), c.at("height").get<int>(),
                         c.at("xoffset").get<int>(), c.at("yoffset").get<int>(),
                         c.at("xadvance").get<int>(), c.at("page").get<int>()});
    }
    // The loop indexes both lists by i, so glyphs must agree in order as well as in number.
    ASSERT_EQ(chars.size(), text.chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        const CharRow &a = chars[i], &b = text.chars[i];
        EXPECT_TRUE(a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width &&
                    a.height == b.height && a.xoffset == b.xoffset && a.yoffset == b.yoffset &&
                    a.xadvance == b.xadvance && a.page == b.page)
            << "char " << b.id;
    }
    // Each entry is first, second, amount, and the lists are compared in order, so the same pairs
    // in another sequence would fail.
    std::vector<std::vector<int>> kernings;
    for (const auto& k : json.at("kernings"))
    {
        kernings.push_back(
            {k.at("first").get<int>(), k.at("second").get<int>(), k.at("amount").get<int>()});
    }
    EXPECT_EQ(kernings, text.kernings);
}

// Each name is decoded by a real parser before comparing. A missing escape would break the XML,
// while an XML-style escape left in the JSON would survive decoding and fail the comparison.
TEST(FontgenFormats, NamesThatNeedEscapingStayIntact)
{
    // The file name lands inside XML and JSON strings.
    const std::string dir = outputDir();
    for (const char* format : {"xml", "json"})
    {
        // Both outputs end in .fnt, so the format option alone tells the runs apart, and the
        // format inside the stem keeps their files separate.
        const std::string name = std::string("a&b<c>'") + format + ".fnt";
        const Outcome run =
            fontgen({"--size", "12", "--chars", "65", "--format", format, sans, dir + "/" + name});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = readFile(dir + "/" + name);
        std::string page;
        if (format[0] == 'x')
        {
            FontDescriptor d = parsed(dir + "/" + name, FontFormat::Xml);
            ASSERT_EQ(d.pageFiles.size(), 1u);
            page = d.pageFiles[0];
        }
        else
        {
            const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
            ASSERT_FALSE(json.is_discarded());
            page = json.at("pages").at(0).get<std::string>();
        }
        // For XML, a&b<c>'xml.fnt must give a&b<c>'xml_0.png: the extension goes and the page
        // number is added.
        EXPECT_EQ(page, std::string("a&b<c>'") + format + "_0.png");
        // The decoded name must also be the one on disk, or a reader could not open the page.
        EXPECT_TRUE(exists(dir + "/" + page));
    }
}

} // namespace
