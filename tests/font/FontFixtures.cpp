/*
 * Builds font descriptions in memory for tests: two functions fill a FontModel, and four writers
 * turn a model into the text, XML, binary and JSON forms of a BMFont file. The writers take the
 * same model, so one font can be compared across formats; the info part (face, size, padding) is
 * fixed in each of them. Counts come from the sizes of the model's lists, and a page's id is its
 * position. Nothing is validated, so a test can also describe a broken font. The results are
 * returned, and writing them to disk is up to the caller.
 */
#include "FontFixtures.h"

#include <cstdint>
#include <cstdio>

namespace
{

// Keeps the low 8 bits: 300 becomes 44 and -1 becomes 255.
void putU8(std::vector<unsigned char>& out, int v)
{
    out.push_back(static_cast<unsigned char>(v));
}

// Low byte first, whatever the machine's own order: 100 becomes 64 00 in hex. Callers mask values
// that may be negative to 16 bits, so -3 arrives as 0xFFFD and is written FD FF.
void putU16(std::vector<unsigned char>& out, int v)
{
    putU8(out, v & 0xFF);
    putU8(out, (v >> 8) & 0xFF);
}

// Low byte first as well: 0x1F600 becomes 00 F6 01 00. The value is unsigned, so the shifts bring
// in zeros.
void putU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        putU8(out, static_cast<int>((v >> shift) & 0xFF));
}

// A block is its type byte, the size of the body in four bytes, then the body. The size leaves out
// those five leading bytes, and the body must be finished before the call, as its size is written
// first.
void putBlock(std::vector<unsigned char>& out, int type, const std::vector<unsigned char>& body)
{
    putU8(out, type);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A code point as a JSON string's \u escapes (a surrogate pair past U+FFFF).
std::string jsonEscaped(int id)
{
    // The longest result is a surrogate pair: 12 characters and the terminator.
    char buffer[16];
    if (id < 0x10000)
    {
        // Padded to the four digits JSON requires: 0xE9 is written as 00e9.
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(id));
        return buffer;
    }
    // The 20 bits left after the subtraction are split in two halves of ten. For 0x1F600 that is
    // 0xF600, giving 0x3D and 0x200, so the pair is d83d and de00.
    const unsigned v = static_cast<unsigned>(id - 0x10000);
    std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x", 0xD800 + (v >> 10),
                  0xDC00 + (v & 0x3FF));
    return buffer;
}

// A JSON string literal: quotes, backslashes and control bytes escaped, the rest as it is.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        // Where char is signed, the bytes of UTF-8 text are negative and would pass for control
        // bytes in the test against 0x20.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 0x20)
        {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        }
        else
            out += c;
    }
    return out + "\"";
}

// Tells whether an id is a code point that can stand in a string: 65 is, while -1, the surrogate
// 0xD800 and 0x110000 are not. writeJson asks this before it escapes an id.
bool isScalarValue(int id)
{
    return id >= 0 && id <= 0x10FFFF && !(id >= 0xD800 && id <= 0xDFFF);
}

} // namespace

// A handful of glyphs with ids that take one to four bytes in UTF-8, among them 0, the replacement
// character 0xFFFD and 0x1F600, which does not fit in 16 bits. Fields not set here keep
// FontModel's defaults.
FontModel smallFont()
{
    FontModel font;
    //            id        x   y  w   h  xoff yoff adv page chnl
    font.glyphs = {
        {0, 1, 1, 6, 10, 1, 5, 8, 0, 15},          {65, 8, 1, 7, 10, 0, 5, 8, 0, 15},
        {66, 16, 1, 6, 10, 1, 5, 7, 0, 15},        {0xE9, 24, 1, 6, 12, 1, 3, 7, 0, 15},
        {0x4E2D, 32, 1, 10, 12, -1, 3, 11, 0, 15}, {0xFFFD, 44, 1, 8, 10, 0, 5, 9, 0, 15},
        {0x1F600, 1, 14, 12, 12, 0, 3, 13, 0, 15}};
    // The amounts have both signs and the ids go past 16 bits, so a reader that drops a sign or
    // narrows an id gets a wrong pair.
    font.kernings = {{65, 66, -1}, {66, 0xE9, 2}, {0xE9, 0x4E2D, -3}, {0x4E2D, 0x1F600, 1}};
    return font;
}

