// BitmapFontData's descriptor pass: the embedded text format read line by line into the header
// members and the tables (loadFont, parseDescriptor), without OpenGL.
#include "BitmapFontData.h"

#include <limits>
#include <string>

namespace viewer
{

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

bool isStreamSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Converts [p, end) the way extracting a short from a string stream in the classic locale does:
// leading white space skipped; nothing left leaves the value; an optional sign and the decimal
// digits after it are read up to the first other character; no digit gives 0; a number outside
// the 16-bit range clamps to its nearer end.
void convertShort(const char* p, const char* end, short& value)
{
    while (p != end && isStreamSpace(*p))
        ++p;
    if (p == end)
        return;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !isDigit(*p))
    {
        value = 0;
        return;
    }
    // Saturates just past the range, so arbitrarily long digit runs cannot overflow.
    constexpr long limit = 32768;
    long magnitude = 0;
    for (; p != end && isDigit(*p); ++p)
    {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit)
            magnitude = limit + 1;
    }
    const long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<short>::max())
        value = std::numeric_limits<short>::max();
    else if (signedValue < std::numeric_limits<short>::min())
        value = std::numeric_limits<short>::min();
    else
        value = static_cast<short>(signedValue);
}

// The same split as tokenizing the word with "=" as the only delimiter and taking two tokens:
// the field is the first run of non-'=' characters, the value text the run after it.
void splitField(const std::string& word, std::string& field, const char*& valueBegin,
                const char*& valueEnd)
{
    const char* p = word.data();
    const char* end = p + word.size();
    while (p != end && *p == '=')
        ++p;
    const char* fieldBegin = p;
    while (p != end && *p != '=')
        ++p;
    field.assign(fieldBegin, p);
    while (p != end && *p == '=')
        ++p;
    valueBegin = p;
    while (p != end && *p != '=')
        ++p;
    valueEnd = p;
}

} // namespace

// ---------------------------------------------------------------------------
// The descriptor pass
// ---------------------------------------------------------------------------
void BitmapFontData::parseDescriptor(const char* descriptor)
{
    if (!descriptor)
        return;
    kernings.clear();
    characters.clear();

    // Runs of line feeds are skipped, so only the end of the text gives an empty line; a carriage
    // return before a line feed is a word delimiter and vanishes with the blanks.
    Tokenizer lines(descriptor, "\n");
    Tokenizer words;
    for (std::string line = lines.next(); !line.empty(); line = lines.next())
    {
        words.set(line, DEFAULT_DELIMITER);
        const std::string tag = words.next();
        if (tag == "info")
            continue;
        else if (tag == "common")
            parseCommon(words);
        else if (tag == "page")
            continue;
        else if (tag == "chars")
            parseCharacterCount(words);
        else if (tag == "char")
            parseCharacter(words);
        else if (tag == "kerning")
            parseKerning(words);
    }
    initUVs();
    rebuildGlyphTable();
}

void BitmapFontData::parseCommon(Tokenizer& words)
{
    std::string field;
    short value = 0; // one value for the line: a word without one reuses the previous
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "lineHeight")
            lineHeight = value;
        else if (field == "base")
            base = value;
        else if (field == "scaleW")
        {
            scaleW = value;
            invScaleW = value != 0 ? 1.0f / value : std::numeric_limits<float>::infinity();
        }
        else if (field == "scaleH")
        {
            scaleH = value;
            invScaleH = value != 0 ? 1.0f / value : std::numeric_limits<float>::infinity();
        }
    }
}

void BitmapFontData::parseCharacterCount(Tokenizer& words)
{
    std::string field;
    short value = 0;
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "count")
            characterCount = value;
    }
}

void BitmapFontData::parseCharacter(Tokenizer& words)
{
    std::string field;
    short value = 0;
    short id = 0;
    BitmapCharacter* glyph = nullptr; // the entry for id, made when first needed
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "id")
        {
            id = value;
            glyph = &characters[id];
            *glyph = BitmapCharacter();
            continue;
        }
        short BitmapCharacter::*member = nullptr;
        if (field == "x")
            member = &BitmapCharacter::x;
        else if (field == "y")
            member = &BitmapCharacter::y;
        else if (field == "width")
            member = &BitmapCharacter::width;
        else if (field == "height")
            member = &BitmapCharacter::height;
        else if (field == "xoffset")
            member = &BitmapCharacter::xoffset;
        else if (field == "yoffset")
            member = &BitmapCharacter::yoffset;
        else if (field == "xadvance")
            member = &BitmapCharacter::xadvance;
        else if (field == "page")
            member = &BitmapCharacter::page;
        if (!member)
            continue;
        if (!glyph)
            glyph = &characters[id]; // fields before any "id" go to glyph 0
        glyph->*member = value;
    }
}

void BitmapFontData::parseKerning(Tokenizer& words)
{
    std::string field;
    short value = 0;
    short first = 0;
    short second = 0;
    for (std::string word = words.next(); !word.empty(); word = words.next())
    {
        getFieldAndValue(word, field, value);
        if (field == "first")
            first = value;
        else if (field == "second")
            second = value;
        else if (field == "amount")
            kernings[std::make_pair(first, second)] = value;
    }
}

void BitmapFontData::getFieldAndValue(const std::string& word, std::string& field, short& value)
{
    // By hand rather than through a string stream per value, which would dominate the pass; the
    // result is the stream's in every case (see convertShort).
    const char* valueBegin = nullptr;
    const char* valueEnd = nullptr;
    splitField(word, field, valueBegin, valueEnd);
    convertShort(valueBegin, valueEnd, value);
}

void BitmapFontData::getFieldAndValue(const std::string& word, std::string& field,
                                      std::string& value)
{
    const char* valueBegin = nullptr;
    const char* valueEnd = nullptr;
    splitField(word, field, valueBegin, valueEnd);
    value.assign(valueBegin, valueEnd);
}

void BitmapFontData::trimQuotes(std::string& text)
{
    // An empty text has no two characters to drop and stays empty.
    if (text.size() < 2)
        text.clear();
    else
        text = text.substr(1, text.size() - 2);
}

void BitmapFontData::initUVs()
{
    for (auto& entry : characters)
    {
        BitmapCharacter& c = entry.second;
        // Sums in integers, then one conversion each.
        c.uLeft = static_cast<float>(c.x) * invScaleW;
        c.vTop = static_cast<float>(c.y) * invScaleH;
        c.uRight = static_cast<float>(c.x + c.width) * invScaleW;
        c.vBottom = static_cast<float>(c.y + c.height) * invScaleH;
    }
}

} // namespace viewer
