/*
 * Turns a rendered font and the names of its page files into a whole descriptor in memory, as XML,
 * JSON or BMFont's binary version 3; writing it to disk is left to the caller. The two text forms
 * are built by appending strings and take advances and kerning amounts from advanceText and
 * amountText, while the binary form stores the whole numbers of the glyphs and pairs. Binary
 * blocks are each collected in a string of their own first, because the length goes ahead of the
 * content. Page names must come in page order, since a name's position is the id by which glyphs
 * refer to it.
 */
#include "Formats.h"

#include <cstdint>
#include <cstdio>

#include "Raster.h"

namespace
{

// Works byte by byte in a single pass, so the '&' of an entity it has just added is not escaped
// again: "A&B" gives "A&amp;B". Quotes are covered because the results sit inside double-quoted
// attributes. Other bytes, UTF-8 sequences included, pass through unchanged.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Makes text fit between the double quotes of a JSON string; the caller adds those quotes.
std::string jsonEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // Only the backslash is added here; the character itself follows from the last branch
        // below, as both characters lie above 0x20.
        if (c == '"' || c == '\\')
            out += '\\';
        // Without the cast, a platform with signed char would see UTF-8 bytes from 0x80 up as
        // negative and escape them as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        }
        else
            out += c;
    }
    return out;
}

// Short because the descriptors call it for nearly every value. A bool converts to int on the way
// in, so flags come out as 0 or 1.
std::string n(int value)
{
    return std::to_string(value);
}

// Keeps the low eight bits only, so the caller must see to the range: 300 would be stored as 44.
void putU8(std::string& out, int value)
{
    out += char(std::uint8_t(value));
}

// Low byte first, whatever the byte order of the machine: 300 is stored as 2C 01.
void putU16(std::string& out, int value)
{
    putU8(out, value & 0xFF);
    putU8(out, (value >> 8) & 0xFF);
}

// The low half goes first, again little-endian: 0x1F600 becomes 00 F6 01 00. Taking an unsigned
// value keeps the shift from spreading a sign bit.
void putU32(std::string& out, std::uint32_t value)
{
    putU16(out, int(value & 0xFFFF));
    putU16(out, int(value >> 16));
}

// The length counts the content alone, not the five bytes of type and length before it, so block
// must be complete when it is passed.
void putBlock(std::string& out, int type, const std::string& block)
{
    putU8(out, type);
    putU32(out, std::uint32_t(block.size()));
    out += block;
}

} // namespace

// The page count comes from the font but the page lines come from pageFiles, so the caller must
// pass exactly pageCount names for the two to agree.
std::string xmlDescriptor(const GeneratedFont& font, const std::vector<std::string>& pageFiles)
{
    std::string out = "<?xml version=\"1.0\"?>\n<font>\n";
    out += "  <info face=\"" + xmlEscaped(font.face) + "\" size=\"" + n(font.size) + "\" bold=\"" +
           n(font.bold) + "\" italic=\"" + n(font.italic) +
           "\" charset=\"\" unicode=\"1\" stretchH=\"100\" smooth=\"" + n(font.smooth) +
           "\" aa=\"1\" padding=\"" + n(font.padding[0]) + ',' + n(font.padding[1]) + ',' +
           n(font.padding[2]) + ',' + n(font.padding[3]) + "\" spacing=\"" + n(font.spacing[0]) +
           ',' + n(font.spacing[1]) + "\" outline=\"0\"/>\n";
    out += "  <common lineHeight=\"" + n(font.lineHeight) + "\" base=\"" + n(font.base) +
           "\" scaleW=\"" + n(font.pageWidth) + "\" scaleH=\"" + n(font.pageHeight) +
           "\" pages=\"" + n(font.pageCount) + "\" packed=\"" + n(font.packed) + "\" alphaChnl=\"" +
           n(font.alphaChannel) + "\" redChnl=\"" + n(font.redChannel) + "\" greenChnl=\"" +
           n(font.greenChannel) + "\" blueChnl=\"" + n(font.blueChannel) + "\"/>\n";
    // A range of zero means plain coverage, and the element is then left out altogether.
    if (font.distanceRange)
        out += "  <distanceField fieldType=\"" + font.fieldType + "\" distanceRange=\"" +
               n(font.distanceRange) + "\"/>\n";
    out += "  <pages>\n";
    // The index written as id is the number that each char's page attribute refers to.
    for (std::size_t i = 0; i < pageFiles.size(); ++i)
        out += "    <page id=\"" + n(int(i)) + "\" file=\"" + xmlEscaped(pageFiles[i]) + "\"/>\n";
    out += "  </pages>\n  <chars count=\"" + n(int(font.glyphs.size())) + "\">\n";
    for (const Glyph& g : font.glyphs)
    {
        out += "    <char id=\"" + n(g.id) + "\" x=\"" + n(g.x) + "\" y=\"" + n(g.y) +
               "\" width=\"" + n(g.width) + "\" height=\"" + n(g.height) + "\" xoffset=\"" +
               n(g.xoffset) + "\" yoffset=\"" + n(g.yoffset) + "\" xadvance=\"" +
               advanceText(font, g) + "\" page=\"" + n(g.page) + "\" chnl=\"" + n(g.chnl) +
               "\"/>\n";
    }
    out += "  </chars>\n";
    // A font without pairs gets no kernings element, unlike the JSON form, which keeps an empty
    // array.
    if (!font.kernings.empty())
    {
        out += "  <kernings count=\"" + n(int(font.kernings.size())) + "\">\n";
        for (const KerningPair& k : font.kernings)
        {
            out += "    <kerning first=\"" + n(k.first) + "\" second=\"" + n(k.second) +
                   "\" amount=\"" + amountText(font, k) + "\"/>\n";
        }
        out += "  </kernings>\n";
    }
    return out + "</font>\n";
}

