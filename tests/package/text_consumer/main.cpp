// A program that uses the text library alone: it writes a small font (one BMP page and the
// descriptor in each of the four formats) into a folder of its own, loads each with its page,
// lays out a paragraph, and checks that every format gives the same glyphs in the same places.
// Exit status 0 when all of that held; it says what did not otherwise.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <viewer/image/Bmp.h>
#include <viewer/text/FontData.h>
#include <viewer/text/TextLayout.h>

namespace
{

// Side of the square page in pixels. The text, XML and JSON descriptors spell it out as 32, so a
// change here must reach them too.
const int PAGE = 32;
// At 8 pixels each the glyphs fill the 32 pixel row exactly, so a fifth would need a second row.
const int GLYPHS = 4; // 'a' to 'd', 8 pixels wide each

std::string textDescriptor()
{
    std::string out = "info face=\"Tiny\" size=8\ncommon lineHeight=10 base=8 scaleW=32 "
                      "scaleH=32 pages=1\npage id=0 file=\"tiny.bmp\"\nchars count=5\n";
    // The space has no pixels, only an advance of 4, so it moves the pen without giving a quad.
    // The count of 5 above is this one plus GLYPHS.
    out += "char id=32 x=0 y=24 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\n";
    for (int i = 0; i < GLYPHS; ++i)
        out += "char id=" + std::to_string('a' + i) + " x=" + std::to_string(i * 8) +
               " y=0 width=7 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n";
    return out + "kerning first=97 second=98 amount=-1\n";
}

// Leaves out the offsets that the text form writes as 0, so the quads of the two agree only if a
// missing offset reads as 0.
std::string xmlDescriptor()
{
    std::string out = "<?xml version=\"1.0\"?>\n<font><info face=\"Tiny\" size=\"8\"/>"
                      "<common lineHeight=\"10\" base=\"8\" scaleW=\"32\" scaleH=\"32\"/>"
                      "<pages><page id=\"0\" file=\"tiny.bmp\"/></pages><chars>"
                      "<char id=\"32\" x=\"0\" y=\"24\" width=\"0\" height=\"0\" xadvance=\"4\"/>";
    for (int i = 0; i < GLYPHS; ++i)
        out += "<char id=\"" + std::to_string('a' + i) + "\" x=\"" + std::to_string(i * 8) +
               "\" y=\"0\" width=\"7\" height=\"8\" xadvance=\"8\" page=\"0\"/>";
    return out + "</chars><kernings><kerning first=\"97\" second=\"98\" amount=\"-1\"/>"
                 "</kernings></font>\n";
}

// Here pages is a plain list of names without ids, and the space leaves out its width and height
// as well as its offsets.
std::string jsonDescriptor()
{
    std::string out = "{\"pages\": [\"tiny.bmp\"], \"info\": {\"face\": \"Tiny\", \"size\": 8},"
                      " \"common\": {\"lineHeight\": 10, \"base\": 8, \"scaleW\": 32, "
                      "\"scaleH\": 32}, \"chars\": [{\"id\": 32, \"x\": 0, \"y\": 24, "
                      "\"xadvance\": 4}";
    for (int i = 0; i < GLYPHS; ++i)
        out += ", {\"id\": " + std::to_string('a' + i) + ", \"x\": " + std::to_string(i * 8) +
               ", \"y\": 0, \"width\": 7, \"height\": 8, \"xadvance\": 8, \"page\": 0}";
    return out + "], \"kernings\": [{\"first\": 97, \"second\": 98, \"amount\": -1}]}\n";
}

// Low byte first whatever the machine's byte order: 32 becomes 20 00 in hexadecimal.
void putU16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void putU32(std::string& out, unsigned long v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The length covers the block alone, not the five bytes of type and length before it.
void putBlock(std::string& out, int type, const std::string& block)
{
    out += static_cast<char>(type);
    putU32(out, block.size());
    out += block;
}

// One record takes 20 bytes: 4 for the id, 14 for seven 16-bit values and 2 single bytes. No count
// is written beside the records, so it has to follow from the block's length: five glyphs make 100
// bytes.
std::string glyphRecord(unsigned id, unsigned x, unsigned y, unsigned w, unsigned h, unsigned adv)
{
    std::string r;
    putU32(r, id);
    putU16(r, x);
    putU16(r, y);
    putU16(r, w);
    putU16(r, h);
    putU16(r, 0); // xoffset
    putU16(r, 0); // yoffset
    putU16(r, adv);
    r += '\0'; // page
    r += '\x0F';
    return r;
}

std::string binaryDescriptor()
{
    std::string out = "BMF\x03";
    std::string info;
    putU16(info, 8);
    // Built by count, because a string made from a literal of zero bytes would end at the first
    // one.
    info += std::string(12, '\0');
    info += "Tiny";
    info += '\0';
    putBlock(out, 1, info);
    std::string common;
    putU16(common, 10);
    putU16(common, 8);
    putU16(common, PAGE);
    putU16(common, PAGE);
    putU16(common, 1);
    common += std::string(5, '\0');
    putBlock(out, 2, common);
    // The added zero ends the name in the file; a std::string made from the literal does not hold
    // it.
    putBlock(out, 3, std::string("tiny.bmp") + '\0');
    std::string chars = glyphRecord(32, 0, 24, 0, 0, 4);
    for (int i = 0; i < GLYPHS; ++i)
        chars +=
            glyphRecord(static_cast<unsigned>('a' + i), static_cast<unsigned>(i * 8), 0, 7, 8, 8);
    putBlock(out, 4, chars);
    std::string kerning;
    putU32(kerning, 97);
    putU32(kerning, 98);
    putU16(kerning, 0xFFFF); // -1
    putBlock(out, 5, kerning);
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

} // namespace

int main()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char folderTemplate[] = "/tmp/text_consumer_XXXXXX";
    if (!mkdtemp(folderTemplate))
    {
        std::printf("cannot make a folder\n");
        return 1;
    }
    const std::string folder = folderTemplate;
    std::vector<unsigned char> page(PAGE * PAGE, 0);
    // Glyph i fills columns i * 8 to i * 8 + 6 of the top 8 rows, which matches width 7 and leaves
    // a blank column between neighbours.
    for (int i = 0; i < GLYPHS; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 7; ++x)
                page[static_cast<std::size_t>(y * PAGE + i * 8 + x)] = 255;
    Image::Bmp writer;
    const char* names[] = {"tiny.fnt", "tiny.xml", "tiny.json", "tiny.bin"};
    const std::string descriptors[] = {textDescriptor(), xmlDescriptor(), jsonDescriptor(),
                                       binaryDescriptor()};
    // The negative height marks the rows as top first, so the glyphs stay at y = 0, where the
    // descriptors put them.
    bool ok = writer.save((folder + "/tiny.bmp").c_str(), PAGE, -PAGE, 1, page.data());
    for (int i = 0; i < 4; ++i)
        ok = ok && writeFile(folder + "/" + names[i], descriptors[i]);
    if (!ok)
    {
        std::printf("cannot write the font into %s\n", folder.c_str());
        return 1;
    }

    viewer::TextStyle style;
    // "abcd" advances 32, and a space and "dcba" after it would pass 40, so each takes a line of
    // its own. "ab" then ends at the newline and "cab" follows: four lines.
    style.wrapWidth = 40;
    style.align = viewer::TextAlign::Right;
    const char* paragraph = "abcd dcba ab\ncab";
    std::vector<viewer::GlyphQuad> first;
    int failures = 0;
    for (const char* name : names)
    {
        viewer::FontData font;
        std::string error;
        if (!viewer::loadFontData((folder + "/" + name).c_str(), font, error))
        {
            std::printf("%s: %s\n", name, error.c_str());
            ++failures;
            continue;
        }
        std::vector<viewer::GlyphQuad> quads;
        const viewer::TextBounds bounds = viewer::layoutTextUtf8(font, paragraph, style, &quads);
        const bool pageOk = font.pages.size() == 1 && font.pages[0].width == PAGE &&
                            font.pages[0].layout == viewer::PageLayout::Grey &&
                            font.pages[0].pixels()[3] == 255;
        // Sizes are compared first, so the loop below never indexes past the end of first.
        bool same = first.empty() || first.size() == quads.size();
        for (std::size_t i = 0; same && !first.empty() && i < quads.size(); ++i)
            same = first[i].x0 == quads[i].x0 && first[i].y0 == quads[i].y0 &&
                   first[i].u1 == quads[i].u1 && first[i].codepoint == quads[i].codepoint;
        if (first.empty())
            first = quads;
        // 13 is the number of letters in the paragraph, 4 + 4 + 2 + 3; the spaces and the newline
        // give no quad.
        if (!pageOk || !same || quads.size() != 13 || bounds.lineCount != 4 ||
            font.info.face != "Tiny")
        {
            std::printf("%s: %zu quads, %d lines, face '%s', page %s, %s the first format's\n",
                        name, quads.size(), bounds.lineCount, font.info.face.c_str(),
                        pageOk ? "as written" : "wrong", same ? "as" : "unlike");
            ++failures;
        }
    }
    // rmdir removes only an empty folder, so the files go first.
    for (const char* name : names)
        unlink((folder + "/" + name).c_str());
    unlink((folder + "/tiny.bmp").c_str());
    rmdir(folder.c_str());
    if (failures == 0)
        std::printf("text alone: 4 formats loaded with their page, %zu glyphs laid out each\n",
                    first.size());
    return failures == 0 ? 0 : 1;
}