// Makes a font of any size by arithmetic, so equal arguments give equal fonts. If kernings is
// above 0, glyphs must be too, as it is the divisor below.
FontModel largeFont(int glyphs, int kernings)
{
    FontModel font;
    font.scaleW = 1024;
    font.scaleH = 1024;
    for (int i = 0; i < glyphs; ++i)
    {
        // Glyph 65 lands in column 1 of row 1, at 16, 16; glyph 4096 is back at 0, 0. A glyph of
        // 14 x 15 stays inside its cell, and 64 cells of 16 fill the 1024 pixels exactly.
        const int cell = i % 4096; // 64 x 64 cells of 16 pixels; later glyphs share them
        font.glyphs.push_back(
            {32 + i, (cell % 64) * 16, (cell / 64) * 16, 14, 15, i % 3 - 1, i % 7, 15, 0, 15});
    }
    for (int i = 0; i < kernings; ++i)
        font.kernings.push_back({32 + i / 10 % glyphs, 32 + (i * 7 + 3) % glyphs, i % 5 - 2});
    return font;
}

// One line per record, each of space-separated key=value pairs.
std::string writeText(const FontModel& font)
{
    std::string out = "info face=\"Fixture Sans\" size=20 bold=0 italic=0 charset=\"\" unicode=1 "
                      "stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n";
    out +=
        "common lineHeight=" + std::to_string(font.lineHeight) +
        " base=" + std::to_string(font.base) + " scaleW=" + std::to_string(font.scaleW) +
        " scaleH=" + std::to_string(font.scaleH) + " pages=" + std::to_string(font.pages.size()) +
        " packed=" + std::to_string(font.packed) + " alphaChnl=" + std::to_string(font.alphaChnl) +
        " redChnl=" + std::to_string(font.redChnl) +
        " greenChnl=" + std::to_string(font.greenChnl) +
        " blueChnl=" + std::to_string(font.blueChnl) + "\n";
    // Without a field type the line is left out altogether, as in the XML and JSON forms. The
    // range is inserted as it stands in the model.
    if (!font.fieldType.empty())
        out += "distanceField fieldType=" + font.fieldType +
               " distanceRange=" + font.distanceRange + "\n";
    // Names are quoted but not escaped, so one with a double quote in it would end early.
    for (std::size_t i = 0; i < font.pages.size(); ++i)
        out += "page id=" + std::to_string(i) + " file=\"" + font.pages[i] + "\"\n";
    out += "chars count=" + std::to_string(font.glyphs.size()) + "\n";
    for (const ModelGlyph& g : font.glyphs)
        out += "char id=" + std::to_string(g.id) + " x=" + std::to_string(g.x) +
               " y=" + std::to_string(g.y) + " width=" + std::to_string(g.width) +
               " height=" + std::to_string(g.height) + " xoffset=" + std::to_string(g.xoffset) +
               " yoffset=" + std::to_string(g.yoffset) + " xadvance=" + std::to_string(g.xadvance) +
               " page=" + std::to_string(g.page) + " chnl=" + std::to_string(g.chnl) + "\n";
    // Written even for a font without kernings, as a count of 0; the binary form drops the block
    // instead.
    out += "kernings count=" + std::to_string(font.kernings.size()) + "\n";
    for (const ModelKerning& k : font.kernings)
        out += "kerning first=" + std::to_string(k.first) + " second=" + std::to_string(k.second) +
               " amount=" + std::to_string(k.amount) + "\n";
    return out;
}

