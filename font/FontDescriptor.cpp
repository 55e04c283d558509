// The font descriptor formats read from bytes. Sections, in order: constants; file-local helpers
// (values and tables); the text format; the XML format; the binary format; public functions.
#include "FontDescriptor.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace viewer
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
namespace
{

constexpr std::size_t BINARY_HEADER = 4;      // "BMF" and the version byte
constexpr std::size_t BLOCK_HEADER = 5;       // type byte and 32-bit little-endian length
constexpr std::size_t INFO_MINIMUM = 14;      // the fixed fields before the face name
// Bytes 0 to 14 as readCommonBlock reads them: five 16-bit values (10 bytes), one flag byte and
// four channel bytes. parseBinary refuses a shorter block, so those reads need no checks of their
// own.
constexpr std::size_t COMMON_SIZE = 15;       //
// A 32-bit id, seven 16-bit fields, then a page byte and a channel byte: 4 + 14 + 2.
constexpr std::size_t CHARACTER_RECORD = 20;  //
// Two 32-bit character ids and a signed 16-bit amount: 4 + 4 + 2.
constexpr std::size_t KERNING_RECORD = 10;    //
constexpr long long NUMBER_LIMIT = 1LL << 40; // digit runs saturate here, far past any field

} // namespace

// ---------------------------------------------------------------------------
// File-local helpers: values and tables
// ---------------------------------------------------------------------------
namespace
{

// A run of bytes inside the descriptor or a scratch string; never owns them.
struct Slice
{
    const char* begin = nullptr;
    const char* end = nullptr;

    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    bool is(const char* literal) const
    {
        // The lengths are compared first, so the match is exact ("char" does not match "chars")
        // and memcmp stays inside the slice, which has no terminating zero.
        const std::size_t n = std::strlen(literal);
        return size() == n && std::memcmp(begin, literal, n) == 0;
    }
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Sign, digits, optional fraction: rounded to nearest, halves away from zero (the first fraction
// digit decides it exactly). Digit runs saturate, so any length is safe. False without a digit.
bool parseNumber(Slice text, long long& out)
{
    // Bytes after the number are ignored: "12abc" gives 12, and "-2.5" goes from magnitude 2 to 3
    // and comes out as -3. The result is a long long, so callers clamp it or check its range
    // before narrowing it.
    const char* p = text.begin;
    bool negative = false;
    if (p != text.end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    bool anyDigit = false;
    long long magnitude = 0;
    for (; p != text.end && isDigit(*p); ++p)
    {
        anyDigit = true;
        // Once the magnitude reaches the limit, further digits are consumed but not added. The
        // last addition starts below 2^40, so the value stays near 1.1e13 at most and cannot
        // overflow.
        if (magnitude < NUMBER_LIMIT)
            magnitude = magnitude * 10 + (*p - '0');
    }
    if (p != text.end && *p == '.')
    {
        ++p;
        if (p != text.end && isDigit(*p))
        {
            anyDigit = true;
            if (*p >= '5')
                ++magnitude;
        }
    }
    if (!anyDigit)
        return false;
    out = negative ? -magnitude : magnitude;
    return true;
}

int clampToInt(long long v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

short clampToShort(long long v)
{
    // Clamping keeps a large value at the nearest end of the range: 65535 becomes 32767, where a
    // plain cast would turn it into -1.
    if (v > std::numeric_limits<short>::max())
        return std::numeric_limits<short>::max();
    if (v < std::numeric_limits<short>::min())
        return std::numeric_limits<short>::min();
    return static_cast<short>(v);
}

bool isCharacterId(long long id)
{
    return id >= 0 && id <= MAX_CHARACTER_ID;
}

// Descriptors list glyphs and pairs in ascending order, so appending at the end with a hint keeps
// a large table linear to build; out-of-order keys take the ordinary path.
template <class Map, class Key, class Value> void put(Map& map, const Key& key, const Value& value)
{
    // When the last key is below the new one, the key cannot be in the map yet, so emplace_hint is
    // sure to insert. Otherwise the assignment replaces an existing entry, so the last of several
    // duplicates wins.
    if (map.empty() || map.rbegin()->first < key)
        map.emplace_hint(map.end(), key, value);
    else
        map[key] = value;
}

void putPage(FontDescriptor& font, long long id, std::string file)
{
    // The bound also limits the resize below: without it one huge id in a file could ask for a
    // vector of that size.
    if (id < 0 || id >= MAX_FONT_PAGES)
        return;
    const std::size_t index = static_cast<std::size_t>(id);
    // Pages may arrive in any order and with gaps. If id 2 comes first, the vector grows to three
    // entries, and 0 and 1 stay empty strings until their own records fill them.
    if (font.pageFiles.size() <= index)
        font.pageFiles.resize(index + 1);
    font.pageFiles[index] = std::move(file);
}

enum class Record
{
    Common,
    Page,
    Chars,
    Char,
    Kerning,
    Other
};

// Maps a text tag or XML element name to the record it starts. Names are case-sensitive, and those
// not listed, such as "info", become Other, whose fields are ignored.
Record recordOf(Slice tag)
{
    if (tag.is("common"))
        return Record::Common;
    if (tag.is("page"))
        return Record::Page;
    if (tag.is("chars"))
        return Record::Chars;
    if (tag.is("char"))
        return Record::Char;
    if (tag.is("kerning"))
        return Record::Kerning;
    return Record::Other;
}

// Collects the fields of one text line or XML element and applies the record at its end, so the
// fields of a record may come in any order.
class RecordBuilder
{
public:
    explicit RecordBuilder(FontDescriptor& font) : font(font) {}

    // Must come before the fields of each record, since one builder serves the whole file. The
    // numbers id, first, second and amount keep their old values here; the cleared flags are what
    // stop end() from using them.
    void begin(Record r)
    {
        record = r;
        hasId = hasFirst = hasSecond = hasAmount = hasFile = false;
        glyph = BitmapCharacter();
        file.clear();
        headerCount = 0;
    }

    void field(Slice key, Slice value)
    {
        // The file name is taken before parseNumber because it is text; the other fields used here
        // are numbers. The bytes are copied, so the slice may point into a scratch string that is
        // reused for the next attribute.
        if (record == Record::Page && key.is("file"))
        {
            file.assign(value.begin, value.end);
            hasFile = true;
            return;
        }
        long long v = 0;
        // A value without a digit is dropped as if the field were absent, so the member keeps its
        // default or an earlier value from the same record.
        if (!parseNumber(value, v))
            return;
        switch (record)
        {
        case Record::Common:
            commonField(key, v);
            break;
        case Record::Page:
            if (key.is("id"))
            {
                id = v;
                hasId = true;
            }
            break;
        case Record::Chars:
            if (key.is("count"))
                defer(&font.characterCount, clampToInt(v));
            break;
        case Record::Char:
            characterField(key, v);
            break;
        case Record::Kerning:
            kerningField(key, v);
            break;
        case Record::Other:
            break;
        }
    }

    void end()
    {
        // A glyph needs an id, a kerning pair needs both ids and an amount, and a page needs an id
        // and a file name; a record lacking one of these is dropped whole. The id ranges are
        // checked while the values are still long long, so the casts to int cannot wrap a large id
        // onto a valid one.
        if (record == Record::Char && hasId && isCharacterId(id))
            put(font.characters, static_cast<int>(id), glyph);
        else if (record == Record::Kerning && hasFirst && hasSecond && hasAmount &&
                 isCharacterId(first) && isCharacterId(second))
            put(font.kernings, std::make_pair(static_cast<int>(first), static_cast<int>(second)),
                clampToShort(amount));
        else if (record == Record::Page && hasId && hasFile)
            putPage(font, id, file);
        // Set even when the common record had no usable field: it tells that the record was there,
        // not that its values make sense.
        if (record == Record::Common)
            font.hasCommon = true;
        // Only here do header values reach the font. Until then they sit in the header array,
        // which is why abandon() has nothing to undo.
        for (std::size_t i = 0; i < headerCount; ++i)
            *header[i].first = header[i].second;
        // Fields that arrive before the next begin() are then ignored.
        record = Record::Other;
    }

    // Forgets a record that never reached its end (an XML element cut off by the end of the
    // file): it changes nothing.
    void abandon() { record = Record::Other; }

private:
    void commonField(Slice key, long long v)
    {
        // Picks the member by name and hands its address to defer, so the clamping and the waiting
        // are written once. An unknown key leaves the pointer null and is skipped.
        int* target = nullptr;
        if (key.is("lineHeight"))
            target = &font.lineHeight;
        else if (key.is("base"))
            target = &font.base;
        else if (key.is("scaleW"))
            target = &font.scaleW;
        else if (key.is("scaleH"))
            target = &font.scaleH;
        else if (key.is("pages"))
            target = &font.pages;
        else if (key.is("packed"))
            target = &font.packed;
        else if (key.is("alphaChnl"))
            target = &font.alphaChnl;
        else if (key.is("redChnl"))
            target = &font.redChnl;
        else if (key.is("greenChnl"))
            target = &font.greenChnl;
        else if (key.is("blueChnl"))
            target = &font.blueChnl;
        if (target)
            defer(target, clampToInt(v));
    }

    void characterField(Slice key, long long v)
    {
        if (key.is("id"))
        {
            id = v;
            hasId = true;
            return;
        }
        // A pointer to member, since the glyph being filled is the builder's own and is copied
        // into the map at end(). Fields not given keep what BitmapCharacter() set in begin().
        short BitmapCharacter::*member = nullptr;
        if (key.is("x"))
            member = &BitmapCharacter::x;
        else if (key.is("y"))
            member = &BitmapCharacter::y;
        else if (key.is("width"))
            member = &BitmapCharacter::width;
        else if (key.is("height"))
            member = &BitmapCharacter::height;
        else if (key.is("xoffset"))
            member = &BitmapCharacter::xoffset;
        else if (key.is("yoffset"))
            member = &BitmapCharacter::yoffset;
        else if (key.is("xadvance"))
            member = &BitmapCharacter::xadvance;
        else if (key.is("page"))
            member = &BitmapCharacter::page;
        else if (key.is("chnl"))
            member = &BitmapCharacter::chnl;
        if (member)
            glyph.*member = clampToShort(v);
    }

    // A header member's value, kept until the record ends; the last one given wins.
    void defer(int* target, int value)
    {
        // Looking for the target first gives each member one slot however often a file repeats its
        // key. That is what keeps headerCount within the fixed array, so a new member in
        // commonField needs the array's size checked too.
        for (std::size_t i = 0; i < headerCount; ++i)
        {
            if (header[i].first == target)
            {
                header[i].second = value;
                return;
            }
        }
        header[headerCount++] = {target, value};
    }

    void kerningField(Slice key, long long v)
    {
        if (key.is("first"))
        {
            first = v;
            hasFirst = true;
        }
        else if (key.is("second"))
        {
            second = v;
            hasSecond = true;
        }
        else if (key.is("amount"))
        {
            amount = v;
            hasAmount = true;
        }
    }

    FontDescriptor& font;
    Record record = Record::Other;
    // Which fields the current record has supplied; the numbers below mean something only while
    // their flag is set.
    bool hasId = false, hasFirst = false, hasSecond = false, hasAmount = false, hasFile = false;
    long long id = 0, first = 0, second = 0, amount = 0;
    BitmapCharacter glyph;
    std::string file;
    // Header values, like a glyph's fields, wait for the end of their record: one entry at
    // most for each of the ten common members and the chars count, so nothing allocates.
    std::pair<int*, int> header[11];
    std::size_t headerCount = 0;
};

// ---------------------------------------------------------------------------
// The text format
// ---------------------------------------------------------------------------
bool isBlank(char c)
{
    // Carriage return and line feed are left out because parseText has already cut the lines at
    // them.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

// Every step consumes at least one byte, and no byte is scanned more than a fixed number of
// times, so a line of any length is read in linear time.
void parseTextLine(const char* p, const char* end, RecordBuilder& builder)
{
    p = skipBlanks(p, end);
    const char* tagBegin = p;
    while (p != end && !isBlank(*p))
        ++p;
    const Record record = recordOf({tagBegin, p});
    // Unknown lines are left before their fields are scanned. The XML reader cannot do this, as it
    // must still find the end of the element.
    if (record == Record::Other)
        return;
    builder.begin(record);
    for (;;)
    {
        p = skipBlanks(p, end);
        if (p == end)
            break;
        const char* keyBegin = p;
        while (p != end && !isBlank(*p) && *p != '=')
            ++p;
        const Slice key{keyBegin, p};
        // Blanks are allowed around '=', so `id = 65` reads like `id=65`. The look ahead uses q
        // and leaves p after the key, so when no '=' follows, the next word is read as a key of
        // its own.
        const char* q = skipBlanks(p, end);
        if (q == end || *q != '=')
            continue; // a word without a value (the key is not empty: it consumed a byte)
        p = skipBlanks(q + 1, end);
        Slice value{p, p};
        if (p != end && *p == '"')
        {
            // Ends at the first quote followed by a blank or the line end, so a quoted quote,
            // backslash or '=' stays inside.
            const char* c = p + 1;
            while (c != end && !(*c == '"' && (c + 1 == end || isBlank(c[1]))))
                ++c;
            value = {p + 1, c};
            // Steps over the closing quote. Without one, the value runs to the end of the line and
            // the loop ends. For example `file="a"b.bmp"` gives a"b.bmp, because the inner quote
            // is followed by a letter.
            p = c == end ? end : c + 1;
        }
        else
        {
            const char* valueBegin = p;
            while (p != end && !isBlank(*p) && *p != '=')
                ++p;
            if (p != end && *p == '=')
                p = valueBegin; // `key= next=1`: no value, and the word after is the next key
            else
                value = {valueBegin, p};
        }
        // An empty value is passed on too: a number field ignores it, while a page's file becomes
        // an empty name.
        builder.field(key, value);
    }
    builder.end();
}

void parseText(const char* p, const char* end, FontDescriptor& font)
{
    RecordBuilder builder(font);
    while (p != end)
    {
        const char* lineEnd = p;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        parseTextLine(p, lineEnd, builder);
        p = lineEnd;
        // Takes a whole run of line ends at once, so "\r\n", a lone '\r' or '\n' and empty lines
        // are handled alike.
        while (p != end && (*p == '\n' || *p == '\r'))
            ++p;
    }
}

// ---------------------------------------------------------------------------
// The XML format
// ---------------------------------------------------------------------------
bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* skipXmlSpace(const char* p, const char* end)
{
    while (p != end && isXmlSpace(*p))
        ++p;
    return p;
}

// Just past the first occurrence of `marker` at or after p, or the end.
const char* skipPast(const char* p, const char* end, const char* marker)
{
    const std::size_t n = std::strlen(marker);
    // The length test comes before each memcmp, so the comparison never reads past the end. An
    // unclosed comment therefore returns the end, which also ends the loop in parseXml.
    for (; static_cast<std::size_t>(end - p) >= n; ++p)
    {
        if (std::memcmp(p, marker, n) == 0)
            return p + n;
    }
    return end;
}

void appendUtf8(std::string& out, unsigned long cp)
{
    // Picks the shortest UTF-8 form by range and spreads the bits from the top down, six to each
    // following byte. U+20AC takes the three-byte branch and gives E2 82 AC. The caller has
    // already refused surrogates and values above the limit.
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity at p (which is '&') decoded onto `out`; returns the byte after it, or null when it
// is not one we know, which the caller then copies as written.
const char* decodeEntity(const char* p, const char* end, std::string& out)
{
    constexpr std::size_t LONGEST = 12; // "&#x10FFFF;" and a little room
    const char* semicolon = p + 1;
    // The search for ';' is bounded, so a value full of '&' characters costs a fixed amount of
    // work for each one instead of a scan to its end.
    while (semicolon != end && *semicolon != ';' &&
           static_cast<std::size_t>(semicolon - p) < LONGEST)
        ++semicolon;
    if (semicolon == end || *semicolon != ';')
        return nullptr;
    const Slice name{p + 1, semicolon};
    static const struct
    {
        const char* name;
        char value;
    } named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : named)
    {
        if (name.is(entity.name))
        {
            out += entity.value;
            return semicolon + 1;
        }
    }
    if (name.size() < 2 || name.begin[0] != '#')
        return nullptr;
    const bool hex = name.begin[1] == 'x' || name.begin[1] == 'X';
    const char* digit = name.begin + (hex ? 2 : 1);
    // Refuses "&#x;", which has no digits and would otherwise come out as 0.
    if (digit == name.end)
        return nullptr;
    unsigned long cp = 0;
    for (; digit != name.end; ++digit)
    {
        const char c = *digit;
        int d = -1;
        if (isDigit(c))
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return nullptr;
        // "&#65;" goes 6, then 65, and "&#x41;" goes 4, then 65; both give 'A'. The limit is
        // tested after each digit, so cp is refused long before it could overflow.
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (cp > MAX_CHARACTER_ID)
            return nullptr;
    }
    // Zero and the surrogate range are not characters that XML allows, so such a reference stays
    // as written.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        return nullptr;
    appendUtf8(out, cp);
    return semicolon + 1;
}

void decodeEntities(Slice value, std::string& out)
{
    // One pass from left to right, where decoded output is not read again: "&amp;lt;" becomes
    // "&lt;" and stays so. An unknown entity has its '&' copied as it is, and the scan goes on
    // with the byte after it.
    out.clear();
    for (const char* p = value.begin; p != value.end;)
    {
        if (*p == '&')
        {
            if (const char* next = decodeEntity(p, value.end, out))
            {
                p = next;
                continue;
            }
        }
        out += *p++;
    }
}

bool isXmlNameByte(char c)
{
    return !isXmlSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

// Reads the attributes of one element, p just past its name, and moves p past its '>'; false
// when the text ends before the '>'.
bool parseXmlAttributes(const char*& p, const char* end, RecordBuilder& builder,
                        std::string& scratch)
{
    while (p != end)
    {
        p = skipXmlSpace(p, end);
        if (p == end)
            break;
        // Quoted values are consumed whole further down, so a '>' inside quotes does not end the
        // element here. For "/>" the '/' is skipped as a stray byte first and the '>' ends the
        // element on the next turn.
        if (*p == '>')
        {
            ++p;
            return true;
        }
        const char* nameBegin = p;
        while (p != end && isXmlNameByte(*p))
            ++p;
        if (p == nameBegin)
        {
            ++p; // '/', a stray quote or '<': not an attribute
            continue;
        }
        const Slice name{nameBegin, p};
        p = skipXmlSpace(p, end);
        // A name without '=' is dropped; p already stands at the next byte to look at.
        if (p == end || *p != '=')
            continue;
        p = skipXmlSpace(p + 1, end);
        Slice value{p, p};
        if (p != end && (*p == '"' || *p == '\''))
        {
            const char quote = *p;
            const char* close = static_cast<const char*>(
                std::memchr(p + 1, quote, static_cast<std::size_t>(end - (p + 1))));
            // If the closing quote is missing, the value takes the rest of the file, the loop ends
            // and the function returns false, so the caller abandons the record.
            value = {p + 1, close ? close : end};
            p = close ? close + 1 : end;
        }
        else
        {
            // An unquoted value may pick up the '/' of "/>": `x=5/>` gives "5/", which parseNumber
            // still reads as 5.
            while (p != end && !isXmlSpace(*p) && *p != '>')
                ++p;
            value.end = p;
        }
        // Most values hold no '&' and stay slices of the file, without a copy. A decoded value
        // lives in scratch only until the next decoding, which is enough because field() parses or
        // copies it at once.
        if (std::memchr(value.begin, '&', value.size()))
        {
            decodeEntities(value, scratch);
            value = {scratch.data(), scratch.data() + scratch.size()};
        }
        builder.field(name, value);
    }
    return false;
}

void parseXml(const char* p, const char* end, FontDescriptor& font)
{
    RecordBuilder builder(font);
    std::string scratch;
    while (p != end)
    {
        const char* open =
            static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (!open)
            break;
        p = open + 1;
        const std::size_t left = static_cast<std::size_t>(end - p);
        // Comments, "<?...?>" declarations, "<!...>" and closing tags are stepped over before
        // names are read. Otherwise an element inside a comment, such as `<!-- <char id="65"/>
        // -->`, would be taken for a real glyph.
        if (left >= 3 && std::memcmp(p, "!--", 3) == 0)
            p = skipPast(p + 3, end, "-->");
        else if (left >= 1 && *p == '?')
            p = skipPast(p + 1, end, "?>");
        else if (left >= 1 && (*p == '!' || *p == '/'))
            p = skipPast(p + 1, end, ">");
        else
        {
            const char* nameBegin = p;
            while (p != end && isXmlNameByte(*p))
                ++p;
            // Nesting is not tracked: an element counts by its name wherever it stands. Unknown
            // elements go through the same steps as Other, since their attributes must be read to
            // find the right '>'.
            builder.begin(recordOf({nameBegin, p}));
            if (parseXmlAttributes(p, end, builder, scratch))
                builder.end();
            else
                builder.abandon();
        }
    }
}

// ---------------------------------------------------------------------------
// The binary format
// ---------------------------------------------------------------------------
unsigned readU16(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

short readS16(const unsigned char* p)
{
    // Goes through the 16-bit types so that the top bit becomes the sign: the bytes FE FF read as
    // 0xFFFE and give -2.
    return static_cast<short>(static_cast<std::int16_t>(static_cast<std::uint16_t>(readU16(p))));
}

std::uint32_t readU32(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would not fit. Assembling byte by byte also works on any machine's byte order and at
    // unaligned addresses.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void readCommonBlock(const unsigned char* p, FontDescriptor& font)
{
    font.hasCommon = true;
    font.lineHeight = static_cast<int>(readU16(p));
    font.base = static_cast<int>(readU16(p + 2));
    font.scaleW = static_cast<int>(readU16(p + 4));
    font.scaleH = static_cast<int>(readU16(p + 6));
    font.pages = static_cast<int>(readU16(p + 8));
    // Only the top bit of this byte is used, giving the same 0 or 1 that a text descriptor writes
    // for "packed".
    font.packed = (p[10] & 0x80) != 0 ? 1 : 0;
    font.alphaChnl = p[11];
    font.redChnl = p[12];
    font.greenChnl = p[13];
    font.blueChnl = p[14];
}

bool readPagesBlock(const unsigned char* p, std::size_t size, FontDescriptor& font,
                    std::string& error)
{
    // With a zero as the last byte, each strlen below stops inside the block. An empty block
    // passes and adds no page.
    if (size > 0 && p[size - 1] != 0)
    {
        error = "A page name in the binary descriptor is not terminated.";
        return false;
    }
    long long id = 0;
    // Ids are not stored but follow from the order of the names. "a.bmp", zero, "b.bmp", zero is
    // 12 bytes: page 0 starts at 0, page 1 at 6, and the loop ends at 12.
    for (std::size_t at = 0; at < size; ++id)
    {
        const std::size_t length = std::strlen(reinterpret_cast<const char*>(p + at));
        putPage(font, id, std::string(reinterpret_cast<const char*>(p + at), length));
        at += length + 1;
    }
    return true;
}

void readCharactersBlock(const unsigned char* p, std::size_t size, FontDescriptor& font)
{
    for (std::size_t at = 0; at + CHARACTER_RECORD <= size; at += CHARACTER_RECORD)
    {
        const unsigned char* r = p + at;
        const std::uint32_t id = readU32(r);
        // Tested while still unsigned, before the cast to int: 0xFFFFFFFF would otherwise become
        // -1. The record is skipped and the rest of the table is still read.
        if (id > MAX_CHARACTER_ID)
            continue;
        BitmapCharacter glyph;
        // Position and size are unsigned in the file but short in the glyph, so values above 32767
        // are clamped. The offsets and the advance below are signed and may be negative.
        glyph.x = clampToShort(readU16(r + 4));
        glyph.y = clampToShort(readU16(r + 6));
        glyph.width = clampToShort(readU16(r + 8));
        glyph.height = clampToShort(readU16(r + 10));
        glyph.xoffset = readS16(r + 12);
        glyph.yoffset = readS16(r + 14);
        glyph.xadvance = readS16(r + 16);
        glyph.page = r[18];
        glyph.chnl = r[19];
        put(font.characters, static_cast<int>(id), glyph);
    }
}

void readKerningBlock(const unsigned char* p, std::size_t size, FontDescriptor& font)
{
    for (std::size_t at = 0; at + KERNING_RECORD <= size; at += KERNING_RECORD)
    {
        const std::uint32_t first = readU32(p + at);
        const std::uint32_t second = readU32(p + at + 4);
        if (first > MAX_CHARACTER_ID || second > MAX_CHARACTER_ID)
            continue;
        put(font.kernings, std::make_pair(static_cast<int>(first), static_cast<int>(second)),
            readS16(p + at + 8));
    }
}

bool parseBinary(const unsigned char* bytes, std::size_t size, FontDescriptor& font,
                 std::string& error)
{
    if (size < BINARY_HEADER)
    {
        error = "The binary descriptor ends inside its header.";
        return false;
    }
    if (bytes[3] != 3)
    {
        error = "Binary descriptor version " + std::to_string(bytes[3]) +
                " is not supported (only version 3 is).";
        return false;
    }
    // The position stays at or below size throughout, so the subtraction size - at cannot wrap
    // round. The blocks may come in any order, and none is required here.
    for (std::size_t at = BINARY_HEADER; at < size;)
    {
        if (size - at < BLOCK_HEADER)
        {
            error = "The binary descriptor ends inside a block header.";
            return false;
        }
        const unsigned type = bytes[at];
        const std::uint32_t length = readU32(bytes + at + 1);
        at += BLOCK_HEADER;
        // Compared with the bytes left instead of adding length to the position, so a huge length
        // cannot overflow. With 60 bytes left, a length of 60 passes and 61 fails.
        if (length > size - at)
        {
            error =
                "Block " + std::to_string(type) + " of the binary descriptor runs past its end.";
            return false;
        }
        const unsigned char* block = bytes + at;
        switch (type)
        {
        case 1:
            // This block is only checked for length; none of its fields are stored.
            if (length < INFO_MINIMUM)
            {
                error = "The info block of the binary descriptor is too short.";
                return false;
            }
            break;
        case 2:
            if (length < COMMON_SIZE)
            {
                error = "The common block of the binary descriptor is too short.";
                return false;
            }
            readCommonBlock(block, font);
            break;
        case 3:
            if (!readPagesBlock(block, length, font, error))
                return false;
            break;
        case 4:
            if (length % CHARACTER_RECORD != 0)
            {
                error = "The chars block of the binary descriptor is not a whole number of "
                        "20-byte records.";
                return false;
            }
            readCharactersBlock(block, length, font);
            // The binary format has no separate count, so it comes from the length: 60 bytes give
            // 3. Records skipped for their id are counted too, so the map may hold fewer glyphs.
            font.characterCount = static_cast<int>(length / CHARACTER_RECORD);
            break;
        case 5:
            if (length % KERNING_RECORD != 0)
            {
                error = "The kerning block of the binary descriptor is not a whole number of "
                        "10-byte records.";
                return false;
            }
            readKerningBlock(block, length, font);
            break;
        default:
            break; // a block of a later version: skipped whole
        }
        // Moves by the stated length, whatever the case above read of it, so longer info or common
        // blocks and unknown types leave the position at the next block header.
        at += length;
    }
    return true;
}

bool hasByteOrderMark(const unsigned char* bytes, std::size_t size)
{
    return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

} // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
FontFormat detectFontFormat(const unsigned char* bytes, std::size_t size)
{
    if (!bytes)
        return FontFormat::Text;
    // The signature has to be at the very start; a byte order mark is looked for only in the other
    // two formats.
    if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0)
        return FontFormat::Binary;
    std::size_t at = hasByteOrderMark(bytes, size) ? 3 : 0;
    while (at < size && isXmlSpace(static_cast<char>(bytes[at])))
        ++at;
    // Whatever is neither binary nor starts with '<' counts as text, including empty or all-blank
    // input.
    return at < size && bytes[at] == '<' ? FontFormat::Xml : FontFormat::Text;
}

bool parseFontDescriptor(const unsigned char* bytes, std::size_t size, FontDescriptor& font,
                         std::string& error)
{
    // Starts from a fresh descriptor, so nothing of an earlier parse remains. When a binary file
    // fails part way, the blocks before the fault have already been stored, so use the result only
    // after true.
    font = FontDescriptor();
    error = "No error.";
    // Null input is treated as empty text: begin and end are then equal, nothing is read, and the
    // call succeeds with a default descriptor.
    if (!bytes)
        size = 0;
    font.format = detectFontFormat(bytes, size);
    if (font.format == FontFormat::Binary)
        return parseBinary(bytes, size, font, error);

    const std::size_t skip = hasByteOrderMark(bytes, size) ? 3 : 0;
    const char* begin = reinterpret_cast<const char*>(bytes) + skip;
    const char* end = reinterpret_cast<const char*>(bytes) + size;
    if (font.format == FontFormat::Xml)
        parseXml(begin, end, font);
    else
        parseText(begin, end, font);
    // Text and XML are read leniently and return true even when nothing useful was found. A caller
    // has to look at hasCommon and the tables to learn whether the bytes really held a font.
    return true;
}

} // namespace viewer
