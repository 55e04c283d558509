// LineBreaks: the pair rules of our own for the texts they cover; elsewhere ICU's line iterator,
// kept per thread, and the walk that gives back the breaks of Unicode 15.0 that ICU 72 leaves
// out. Sections: the thread's iterator; line-break classes; the stream; findLineBreaks. The pair
// rules are in LineBreakRules.cpp.
#include "LineBreaks.h"

#include <cstring>
#include <new>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <viewer/text/Utf8.h>

#include "AsciiScan.h"
#include "LineBreakClasses.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// The thread's iterator
// ---------------------------------------------------------------------------
namespace
{

// Opening an iterator costs allocations and ICU's rule set; one a thread is made on first use and
// kept, with the UText it reads through (whose buffers ICU then reuses too).
struct IteratorCache
{
    UBreakIterator* iterator = nullptr;
    UText text = UTEXT_INITIALIZER;
    bool busy = false;

    ~IteratorCache()
    {
        utext_close(&text);
        if (iterator)
            ubrk_close(iterator);
    }
};

thread_local IteratorCache cache;

UBreakIterator* openLineIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    if (U_FAILURE(status))
    {
        if (iterator)
            ubrk_close(iterator);
        return nullptr;
    }
    return iterator;
}

// Points iterator at text through ut; false when ICU fails.
bool setText(UBreakIterator* iterator, UText* ut, const char* text, std::size_t length)
{
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(ut, text, static_cast<int64_t>(length), &status);
    ubrk_setUText(iterator, ut, &status);
    return U_SUCCESS(status);
}

} // namespace

namespace linebreak
{

// ---------------------------------------------------------------------------
// Line-break classes
// ---------------------------------------------------------------------------

// The class of cp as the pair rules see it (LB1): ambiguous, surrogate and unknown characters
// are alphabetic, complex-context ones alphabetic unless they are marks, conditional Japanese
// starters non-starters.
static int resolvedClassOf(UChar32 cp)
{
    const int lb = u_getIntPropertyValue(cp, UCHAR_LINE_BREAK);
    switch (lb)
    {
    case U_LB_AMBIGUOUS:
    case U_LB_SURROGATE:
    case U_LB_UNKNOWN:
        return U_LB_ALPHABETIC;
    case U_LB_COMPLEX_CONTEXT:
    {
        const int gc = u_charType(cp);
        return gc == U_NON_SPACING_MARK || gc == U_COMBINING_SPACING_MARK ? U_LB_COMBINING_MARK
                                                                          : U_LB_ALPHABETIC;
    }
    case U_LB_CONDITIONAL_JAPANESE_STARTER:
        return U_LB_NONSTARTER;
    default:
        return lb;
    }
}

SmallClasses::SmallClasses()
{
    for (UChar32 cp = 0; cp < SMALL; ++cp)
    {
        raw[cp] = static_cast<signed char>(u_getIntPropertyValue(cp, UCHAR_LINE_BREAK));
        of[cp] = static_cast<signed char>(resolvedClassOf(cp));
    }
}

const SmallClasses& smallClasses()
{
    static const SmallClasses classes;
    return classes;
}

int resolvedClass(UChar32 cp)
{
    if (isUnifiedIdeograph(cp))
        return U_LB_IDEOGRAPHIC;
    return cp >= 0 && cp < SMALL ? smallClasses().of[cp] : resolvedClassOf(cp);
}

bool absorbsNoMarks(int lb)
{
    return lb < 0 || lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN ||
           lb == U_LB_LINE_FEED || lb == U_LB_NEXT_LINE || lb == U_LB_SPACE || lb == U_LB_ZWSPACE;
}

bool startsWithInfix(const char* p)
{
    long cp = decodeUtf8(p);
    return cp != UTF8_INVALID && resolvedClass(static_cast<UChar32>(cp)) == U_LB_INFIX_NUMERIC;
}

bool endsLine(int lb)
{
    return lb == U_LB_MANDATORY_BREAK || lb == U_LB_LINE_FEED || lb == U_LB_NEXT_LINE;
}

int classAfterMarks(const char* p, const char* end)
{
    while (p < end)
    {
        long cp = decodeUtf8(p);
        if (cp == UTF8_INVALID)
            return -1;
        const int lb = resolvedClass(static_cast<UChar32>(cp));
        if (lb != U_LB_COMBINING_MARK)
            return lb;
    }
    return -1;
}

} // namespace linebreak

using namespace linebreak;

// ---------------------------------------------------------------------------
// The stream
// ---------------------------------------------------------------------------
LineBreakStream::LineBreakStream(const char* text, std::size_t length, bool ownRulesAllowed)
    : text(text), length(length)
{
    if (length == 0)
    {
        state.done = true;
        return;
    }
    ownRules = ownRulesAllowed && coveredByOwnRules(text, length);
    if (ownRules)
        return;
    UText* ut = &cache.text;
    if (cache.busy) // a stream inside a stream: its own iterator, opened and closed with it
    {
        iterator = openLineIterator();
        ownsIterator = true;
        ut = nullptr;
    }
    else
    {
        if (!cache.iterator)
            cache.iterator = openLineIterator();
        iterator = cache.iterator;
        cache.busy = iterator != nullptr;
    }
    if (!iterator)
        return;
    UText local = UTEXT_INITIALIZER;
    bool ok = setText(iterator, ut ? ut : &local, text, length);
    utext_close(&local);
    const int32_t first = ok ? ubrk_next(iterator) : UBRK_DONE;
    if (first == UBRK_DONE)
        ok = false;
    if (!ok)
    {
        if (ownsIterator)
            ubrk_close(iterator);
        else
            cache.busy = false;
        iterator = nullptr;
        ownsIterator = false;
        return;
    }
    state.icuNext = static_cast<std::size_t>(first);
    const int status = ubrk_getRuleStatus(iterator);
    state.icuMandatory = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT;
}