std::string writeXml(const FontModel& font)
{
    // Each attribute brings its own leading space, so calls can be chained straight after a tag's
    // name.
    auto attr = [](const char* name, int value)
    { return std::string(" ") + name + "=\"" + std::to_string(value) + "\""; };
    std::string out = "<?xml version=\"1.0\"?>\n<font>\n";
    out += "  <info face=\"Fixture Sans\" size=\"20\" bold=\"0\" italic=\"0\" charset=\"\" "
           "unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\" "
           "spacing=\"1,1\" outline=\"0\"/>\n";
    out += "  <common" + attr("lineHeight", font.lineHeight) + attr("base", font.base) +
           attr("scaleW", font.scaleW) + attr("scaleH", font.scaleH) +
           attr("pages", static_cast<int>(font.pages.size())) + attr("packed", font.packed) +
           attr("alphaChnl", font.alphaChnl) + attr("redChnl", font.redChnl) +
           attr("greenChnl", font.greenChnl) + attr("blueChnl", font.blueChnl) + "/>\n";
    if (!font.fieldType.empty())
        out += "  <distanceField fieldType=\"" + font.fieldType + "\" distanceRange=\"" +
               font.distanceRange + "\"/>\n";
    out += "  <pages>\n";
    // File names go in unescaped here too, so they must not contain a double quote, an ampersand
    // or a less-than sign.
    for (std::size_t i = 0; i < font.pages.size(); ++i)
        out +=
            "    <page" + attr("id", static_cast<int>(i)) + " file=\"" + font.pages[i] + "\" />\n";
    out += "  </pages>\n  <chars" + attr("count", static_cast<int>(font.glyphs.size())) + ">\n";
    for (const ModelGlyph& g : font.glyphs)
        out += "    <char" + attr("id", g.id) + attr("x", g.x) + attr("y", g.y) +
               attr("width", g.width) + attr("height", g.height) + attr("xoffset", g.xoffset) +
               attr("yoffset", g.yoffset) + attr("xadvance", g.xadvance) + attr("page", g.page) +
               attr("chnl", g.chnl) + "/>\n";
    out +=
        "  </chars>\n  <kernings" + attr("count", static_cast<int>(font.kernings.size())) + ">\n";
    for (const ModelKerning& k : font.kernings)
        out += "    <kerning" + attr("first", k.first) + attr("second", k.second) +
               attr("amount", k.amount) + "/>\n";
    out += "  </kernings>\n</font>\n";
    return out;
}

// Fields have no names in this form: a reader knows them by order and width alone, so no put call
// may be moved, dropped or widened. Each block is gathered in a vector of its own, because its
// size has to precede it.
std::vector<unsigned char> writeBinary(const FontModel& font)
{
    std::vector<unsigned char> out{'B', 'M', 'F', 3};

    // 14 bytes of fixed fields, then the face name with its terminating zero: 14 + 13 = 27 bytes.
    std::vector<unsigned char> info;
    putU16(info, 20);  // font size
    putU8(info, 0x03); // smooth, unicode
    putU8(info, 0);    // charset
    putU16(info, 100); // stretchH
    putU8(info, 1);    // aa
    for (int i = 0; i < 4; ++i)
        putU8(info, 0); // padding
    putU8(info, 1);     // spacing
    putU8(info, 1);     //
    putU8(info, 0);     // outline
    for (char c : std::string("Fixture Sans"))
        putU8(info, c);
    putU8(info, 0);
    putBlock(out, 1, info);

    std::vector<unsigned char> common;
    putU16(common, font.lineHeight);
    putU16(common, font.base);
    putU16(common, font.scaleW);
    putU16(common, font.scaleH);
    putU16(common, static_cast<int>(font.pages.size()));
    // Packed is a flag in the top bit here, whereas the other forms write the model's number
    // itself.
    putU8(common, font.packed ? 0x80 : 0);
    putU8(common, font.alphaChnl);
    putU8(common, font.redChnl);
    putU8(common, font.greenChnl);
    putU8(common, font.blueChnl);
    putBlock(out, 2, common);

    std::vector<unsigned char> pages;
    // Names follow one another, each closed by a zero byte. No ids or count are stored; the number
    // of pages stands in the common block.
    for (const std::string& name : font.pages)
    {
        pages.insert(pages.end(), name.begin(), name.end());
        putU8(pages, 0);
    }
    putBlock(out, 3, pages);

    std::vector<unsigned char> chars;
    for (const ModelGlyph& g : font.glyphs)
    {
        // Each glyph takes 20 bytes (4 for the id, 14 for seven 16-bit fields, 2 for page and
        // chnl), and a reader gets the count by dividing the block's size by 20. The seven glyphs
        // of smallFont make 140.
        putU32(chars, static_cast<std::uint32_t>(g.id));
        putU16(chars, g.x);
        putU16(chars, g.y);
        putU16(chars, g.width);
        putU16(chars, g.height);
        // Offsets may be negative: -1 is stored as 0xFFFF and has to be read back as a signed
        // 16-bit number.
        putU16(chars, g.xoffset & 0xFFFF);
        putU16(chars, g.yoffset & 0xFFFF);
        putU16(chars, g.xadvance & 0xFFFF);
        putU8(chars, g.page);
        putU8(chars, g.chnl);
    }
    putBlock(out, 4, chars);

    if (!font.kernings.empty())
    {
        std::vector<unsigned char> kernings;
        for (const ModelKerning& k : font.kernings)
        {
            // 10 bytes for each pair, so the four of smallFont make a block of 40.
            putU32(kernings, static_cast<std::uint32_t>(k.first));
            putU32(kernings, static_cast<std::uint32_t>(k.second));
            putU16(kernings, k.amount & 0xFFFF);
        }
        putBlock(out, 5, kernings);
    }
    return out;
}

