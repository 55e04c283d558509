// BidiLevels: the embedding levels of one paragraph of UTF-8 text by the Unicode bidirectional
// algorithm (UAX #9, rules P2 to I2, through ICU's ubidi), and the display order of one line of
// it (L1 and L2). Private to the library.
//
//     BidiLevels bidi;
//     if (paragraphNeedsBidi(begin, end, direction) && bidi.resolve(begin, end, direction))
//         level = bidi.levelAt(p); // odd: right to left
//
// The work arrays are the thread's and kept between paragraphs, so only a paragraph longer than
// any before it allocates. When memory runs out resolve fails and the caller lays the paragraph
// out left to right, in its logical order.
#ifndef FONT_BIDI_LEVELS_H
#define FONT_BIDI_LEVELS_H

#include <cstddef>

#include <viewer/text/TextStyle.h>

namespace viewer
{

// Whether the paragraph can hold anything but left-to-right runs: a right-to-left or explicit
// direction character, or a right-to-left base direction.
bool paragraphNeedsBidi(const char* begin, const char* end, TextDirection direction);

// The bidi classes that rule X9 removes (embedding and override controls, boundary neutrals):
// they take no room on a line.
bool removedByBidi(long cp);

// What rule L1 makes of a character: a segment or paragraph separator takes the paragraph's
// level, and so do white space and isolate controls before one or at the line's end.
enum class LineEndRole
{
    None,
    Trailing, // white space, isolate controls
    Separator
};
LineEndRole lineEndRoleOf(long cp);

// Every character with a role for L1 lies here (checked over all code points by a test): the
// letters of every script need no look-up.
inline bool mayHaveLineEndRole(long cp)
{
    return cp <= 0x20 || cp == 0x85 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x206F) ||
           cp == 0x3000;
}

class BidiLevels
{
public:
    BidiLevels();
    ~BidiLevels();
    BidiLevels(const BidiLevels&) = delete;
    BidiLevels& operator=(const BidiLevels&) = delete;

    // [begin, end) holds no line end but maybe the paragraph separator that ends it.
    bool resolve(const char* begin, const char* end, TextDirection direction);
    unsigned char paragraphLevel() const { return paraLevel; }
    // p: the start of a character of the paragraph resolved.
    unsigned char levelAt(const char* p) const
    {
        return byteLevels[static_cast<std::size_t>(p - begin)];
    }

    struct Work; // the thread's arrays and ICU object

private:
    bool acquireWork();

    Work* work = nullptr;
    bool ownsWork = false;
    const char* begin = nullptr;
    const unsigned char* byteLevels = nullptr; // the work's, by byte offset from begin
    unsigned char paraLevel = 0;
};

// The display order of a line's characters from their levels (after L1): order[v] is the
// logical index of the v-th from the left. False when ICU fails (then order is the identity).
bool visualOrder(const unsigned char* levels, int count, int* order);

} // namespace viewer

#endif // FONT_BIDI_LEVELS_H
