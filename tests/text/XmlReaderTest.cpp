// The XML descriptor reader: plain documents are read as a stream, without pugixml's tree, and
// must give exactly what the tree gives, for every document and wherever it is cut; what the
// stream leaves to the tree (a DOCTYPE, CDATA, a fault) is read by the tree, which is refused
// past its size limit before it is built.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DescriptorReaders.h"
#include <viewer/text/FontDescriptor.h>

using namespace viewer;

namespace
{

// Everything a descriptor holds, one line per table entry.
std::string dump(const FontDescriptor& f)
{
    std::ostringstream out;
    out << f.lineHeight << ' ' << f.base << ' ' << f.lineHeightFraction << ' ' << f.baseFraction
        << ' ' << f.scaleW << ' ' << f.scaleH << ' ' << f.pages << ' ' << f.packed << ' '
        << f.alphaChnl << ' ' << f.redChnl << ' ' << f.greenChnl << ' ' << f.blueChnl << ' '
        << f.characterCount << ' ' << f.hasCommon << ' ' << f.namesTooManyPages << '\n';
    out << "info " << f.info.face << '|' << f.info.size << ' ' << f.info.bold << ' '
        << f.info.charset << '|' << f.info.padding[0] << ' ' << f.info.padding[3] << ' '
        << f.info.spacing[1] << '\n';
    out << "field " << static_cast<int>(f.distanceField.type) << ' ' << f.distanceField.range
        << '\n';
    for (const std::string& page : f.pageFiles)
        out << "page " << page << '\n';
    for (const auto& [id, g] : f.characters)
        out << "char " << id << ' ' << g.x << ' ' << g.y << ' ' << g.width << ' ' << g.height << ' '
            << g.xoffset << ' ' << g.yoffset << ' ' << g.xadvance << ' ' << g.page << ' ' << g.chnl
            << ' ' << g.xoffsetFraction << ' ' << g.xadvanceFraction << '\n';
    for (const auto& [pair, amount] : f.kernings)
        out << "kerning " << pair.first << ' ' << pair.second << ' ' << amount << '\n';
    for (const auto& [pair, fraction] : f.kerningFractions)
        out << "fraction " << pair.first << ' ' << pair.second << ' ' << fraction << '\n';
    return out.str();
}

FontDescriptor readPublic(const std::string& xml)
{
    FontDescriptor font;
    std::string error;
    parseFontDescriptor(reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), font,
                        error);
    return font;
}

FontDescriptor readByTree(const std::string& xml)
{
    FontDescriptor font;
    font.format = FontFormat::Xml;
    std::string error;
    readXmlDescriptorTree(xml.data(), xml.data() + xml.size(), font, error);
    return font;
}

const char* const documents[] = {
    // As tools write it.
    "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"Sans\" size=\"24\" padding=\"1,2,3,4\" "
    "spacing=\"1,1\"/>\n  <common lineHeight=\"26.5\" base=\"20\" scaleW=\"256\" scaleH=\"256\" "
    "pages=\"1\" packed=\"0\"/>\n  <pages>\n    <page id=\"0\" file=\"sans_0.png\" />\n  "
    "</pages>\n  <chars count=\"2\">\n    <char id=\"65\" x=\"1\" y=\"2\" width=\"7\" "
    "height=\"9\" xoffset=\"-0.5\" yoffset=\"1\" xadvance=\"8.25\" page=\"0\" chnl=\"15\"/>\n    "
    "<char id=\"66\" x=\"9\" y=\"2\" width=\"6\" height=\"9\" xoffset=\"0\" yoffset=\"1\" "
    "xadvance=\"7\" page=\"0\" chnl=\"15\"/>\n  </chars>\n  <kernings count=\"1\">\n    "
    "<kerning first=\"65\" second=\"66\" amount=\"-1.5\"/>\n  </kernings>\n  <distanceField "
    "fieldType=\"msdf\" distanceRange=\"4\"/>\n</font>\n",
    // Quotes of both kinds, blanks around '=', entities, comments, instructions, text, unknown
    // elements, open and closed records, attributes over lines.
    "<!-- a comment <char id=\"1\"/> --><?pi some data?><font>text<x a='1'/>"
    "<common lineHeight = '20'\tbase\r\n=\n\"15\" scaleW='64' scaleH=\"32\"></common>"
    "<page id='0' file=\"R&amp;D &#x4E2D;&#65;&bogus;.png\"/>"
    "<char id=\"60\" letter=\"&lt;\" x=\"1\"></char><char id=\"61\" x=\"2\" id=\"62\"/>"
    "<kerning first='60' second='62' amount='3'/><!----><?x?></font>",
    // Faults the tree stops at, after records the stream has read.
    "<font><char id=\"1\" x=\"1\"/></chars><char id=\"2\"/></font>",
    "<font><char id=\"1\" x=\"1\"/><char id=\"2\" x=2/><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><char id=\"2\" x=\"1\"y=\"2\"/><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><char id=\"2\" x/><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><1/><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><char id=\"2\"/ ><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><?9?><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><?a\"?><char id=\"3\"/></font>",
    "<font><char id=\"1\"/><!x><char id=\"3\"/></font>",
    "</font><char id=\"1\"/>",
    // What the stream leaves to the tree.
    "<!DOCTYPE font [<!ELEMENT font ANY>]><font><char id=\"1\" x=\"4\"/></font>",
    "<font><![CDATA[<char id=\"9\"/>]]><char id=\"1\"/></font>",
    "<font><char id=\"1\"/><\xC3\xA9 a=\"1\"/><char id=\"2\"/></font>",
    "<font><char id=\"1\" \xC3\xA9=\"1\"/><char id=\"2\"/></font>",
};

