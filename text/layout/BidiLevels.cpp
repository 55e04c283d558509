// BidiLevels: the paragraph's text as UTF-16 for ICU, its levels by byte offset, the thread's
// work arrays.
#include "BidiLevels.h"

#include <new>
#include <vector>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "AsciiScan.h"
#include "Utf8.h"

namespace viewer
{

namespace
{

// Ill-formed sequences become U+FFFD, which takes one UTF-16 unit. Both passes of resolve read
// through here, so they step over the same bytes.
long readCodepoint(const char*& p)
{
    const long cp = decodeUtf8(p);
    return cp == UTF8_INVALID ? 0xFFFD : cp;
}

} // namespace

// Grows to the longest paragraph seen and is then reused. busy marks it as lent to a live
// BidiLevels.
struct BidiLevels::Work
{
    UBiDi* bidi = nullptr;
    std::vector<UChar> units;
    std::vector<unsigned char> levels; // by byte offset from the paragraph's start
    bool busy = false;

    ~Work()
    {
        if (bidi)
            ubidi_close(bidi);
    }
};

namespace
{

thread_local BidiLevels::Work threadWork;

} // namespace

// A cheap test that lets plain text skip ICU's algorithm: ASCII runs are skipped, most blocks are
// ruled out by range, and only what remains has its direction looked up.
bool paragraphNeedsBidi(const char* begin, const char* end, TextDirection direction)
{
    if (direction == TextDirection::RightToLeft)
        return true;
    for (const char* p = skipAscii(begin, end); p < end; p = skipAscii(p, end))
    {
        // U+3000 to U+EFFF (CJK, Hangul, private use) hold nothing right to left: a well-formed
        // sequence there is passed over undecoded.
        const auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
        // Lead bytes E3 to EE cover exactly that range: E3 80 80 is U+3000 and EE BF BF is U+EFFF.
        // Ill-formed or cut-off sequences fall through to the decoder.
        if (byte(0) >= 0xE3 && byte(0) <= 0xEE && end - p >= 3 && (byte(1) & 0xC0) == 0x80 &&
            (byte(2) & 0xC0) == 0x80)
        {
            p += 3;
            continue;
        }
        const long cp = readCodepoint(p);
        // Right-to-left characters and the explicit controls lie only in these blocks.
        const bool mayBeRightToLeft = (cp >= 0x0590 && cp < 0x0900) ||
                                      (cp >= 0x200E && cp <= 0x206F) ||
                                      (cp >= 0xFB1D && cp < 0xFF00) || cp >= 0x10800;
        if (!mayBeRightToLeft)
            continue;
        switch (u_charDirection(static_cast<UChar32>(cp)))
        {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        // Arabic digits count too: they get level 2 even in a left-to-right paragraph.
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool removedByBidi(long cp)
{
    switch (u_charDirection(static_cast<UChar32>(cp)))
    {
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_BOUNDARY_NEUTRAL:
        return true;
    default:
        return false;
    }
}

LineEndRole lineEndRoleOf(long cp)
{
    switch (u_charDirection(static_cast<UChar32>(cp)))
    {
    case U_WHITE_SPACE_NEUTRAL:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
        return LineEndRole::Trailing;
    case U_SEGMENT_SEPARATOR:
    case U_BLOCK_SEPARATOR:
        return LineEndRole::Separator;
    default:
        return LineEndRole::None;
    }
}

BidiLevels::BidiLevels() = default;

// Borrowed arrays are only marked free, so the thread's next layout finds them already grown; a
// private Work is deleted.
BidiLevels::~BidiLevels()
{
    if (ownsWork)
        delete work;
    else if (work)
        work->busy = false;
}

// The thread's arrays on first need; a layout inside a layout gets its own.
bool BidiLevels::acquireWork()
{
    // One object may resolve several paragraphs; it keeps the Work it got first.
    if (work)
        return true;
    if (!threadWork.busy)
    {
        work = &threadWork;
        work->busy = true;
        return true;
    }
    try
    {
        work = new Work;
        ownsWork = true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

// Converts to UTF-16, runs ICU over it, then spreads ICU's levels per unit back onto byte offsets.
// levelAt may be used only after this returned true, and the next resolve on the same object
// overwrites the levels.
bool BidiLevels::resolve(const char* paragraphBegin, const char* end, TextDirection direction)
{
    begin = paragraphBegin;
    // Set before anything can fail, so that paragraphLevel still answers for the requested
    // direction after a failure; Auto counts as left to right until ICU has decided.
    paraLevel = direction == TextDirection::RightToLeft ? 1 : 0;
    if (!acquireWork())
        return false;
    const std::size_t bytes = static_cast<std::size_t>(end - paragraphBegin);
    if (bytes > static_cast<std::size_t>(INT32_MAX / 2))
        return false; // beyond ICU's 32-bit lengths: left to right
    try
    {
        work->units.resize(bytes); // UTF-16 never needs more units than UTF-8 bytes
        work->levels.resize(bytes);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (!work->bidi)
    {
        work->bidi = ubidi_open();
        if (!work->bidi)
            return false;
    }
    UChar* units = work->units.data();
    int32_t count = 0;
    for (const char* p = paragraphBegin; p < end;)
    {
        long cp = readCodepoint(p);
        // Only the paragraph's last character may separate paragraphs for ICU: the information
        // separators U+001C..U+001E inside it become plain spaces.
        if (cp >= 0x1C && cp <= 0x1E && p < end)
            cp = 0x20;
        // Splits into a surrogate pair; 0xD7C0 is 0xD800 less the 0x10000 offset shifted right by
        // ten. U+1F600 gives D7C0 + 7D = D83D and DC00 | 200 = DE00.
        if (cp >= 0x10000)
        {
            units[count++] = static_cast<UChar>(0xD7C0 + (cp >> 10));
            units[count++] = static_cast<UChar>(0xDC00 | (cp & 0x3FF));
        }
        else
            units[count++] = static_cast<UChar>(cp);
    }
    UErrorCode status = U_ZERO_ERROR;
    // UBIDI_DEFAULT_LTR makes ICU take the level from the first strong character, with 0 when
    // there is none.
    const UBiDiLevel level = direction == TextDirection::Auto          ? UBIDI_DEFAULT_LTR
                             : direction == TextDirection::RightToLeft ? 1
                                                                       : 0;
    ubidi_setPara(work->bidi, units, count, level, nullptr, &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(work->bidi, &status) : nullptr;
    if (U_FAILURE(status) || !levels)
        return false;
    paraLevel = ubidi_getParaLevel(work->bidi);
    // Second pass over the same bytes, with unit following the UTF-16 index. The count must match
    // the first pass: two units from U+10000 up, otherwise one; the separators replaced by spaces
    // took one either way.
    int32_t unit = 0;
    for (const char* p = paragraphBegin; p < end;)
    {
        const char* at = p;
        const long cp = readCodepoint(p);
        // Only the offset of a character's first byte is written. The other bytes hold leftovers,
        // which is why levelAt needs the start of a character.
        work->levels[static_cast<std::size_t>(at - paragraphBegin)] = levels[unit];
        unit += cp >= 0x10000 ? 2 : 1;
    }
    byteLevels = work->levels.data();
    return true;
}

// Reverses runs by level (L2): levels 0, 1, 1, 0 give the order 0, 2, 1, 3.
bool visualOrder(const unsigned char* levels, int count, int* order)
{
    ubidi_reorderVisual(levels, count, order);
    return true;
}

} // namespace viewer
