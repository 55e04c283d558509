// The table building the descriptor readers share: value conversion, id checks, clamping and
// the records written into a FontDescriptor.
#include "DescriptorBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace viewer
{

// ---------------------------------------------------------------------------
// Constants and file-local helpers
// ---------------------------------------------------------------------------
namespace
{

constexpr long long NUMBER_LIMIT = 1LL << 40; // digit runs saturate here, far past any field

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The fraction a member keeps: none where the value clamped to what the member holds, nor one
// that rounding cannot have left (a fraction from digits the integer saturated on).
float fractionFor(long long kept, long long v, double fraction)
{
    // A value of 40000 kept as 32767 gets no fraction, since adding one to a clamped number would
    // mean nothing. The range test is written negated so that a NaN fails it too.
    if (kept != v || !(fraction > -1 && fraction < 1))
        return 0;
    return static_cast<float>(fraction);
}

bool distanceFieldTypeOf(Slice name, DistanceFieldType& type)
{
    static const struct
    {
        const char* name;
        DistanceFieldType type;
    } types[] = {{"sdf", DistanceFieldType::Sdf},
                 {"psdf", DistanceFieldType::Psdf},
                 {"msdf", DistanceFieldType::Msdf},
                 {"mtsdf", DistanceFieldType::Mtsdf}};
    for (const auto& t : types)
    {
        // An unknown name leaves the caller's type untouched; the return value is what tells the
        // two apart.
        if (name.is(t.name))
        {
            type = t.type;
            return true;
        }
    }
    return false;
}

// A distance range as written: the fraction counts. False without a leading number.
bool parseRange(Slice text, double& out)
{
    const char* p = text.begin;
    if (p != text.end && *p == '+')
        ++p; // from_chars takes '-' but not '+'
    // Reading stops at the first character that does not belong to the number and the rest is
    // ignored, so "4px" gives 4. from_chars also accepts "inf" and "nan", which the test below
    // turns away.
    const std::from_chars_result r = std::from_chars(p, text.end, out);
    return r.ec == std::errc() && std::isfinite(out);
}

} // namespace

// ---------------------------------------------------------------------------
// Values and tables
// ---------------------------------------------------------------------------
bool parseNumber(Slice text, long long& out, double* exact)
{
    // Rounds to the nearest integer, halves away from zero, and gives in exact what must be added
    // to get the written value back. For "-2.5" the digits give 2, the 5 after the point makes it
    // 3, out is -3 and exact is 0.5. Text after the number is ignored.
    const char* p = text.begin;
    bool negative = false;
    if (p != text.end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    bool anyDigit = false;
    long long magnitude = 0;
    double value = 0; // the same digits, unsaturated and unrounded
    for (; p != text.end && isDigit(*p); ++p)
    {
        anyDigit = true;
        // The last step that passes this test starts below 2^40, so the result stays near 1.1e13
        // at most, far inside long long however many digits follow. The digits are still consumed,
        // so that the point after them is found.
        if (magnitude < NUMBER_LIMIT)
            magnitude = magnitude * 10 + (*p - '0');
        value = value * 10 + (*p - '0');
    }
    if (p != text.end && *p == '.')
    {
        ++p;
        if (p != text.end && isDigit(*p))
        {
            anyDigit = true;
            // The first digit after the point alone decides the rounding. It is not consumed here,
            // because the loop below needs it again for the exact value.
            if (*p >= '5')
                ++magnitude;
        }
        double scale = 0.1;
        // Without exact the remaining digits change nothing, so the loop does not run.
        for (; exact && p != text.end && isDigit(*p); ++p, scale *= 0.1)
            value += (*p - '0') * scale;
    }
    // An empty text, a lone sign or a lone point is no number, and out and exact keep what they
    // held. "5." and ".5" both count.
    if (!anyDigit)
        return false;
    out = negative ? -magnitude : magnitude;
    // Several hundred digits drive the double to infinity; the fraction is then 0.
    if (exact)
        *exact = std::isfinite(value) ? (negative ? -value : value) - static_cast<double>(out) : 0;
    return true;
}

int clampToInt(long long v)
{
    // The range is tested before the cast, which would otherwise drop the high bits and give an
    // unrelated number.
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

short clampToShort(long long v)
{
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

void putPage(FontDescriptor& font, long long id, std::string file)
{
    // An id past the limit is remembered as a flag and its name dropped; a negative id is dropped
    // without the flag.
    if (id >= MAX_FONT_PAGES)
        font.namesTooManyPages = true;
    if (id < 0 || id >= MAX_FONT_PAGES)
        return;
    const std::size_t index = static_cast<std::size_t>(id);
    // Pages may come in any order and with gaps: if page 3 comes first, the list grows to four
    // entries and 0 to 2 stay empty until named.
    if (font.pageFiles.size() <= index)
        font.pageFiles.resize(index + 1);
    font.pageFiles[index] = std::move(file);
}

Record recordOf(Slice tag)
{
    if (tag.is("info"))
        return Record::Info;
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
    if (tag.is("distanceField"))
        return Record::DistanceField;
    // A tag not listed here becomes Other, a record whose fields are accepted and dropped.
    return Record::Other;
}

// ---------------------------------------------------------------------------
// DescriptorBuilder
// ---------------------------------------------------------------------------
void DescriptorBuilder::begin(Record r)
{
    // The ids and the amount are not reset: they count only once their flag is set again. Zeroing
    // the two header counts also discards values deferred by a record that never reached end().
    record = r;
    hasId = hasFirst = hasSecond = hasAmount = hasFile = false;
    amountFraction = 0;
    headerFractionCount = 0;
    headerCount = 0;
    // Only what the record can hold: glyphs and pairs come by the hundred thousand.
    if (r == Record::Char)
        glyph = BitmapCharacter();
    else if (r == Record::Page)
        file.clear();
    else if (r == Record::DistanceField)
        distanceField = DistanceField();
    else if (r == Record::Info)
        info = FontInfo();
}

void DescriptorBuilder::field(Slice key, Slice value)
{
    // The file name has to be taken before the numeric conversion at the bottom, which would drop
    // it or keep only its leading digits.
    if (record == Record::Page && key.is("file"))
    {
        file.assign(value.begin, value.end);
        hasFile = true;
        return;
    }
    if (record == Record::Info)
    {
        if (key.is("face"))
            info.face.assign(value.begin, value.end);
        else if (key.is("charset"))
            info.charset.assign(value.begin, value.end);
        else if (key.is("padding") || key.is("spacing"))
        {
            // A comma list; each item converts as a number, and one that does not stays 0.
            const char* p = value.begin;
            // The index moves on for each comma even when an item is empty, so "1,,3" sets the
            // first and third entries and leaves the second at 0. An empty value is one empty item
            // and sets nothing.
            for (std::size_t index = 0;; ++index)
            {
                const char* comma = p;
                while (comma != value.end && *comma != ',')
                    ++comma;
                long long v = 0;
                if (parseNumber({p, comma}, v))
                    item(key, index, static_cast<double>(v));
                if (comma == value.end)
                    break;
                p = comma + 1;
            }
        }
        else
        {
            long long v = 0;
            if (parseNumber(value, v))
                infoField(key, v);
        }
        return;
    }
    if (record == Record::DistanceField)
    {
        double range = 0;
        // The test itself stores the type when the name is known, so the branch is left for
        // unknown names only.
        if (key.is("fieldType") && !distanceFieldTypeOf(value, distanceField.type))
            distanceField.type = DistanceFieldType::None; // a type we cannot draw: no field
        else if (key.is("distanceRange") && parseRange(value, range))
            number(key, range);
        return;
    }
    long long v = 0;
    // The fraction goes along with the rounded value so that the fields that keep one can store
    // it: "26.5" arrives as 27 and -0.5.
    double fraction = 0;
    if (parseNumber(value, v, &fraction))
        integerField(key, v, fraction);
}

void DescriptorBuilder::number(Slice key, double value)
{
    // Takes values that are already numbers and brings them to the same integer and fraction that
    // field() gets from text, so both ways in share integerField().
    if (!std::isfinite(value))
        return;
    if (record == Record::DistanceField)
    {
        // Past float's range the conversion is undefined; such a range is no usable one anyway.
        if (key.is("distanceRange"))
            distanceField.range = std::fabs(value) <= std::numeric_limits<float>::max()
                                      ? static_cast<float>(value)
                                      : 0;
        return;
    }
    const double limit = static_cast<double>(NUMBER_LIMIT);
    // The value is brought within 2^40 before the cast, since converting a double that long long
    // cannot hold is undefined. round() sends halves away from zero as parseNumber does. For a
    // value cut here the difference passed on is 1 or more as soon as it lies that far past the
    // limit, and fractionFor then drops it.
    const long long v = static_cast<long long>(std::round(value < -limit  ? -limit
                                                          : value > limit ? limit
                                                                          : value));
    integerField(key, v, value - static_cast<double>(v));
}

void DescriptorBuilder::item(Slice key, std::size_t index, double value)
{
    if (record != Record::Info || !std::isfinite(value))
        return;
    int* list = key.is("padding") ? info.padding : key.is("spacing") ? info.spacing : nullptr;
    const std::size_t size = key.is("padding") ? 4 : 2;
    // Padding has four entries and spacing two; surplus items are dropped, as are items of other
    // keys, for which list is null.
    if (list && index < size)
        list[index] =
            clampToInt(static_cast<long long>(std::round(std::clamp(value, -1e12, 1e12))));
}

void DescriptorBuilder::end()
{
    // Writes the finished record into the font if it has what its kind requires. A glyph without a
    // valid id, or a pair lacking one of its ids or its amount, is dropped without an error.
    if (record == Record::Char && hasId && isCharacterId(id))
        put(font.characters, static_cast<int>(id), glyph);
    else if (record == Record::Kerning && hasFirst && hasSecond && hasAmount &&
             isCharacterId(first) && isCharacterId(second))
    {
        const std::pair<int, int> pair(static_cast<int>(first), static_cast<int>(second));
        put(font.kernings, pair, clampToShort(amount));
        // The amount is still unclamped here, so comparing the two tells whether it fitted. An
        // amount of "-1.5" is stored as -2 with the fraction 0.5; 40000 is stored as 32767 with
        // none.
        const float fraction = fractionFor(clampToShort(amount), amount, amountFraction);
        if (fraction != 0)
            put(font.kerningFractions, pair, fraction);
        else if (!font.kerningFractions.empty())
            font.kerningFractions.erase(pair); // a later record of the pair replaces it whole
    }
    else if (record == Record::Page && hasId && hasFile)
        putPage(font, id, file);
    else if (record == Record::DistanceField)
    {
        const DistanceField usable = usableDistanceField(distanceField);
        // A field that turns out unusable leaves the font's present one in place.
        if (usable.type != DistanceFieldType::None)
            font.distanceField = usable;
    }
    else if (record == Record::Info)
        font.info = info;
    // The record's presence is what counts here, even if it had no field that could be read.
    if (record == Record::Common)
        font.hasCommon = true;
    // Header values reach the font only now, so a record given up halfway leaves the font's own
    // header as it was.
    for (std::size_t i = 0; i < headerCount; ++i)
        *header[i].first = header[i].second;
    for (std::size_t i = 0; i < headerFractionCount; ++i)
        *headerFractions[i].first = headerFractions[i].second;
    // Until the next begin(), fields that still arrive fall under Other and have no effect.
    record = Record::Other;
}

void DescriptorBuilder::integerField(Slice key, long long v, double fraction)
{
    switch (record)
    {
    case Record::Common:
        commonField(key, v, fraction);
        break;
    case Record::Info:
        // The info members hold whole numbers, so the fraction is dropped here.
        infoField(key, v);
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
        characterField(key, v, fraction);
        break;
    case Record::Kerning:
        kerningField(key, v, fraction);
        break;
    case Record::DistanceField:
    case Record::Other:
        break;
    }
}

void DescriptorBuilder::commonField(Slice key, long long v, double fraction)
{
    int* target = nullptr;
    float* fractionTarget = nullptr;
    if (key.is("lineHeight"))
    {
        target = &font.lineHeight;
        fractionTarget = &font.lineHeightFraction;
    }
    else if (key.is("base"))
    {
        target = &font.base;
        fractionTarget = &font.baseFraction;
    }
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
    // Values wait in the deferred list until end(); a key not known here leaves target null and is
    // ignored.
    if (target)
        defer(target, clampToInt(v));
    if (fractionTarget)
    {
        // The members are 16 bits where the font is drawn: a value past them keeps no fraction.
        const float kept = fractionFor(clampToShort(v), v, fraction);
        // Looks for an entry of the same member, so that a repeated key replaces its earlier
        // fraction. If none is found, i equals the count and the new entry goes at the end. Two
        // members have fractions, so there are at most two entries.
        std::size_t i = 0;
        while (i < headerFractionCount && headerFractions[i].first != fractionTarget)
            ++i;
        headerFractions[i] = {fractionTarget, kept};
        headerFractionCount = i == headerFractionCount ? i + 1 : headerFractionCount;
    }
}

void DescriptorBuilder::infoField(Slice key, long long v)
{
    int* target = key.is("size")       ? &info.size
                  : key.is("bold")     ? &info.bold
                  : key.is("italic")   ? &info.italic
                  : key.is("unicode")  ? &info.unicode
                  : key.is("stretchH") ? &info.stretchH
                  : key.is("smooth")   ? &info.smooth
                  : key.is("aa")       ? &info.aa
                  : key.is("outline")  ? &info.outline
                                       : nullptr;
    // This fills the builder's own info, which end() copies to the font as a whole.
    if (target)
        *target = clampToInt(v);
}

void DescriptorBuilder::characterField(Slice key, long long v, double fraction)
{
    if (key.is("id"))
    {
        // The id stays a long long until end() has checked it. Cut to 32 bits here, 4294967361
        // would pass as 65 and replace the wrong glyph.
        id = v;
        hasId = true;
        return;
    }
    // Member pointers let one clamp and one store at the end serve all the glyph's fields, with a
    // second pointer for the three that keep a fraction.
    short BitmapCharacter::*member = nullptr;
    float BitmapCharacter::*fractionMember = nullptr;
    if (key.is("x"))
        member = &BitmapCharacter::x;
    else if (key.is("y"))
        member = &BitmapCharacter::y;
    else if (key.is("width"))
        member = &BitmapCharacter::width;
    else if (key.is("height"))
        member = &BitmapCharacter::height;
    else if (key.is("xoffset"))
    {
        member = &BitmapCharacter::xoffset;
        fractionMember = &BitmapCharacter::xoffsetFraction;
    }
    else if (key.is("yoffset"))
    {
        member = &BitmapCharacter::yoffset;
        fractionMember = &BitmapCharacter::yoffsetFraction;
    }
    else if (key.is("xadvance"))
    {
        member = &BitmapCharacter::xadvance;
        fractionMember = &BitmapCharacter::xadvanceFraction;
    }
    else if (key.is("page"))
        member = &BitmapCharacter::page;
    else if (key.is("chnl"))
        member = &BitmapCharacter::chnl;
    if (member)
        glyph.*member = clampToShort(v);
    // This must follow the store above, because it compares the glyph's clamped member with v. An
    // advance of "8.25" is kept as 8 and 0.25, an offset of "-0.5" as -1 and 0.5.
    if (fractionMember)
        glyph.*fractionMember = fractionFor(glyph.*member, v, fraction);
}

void DescriptorBuilder::kerningField(Slice key, long long v, double fraction)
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
        // The amount is kept unclamped so that end() can tell whether it fitted and the fraction
        // still applies.
        amount = v;
        amountFraction = fraction;
        hasAmount = true;
    }
}

void DescriptorBuilder::defer(int* target, int value)
{
    // A repeated key overwrites its entry, so the last value wins and the list holds one entry for
    // each member: at most ten, the integer members commonField() can name.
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

} // namespace viewer