TEST(XmlReader, TheStreamReadsWhatTheTreeReadsWhereverTheDocumentIsCut)
{
    for (const char* document : documents)
    {
        const std::string xml = document;
        for (std::size_t cut = 0; cut <= xml.size(); ++cut)
        {
            const std::string part = xml.substr(0, cut);
            ASSERT_EQ(dump(readPublic(part)), dump(readByTree(part))) << "cut at " << cut << " of\n"
                                                                      << xml;
        }
    }
}

TEST(XmlReader, ANulByteEndsTheDocumentAsTheTreeReadsIt)
{
    for (const char* around : {"<font><char id=\"1\"/>@<char id=\"2\"/></font>",
                               "<font><char id=\"1\"/><char id=\"2@\"/></font>",
                               "<font><char id=\"1\"/><!-- @ --><char id=\"2\"/></font>",
                               "<font><char id=\"1\"/><char id=\"2\"@/></font>"})
    {
        std::string xml = around;
        xml[xml.find('@')] = '\0';
        EXPECT_EQ(dump(readPublic(xml)), dump(readByTree(xml))) << around;
    }
}

TEST(XmlReader, NestingDeeperThanTheStreamFollowsIsReadByTheTree)
{
    std::string xml = "<font>";
    for (int i = 0; i < 5000; ++i)
        xml += "<a>";
    xml += "<char id=\"65\" x=\"3\"/>";
    for (int i = 0; i < 5000; ++i)
        xml += "</a>";
    xml += "<char id=\"66\"/></font>";
    const FontDescriptor font = readPublic(xml);
    EXPECT_EQ(font.characters.size(), 2u);
    EXPECT_EQ(dump(font), dump(readByTree(xml)));
}

// A document only the tree reads costs several times its size: past the limit it is refused
// before any of it is parsed, with the reason. A plain one of that size streams.
TEST(XmlReader, ADocumentForTheTreeLargerThanItsLimitIsRefused)
{
    std::string plain = "<font><common scaleW=\"8\" scaleH=\"8\"/>";
    while (plain.size() <= MAX_XML_TREE_BYTES)
        plain += "<kerning first=\"65\" second=\"66\" amount=\"-1\"/>\n";
    plain += "</font>";
    FontDescriptor font;
    std::string error;
    EXPECT_TRUE(parseFontDescriptor(reinterpret_cast<const unsigned char*>(plain.data()),
                                    plain.size(), font, error))
        << error;
    EXPECT_EQ(font.kernings.size(), 1u);

    const std::string doctype = "<!DOCTYPE font>" + plain;
    EXPECT_FALSE(parseFontDescriptor(reinterpret_cast<const unsigned char*>(doctype.data()),
                                     doctype.size(), font, error));
    EXPECT_NE(error.find("16 MB"), std::string::npos) << error;
    EXPECT_TRUE(font.kernings.empty());
}

} // namespace