std::string writeJson(const FontModel& font)
{
    // Adds no comma, so the code around each call places the separators.
    auto member = [](const char* name, int value)
    { return std::string("\"") + name + "\":" + std::to_string(value); };
    std::string out = "{\"pages\":[";
    for (std::size_t i = 0; i < font.pages.size(); ++i)
        out += (i ? "," : "") + jsonString(font.pages[i]);
    out += "],\n\"chars\":[";
    for (std::size_t i = 0; i < font.glyphs.size(); ++i)
    {
        const ModelGlyph& g = font.glyphs[i];
        // The comma goes before every glyph but the first, since JSON allows none after the last.
        out += i ? ",\n{" : "\n{";
        out += member("id", g.id) + "," + member("index", static_cast<int>(i)) + ",";
        // An id that is no character, such as a lone surrogate, is still listed, only without this
        // member.
        if (isScalarValue(g.id))
            out += "\"char\":\"" + jsonEscaped(g.id) + "\",";
        out += member("width", g.width) + "," + member("height", g.height) + "," +
               member("xoffset", g.xoffset) + "," + member("yoffset", g.yoffset) + "," +
               member("xadvance", g.xadvance) + "," + member("chnl", g.chnl) + "," +
               member("x", g.x) + "," + member("y", g.y) + "," + member("page", g.page) + "}";
    }
    out += "],\n\"info\":{\"face\":\"Fixture Sans\",\"size\":20,\"bold\":0,\"italic\":0,"
           "\"charset\":[],\"unicode\":1,\"stretchH\":100,\"smooth\":1,\"aa\":1,"
           "\"padding\":[0,0,0,0],\"spacing\":[1,1]},\n";
    out +=
        "\"common\":{" + member("lineHeight", font.lineHeight) + "," + member("base", font.base) +
        "," + member("scaleW", font.scaleW) + "," + member("scaleH", font.scaleH) + "," +
        member("pages", static_cast<int>(font.pages.size())) + "," + member("packed", font.packed) +
        "," + member("alphaChnl", font.alphaChnl) + "," + member("redChnl", font.redChnl) + "," +
        member("greenChnl", font.greenChnl) + "," + member("blueChnl", font.blueChnl) + "},\n";
    // The range stands without quotes, so the model's text must itself be a valid JSON value, such
    // as 4.
    if (!font.fieldType.empty())
        out += "\"distanceField\":{\"fieldType\":" + jsonString(font.fieldType) +
               ",\"distanceRange\":" + font.distanceRange + "},\n";
    // Always present: a font without kernings gets an empty array.
    out += "\"kernings\":[";
    for (std::size_t i = 0; i < font.kernings.size(); ++i)
    {
        const ModelKerning& k = font.kernings[i];
        out += (i ? ",\n{" : "\n{") + member("first", k.first) + "," + member("second", k.second) +
               "," + member("amount", k.amount) + "}";
    }
    out += "]}\n";
    return out;
}
