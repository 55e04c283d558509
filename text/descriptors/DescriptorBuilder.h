// DescriptorBuilder: the table building every descriptor reader shares. A reader hands it one
// record at a time (a text line, an XML element, a JSON object) as keys and values; it converts
// the values, checks ids and clamps sizes the same way for every format, and writes the record
// into the FontDescriptor when the record ends, so the fields of a record may come in any order
// and a record that never ends changes nothing.
//
//     DescriptorBuilder builder(font);
//     builder.begin(recordOf(tag));
//     builder.field(key, value); // as written
//     builder.end();             // or abandon() for a record the input cuts off
//
// The binary reader, whose values are already numbers of fixed size, uses the table helpers
// (put, putPage, clampToShort) directly. Nothing here throws but std::bad_alloc, nor prints.
#ifndef VIEWER_FONT_DESCRIPTOR_BUILDER_H
#define VIEWER_FONT_DESCRIPTOR_BUILDER_H

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "FontDescriptor.h"

namespace viewer
{

// A run of bytes inside the descriptor or a scratch string; never owns them.
struct Slice
{
    const char* begin = nullptr;
    const char* end = nullptr;

    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    bool is(const char* literal) const
    {
        const std::size_t n = std::strlen(literal);
        return size() == n && std::memcmp(begin, literal, n) == 0;
    }
};

inline Slice sliceOf(const std::string& text)
{
    return {text.data(), text.data() + text.size()};
}

// Sign, digits, optional fraction: rounded to nearest, halves away from zero (the first fraction
// digit decides it exactly). Digit runs saturate, so any length is safe. False without a digit.
// With `exact`, also what the number as written (no exponent: `1e5` is 1) has beyond `out`: 0
// for a whole number, and for digits too many for a double.
bool parseNumber(Slice text, long long& out, double* exact = nullptr);

int clampToInt(long long v);
short clampToShort(long long v);
bool isCharacterId(long long id);

// Descriptors list glyphs and pairs in ascending order, or nearly (a glyph's pairs by first, the
// seconds in any order): a key at or a few places before the end is put there from the end, so
// that a large table builds in linear time; keys far out of order take the ordinary path.
template <class Map, class Key, class Value> void put(Map& map, const Key& key, const Value& value)
{
    constexpr int NEAR_END = 16;
    auto at = map.end();
    for (int step = 0; step < NEAR_END && at != map.begin(); ++step)
    {
        const auto before = std::prev(at);
        if (before->first < key)
        {
            map.emplace_hint(at, key, value);
            return;
        }
        if (!(key < before->first))
        {
            before->second = value;
            return;
        }
        at = before;
    }
    if (at == map.begin())
        map.emplace_hint(at, key, value);
    else
        map[key] = value;
}

// Page ids outside 0 to MAX_FONT_PAGES - 1 are dropped; one past the top sets
// font.namesTooManyPages.
void putPage(FontDescriptor& font, long long id, std::string file);

enum class Record
{
    Info,
    Common,
    Page,
    Chars,
    Char,
    Kerning,
    DistanceField,
    Other
};

// The record a text line's tag or an XML element's name stands for.
Record recordOf(Slice tag);

class DescriptorBuilder
{
public:
    explicit DescriptorBuilder(FontDescriptor& font) : font(font) {}

    void begin(Record r);
    // A value as written: numbers convert by parseNumber, file names and type names are taken
    // as they are.
    void field(Slice key, Slice value);
    // A value the format holds as a number (JSON): rounded to nearest, halves away from zero;
    // NaN and infinities leave the field as if absent.
    void number(Slice key, double value);
    // Item `index` of a list a record member holds (JSON: info's padding and spacing arrays).
    void item(Slice key, std::size_t index, double value);
    // Writes the record into the tables.
    void end();
    // Forgets a record that never reached its end (cut off by the end of the input): it changes
    // nothing.
    void abandon() { record = Record::Other; }

private:
    // fraction: what the value had beyond v, kept where the member has a fraction member.
    void integerField(Slice key, long long v, double fraction = 0);
    void commonField(Slice key, long long v, double fraction);
    void infoField(Slice key, long long v);
    void characterField(Slice key, long long v, double fraction);
    void kerningField(Slice key, long long v, double fraction);
    // A header member's value, kept until the record ends; the last one given wins.
    void defer(int* target, int value);

    FontDescriptor& font;
    Record record = Record::Other;
    bool hasId = false, hasFirst = false, hasSecond = false, hasAmount = false, hasFile = false;
    long long id = 0, first = 0, second = 0, amount = 0;
    double amountFraction = 0;
    BitmapCharacter glyph;
    std::string file;
    DistanceField distanceField; // of a distanceField record, checked when it ends
    FontInfo info;               // of an info record, written when it ends
    // Header values, like a glyph's fields, wait for the end of their record: one entry at
    // most for each of the ten common members and the chars count, so nothing allocates.
    std::pair<int*, int> header[11];
    std::size_t headerCount = 0;
    std::pair<float*, float> headerFractions[2]; // lineHeight's and base's
    std::size_t headerFractionCount = 0;
};

} // namespace viewer

#endif // VIEWER_FONT_DESCRIPTOR_BUILDER_H