// Carries the same values as the XML form, with padding and spacing as arrays. Separators are
// written before every array item except the first, so no trailing comma can appear.
std::string jsonDescriptor(const GeneratedFont& font, const std::vector<std::string>& pageFiles)
{
    std::string out = "{\n  \"pages\": [";
    // The explicit std::string is needed: adding a character to a bare literal would move a
    // pointer instead of joining text.
    for (std::size_t i = 0; i < pageFiles.size(); ++i)
        out += std::string(i ? ", " : "") + '"' + jsonEscaped(pageFiles[i]) + '"';
    out += "],\n  \"chars\": [";
    for (std::size_t i = 0; i < font.glyphs.size(); ++i)
    {
        const Glyph& g = font.glyphs[i];
        out += std::string(i ? "," : "") + "\n    {\"id\": " + n(g.id) + ", \"x\": " + n(g.x) +
               ", \"y\": " + n(g.y) + ", \"width\": " + n(g.width) +
               ", \"height\": " + n(g.height) + ", \"xoffset\": " + n(g.xoffset) +
               ", \"yoffset\": " + n(g.yoffset) + ", \"xadvance\": " + advanceText(font, g) +
               ", \"page\": " + n(g.page) + ", \"chnl\": " + n(g.chnl) + "}";
    }
    out += "\n  ],\n  \"info\": {\"face\": \"" + jsonEscaped(font.face) +
           "\", \"size\": " + n(font.size) + ", \"bold\": " + n(font.bold) +
           ", \"italic\": " + n(font.italic) +
           ", \"charset\": \"\", \"unicode\": 1, \"stretchH\": 100, \"smooth\": " + n(font.smooth) +
           ", \"aa\": 1, \"padding\": [" + n(font.padding[0]) + ", " + n(font.padding[1]) + ", " +
           n(font.padding[2]) + ", " + n(font.padding[3]) + "], \"spacing\": [" +
           n(font.spacing[0]) + ", " + n(font.spacing[1]) + "], \"outline\": 0},\n";
    out += "  \"common\": {\"lineHeight\": " + n(font.lineHeight) + ", \"base\": " + n(font.base) +
           ", \"scaleW\": " + n(font.pageWidth) + ", \"scaleH\": " + n(font.pageHeight) +
           ", \"pages\": " + n(font.pageCount) + ", \"packed\": " + n(font.packed) +
           ", \"alphaChnl\": " + n(font.alphaChannel) + ", \"redChnl\": " + n(font.redChannel) +
           ", \"greenChnl\": " + n(font.greenChannel) + ", \"blueChnl\": " + n(font.blueChannel) +
           "},\n";
    // The optional object can end in a comma because the kernings key follows it in every case.
    if (font.distanceRange)
    {
        out += "  \"distanceField\": {\"fieldType\": \"" + font.fieldType +
               "\", \"distanceRange\": " + n(font.distanceRange) + "},\n";
    }
    out += "  \"kernings\": [";
    for (std::size_t i = 0; i < font.kernings.size(); ++i)
    {
        const KerningPair& k = font.kernings[i];
        out += std::string(i ? "," : "") + "\n    {\"first\": " + n(k.first) +
               ", \"second\": " + n(k.second) + ", \"amount\": " + amountText(font, k) + "}";
    }
    // With no pairs the bracket closes on the same line, giving "kernings": [], so a reader finds
    // the key either way.
    return out + (font.kernings.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// The page check comes before bytes is touched, so a refused font leaves the caller's string as it
// was. With 256 pages the highest page number is 255, the largest a byte holds.
bool binaryDescriptor(const GeneratedFont& font, const std::vector<std::string>& pageFiles,
                      std::string& bytes)
{
    // A glyph's page is one byte; every other value of ours fits its field.
    if (font.pageCount > 256)
        return fail("the binary format holds at most 256 pages, the font has " + n(font.pageCount) +
                    ": use a larger --atlas");
    // The three letters and the version byte stand outside the blocks; everything after them goes
    // through putBlock.
    bytes = "BMF";
    putU8(bytes, 3);

    std::string info;
    putU16(info, font.size);
    // The unicode bit is set for every font. A smooth bold one gives 1 + 2 + 8 = 0x0B.
    putU8(info, (font.smooth ? 0x01 : 0) | 0x02 /* unicode */ | (font.italic ? 0x04 : 0) |
                    (font.bold ? 0x08 : 0));
    putU8(info, 0);    // charSet, unused with unicode
    putU16(info, 100); // stretchH
    putU8(info, 1);    // aa
    for (int side : font.padding)
        putU8(info, side);
    putU8(info, font.spacing[0]);
    putU8(info, font.spacing[1]);
    putU8(info, 0); // outline
    // The name has no length field of its own; the zero byte ends it, so it must be the last item
    // in the block.
    info += font.face;
    info += '\0';
    putBlock(bytes, 1, info);

    std::string common;
    putU16(common, font.lineHeight);
    putU16(common, font.base);
    putU16(common, font.pageWidth);
    putU16(common, font.pageHeight);
    putU16(common, font.pageCount);
    // Packed is the top bit of its byte, not a plain 1 as in the text forms.
    putU8(common, font.packed ? 0x80 : 0);
    putU8(common, font.alphaChannel);
    putU8(common, font.redChannel);
    putU8(common, font.greenChannel);
    putU8(common, font.blueChannel);
    putBlock(bytes, 2, common);

    std::string pages;
    // Names are told apart only by the zero byte after each, and their order gives the page
    // numbers.
    for (const std::string& file : pageFiles)
    {
        pages += file;
        pages += '\0';
    }
    putBlock(bytes, 3, pages);

    std::string chars;
    // Every glyph takes 20 bytes: four for the id, seven fields of two, and one each for page and
    // channel. There is no count field, so the block length divided by 20 gives the number of
    // glyphs, and a change in field size would shift all that follow.
    for (const Glyph& g : font.glyphs)
    {
        putU32(chars, std::uint32_t(g.id));
        putU16(chars, g.x);
        putU16(chars, g.y);
        putU16(chars, g.width);
        putU16(chars, g.height);
        // Offsets can be negative. The mask turns them into their 16-bit two's complement before
        // putU16 shifts them: -3 becomes 0xFFFD, stored as FD FF.
        putU16(chars, g.xoffset & 0xFFFF);
        putU16(chars, g.yoffset & 0xFFFF);
        putU16(chars, g.xadvance & 0xFFFF);
        putU8(chars, g.page);
        putU8(chars, g.chnl);
    }
    putBlock(bytes, 4, chars);

    // The block is left out when there are no pairs. Otherwise each pair takes ten bytes, with the
    // amount masked like the offsets above because kerning is often negative.
    if (!font.kernings.empty())
    {
        std::string kernings;
        for (const KerningPair& k : font.kernings)
        {
            putU32(kernings, std::uint32_t(k.first));
            putU32(kernings, std::uint32_t(k.second));
            putU16(kernings, k.amount & 0xFFFF);
        }
        putBlock(bytes, 5, kernings);
    }
    return true;
}