LineBreakStream::~LineBreakStream()
{
    if (ownsIterator)
        ubrk_close(iterator);
    else if (iterator)
        cache.busy = false;
}

// Classifies the characters that start before limit; true (with out set) at a break the walk
// finds there itself: one of 15.0's that ICU leaves out or, without ICU, a mandatory one.
bool LineBreakStream::classifyUpTo(std::size_t limit, LineBreak& out)
{
    while (state.walked < limit && state.walked < length)
    {
        const char* p = text + state.walked;
        const std::size_t start = state.walked;
        long cp = decodeUtf8(p);
        if (cp == UTF8_INVALID)
            cp = 0xFFFD;
        state.walked = static_cast<std::size_t>(p - text);
        int lb = resolvedClass(static_cast<UChar32>(cp));
        const bool mark = lb == U_LB_COMBINING_MARK || lb == U_LB_ZWJ;
        if (mark && !absorbsNoMarks(state.previous))
            continue; // LB9: part of the character before it, no boundary in between
        if (mark)
            lb = U_LB_ALPHABETIC; // LB10

        bool breaks = false;
        if (!iterator)
            breaks = endsLine(state.previous) || (state.afterCr && lb != U_LB_LINE_FEED);
        else if ((state.previous == U_LB_HYPHEN || state.afterHyphen) &&
                 state.beforePrevious != U_LB_HEBREW_LETTER &&
                 (lb == U_LB_ALPHABETIC || lb == U_LB_HEBREW_LETTER))
            breaks = true; // LB31: ICU keeps a hyphen that starts a word with its letters
        else if (state.previous == U_LB_INFIX_NUMERIC && lb == U_LB_NUMERIC &&
                 !state.inNumberBeforePrevious)
            breaks = true; // LB25 joins IS and NU only inside a number
        else if ((state.previous == U_LB_PREFIX_NUMERIC ||
                  state.previous == U_LB_POSTFIX_NUMERIC) &&
                 lb == U_LB_OPEN_PUNCTUATION && classAfterMarks(p, text + length) != U_LB_NUMERIC)
            breaks = true; // LB25 joins PR or PO and OP only before a digit (ICU: before IS NU)

        state.afterCr = lb == U_LB_CARRIAGE_RETURN;
        state.afterHyphen = cp == 0x2010;
        state.afterZeroWidthSpace =
            lb == U_LB_ZWSPACE || (state.afterZeroWidthSpace && lb == U_LB_SPACE);
        state.beforePrevious = state.previous;
        state.previous = lb;
        state.inNumberBeforePrevious = state.inNumber;
        state.inNumber = lb == U_LB_NUMERIC ||
                         (state.inNumber && (lb == U_LB_BREAK_SYMBOLS || lb == U_LB_INFIX_NUMERIC));
        if (breaks && start > state.reported)
        {
            out.byteOffset = state.reported = start;
            out.mandatory = !iterator;
            return true;
        }
    }
    return false;
}

void LineBreakStream::rewind(const State& to)
{
    state = to;
    // Puts ICU's iterator back at the opportunity the state is to hand out next.
    if (iterator && !state.done && state.icuNext < length)
        ubrk_isBoundary(iterator, static_cast<int32_t>(state.icuNext));
}

// The next opportunity by the pair rules: LB9 and LB10 fold the marks, between() decides.

bool LineBreakStream::next(LineBreak& out)
{
    if (state.done)
        return false;
    if (ownRules)
        return nextByOwnRules(out);
    if (!iterator)
    {
        if (classifyUpTo(length, out))
            return true;
        out.byteOffset = length;
        out.mandatory = true;
        state.done = true;
        return true;
    }
    for (;;)
    {
        if (classifyUpTo(state.icuNext, out))
            return true;
        // ICU's break, at the end of the character it fell in should our reading differ.
        const std::size_t at = state.walked > state.icuNext ? state.walked : state.icuNext;
        const bool mandatory = state.icuMandatory || at >= length;
        if (at >= length)
        {
            out.byteOffset = state.reported = length;
            out.mandatory = true;
            state.done = true;
            return true;
        }
        int32_t following;
        do
        {
            following = ubrk_next(iterator);
        } while (following != UBRK_DONE && static_cast<std::size_t>(following) <= at);
        if (following == UBRK_DONE)
            state.icuNext = length;
        else
        {
            state.icuNext = static_cast<std::size_t>(following);
            const int status = ubrk_getRuleStatus(iterator);
            state.icuMandatory = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT;
        }
        // LB13: nothing breaks before IS but a line end or ZW SP* (ICU does after a space when
        // a digit follows).
        if (!mandatory && !state.afterZeroWidthSpace && startsWithInfix(text + at))
            continue;
        out.byteOffset = state.reported = at;
        out.mandatory = mandatory;
        return true;
    }
}

// ---------------------------------------------------------------------------
// findLineBreaks
// ---------------------------------------------------------------------------
bool findLineBreaks(const char* utf8, std::vector<LineBreak>* breaks)
{
    if (!breaks)
        return false;
    breaks->clear();
    if (!utf8)
        return true;
    LineBreakStream stream(utf8, std::strlen(utf8));
    LineBreak b;
    try
    {
        while (stream.next(b))
            breaks->push_back(b);
    }
    catch (const std::bad_alloc&)
    {
        breaks->clear();
        return false;
    }
    return true;
}

} // namespace viewer
