// LineBreakRules: the pair rules of our own (LB4 to LB31 of UAX #14 as a table of class pairs,
// with the contexts a table cannot hold), for the texts whose classes they all cover.
#include "LineBreaks.h"

#include <unicode/uchar.h>

#include <viewer/text/Utf8.h>

#include "AsciiScan.h"
#include "LineBreakClasses.h"

namespace viewer
{

using namespace linebreak;

namespace
{

// The classes whose rules are the pairs and contexts below; the rest (complex-context scripts
// with their dictionaries, regional indicators, emoji modifiers, ZWJ, contingent breaks, and
// U+FFFD standing for ill-formed bytes) leave the whole text to ICU.
bool covered(int lb)
{
    switch (lb)
    {
    case U_LB_COMPLEX_CONTEXT:
    case U_LB_REGIONAL_INDICATOR:
    case U_LB_E_BASE:
    case U_LB_E_MODIFIER:
    case U_LB_ZWJ:
    case U_LB_CONTINGENT_BREAK:
        return false;
    default:
        return lb >= 0 && lb < U_LB_COUNT;
    }
}

bool isWide(UChar32 cp)
{
    const int ea = u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH);
    return ea == U_EA_FULLWIDTH || ea == U_EA_WIDE || ea == U_EA_HALFWIDTH;
}

bool isAlphabetic(int lb)
{
    return lb == U_LB_ALPHABETIC || lb == U_LB_HEBREW_LETTER;
}

bool isPrefixOrPostfix(int lb)
{
    return lb == U_LB_PREFIX_NUMERIC || lb == U_LB_POSTFIX_NUMERIC;
}

bool isKorean(int lb)
{
    return lb == U_LB_JL || lb == U_LB_JV || lb == U_LB_JT || lb == U_LB_H2 || lb == U_LB_H3;
}

enum class Between
{
    None,
    Opportunity,
    Mandatory
};

// The rules LB4 to LB31 between the text so far (its state) and the next character b (after LB9
// and LB10), whose own character comes before after (for LB25's look ahead).
Between between(const LineBreakStream::State& st, int b, bool wide, const char* after,
                const char* end)
{
    const int a = st.previous;
    const int x = st.beforeSpaces; // a, or what came before the spaces a ends
    if (a == U_LB_MANDATORY_BREAK || a == U_LB_LINE_FEED || a == U_LB_NEXT_LINE)
        return Between::Mandatory; // LB4, LB5
    if (a == U_LB_CARRIAGE_RETURN)
        return b == U_LB_LINE_FEED ? Between::None : Between::Mandatory;
    if (b == U_LB_MANDATORY_BREAK || b == U_LB_CARRIAGE_RETURN || b == U_LB_LINE_FEED ||
        b == U_LB_NEXT_LINE || b == U_LB_SPACE || b == U_LB_ZWSPACE)
        return Between::None; // LB6, LB7
    if (st.afterZeroWidthSpace)
        return Between::Opportunity; // LB8
    if (a == U_LB_WORD_JOINER || b == U_LB_WORD_JOINER || a == U_LB_GLUE)
        return Between::None; // LB11, LB12
    if (b == U_LB_GLUE && a != U_LB_SPACE && a != U_LB_BREAK_AFTER && a != U_LB_HYPHEN)
        return Between::None; // LB12a
    if (b == U_LB_CLOSE_PUNCTUATION || b == U_LB_CLOSE_PARENTHESIS || b == U_LB_EXCLAMATION ||
        b == U_LB_INFIX_NUMERIC || b == U_LB_BREAK_SYMBOLS)
        return Between::None; // LB13
    if (x == U_LB_OPEN_PUNCTUATION)
        return Between::None; // LB14
    if (x == U_LB_QUOTATION && b == U_LB_OPEN_PUNCTUATION)
        return Between::None; // LB15
    if ((x == U_LB_CLOSE_PUNCTUATION || x == U_LB_CLOSE_PARENTHESIS) && b == U_LB_NONSTARTER)
        return Between::None; // LB16
    if (x == U_LB_BREAK_BOTH && b == U_LB_BREAK_BOTH)
        return Between::None; // LB17
    if (a == U_LB_SPACE)
        return Between::Opportunity; // LB18
    if (a == U_LB_QUOTATION || b == U_LB_QUOTATION)
        return Between::None; // LB19
    if (b == U_LB_BREAK_AFTER || b == U_LB_HYPHEN || b == U_LB_NONSTARTER || a == U_LB_BREAK_BEFORE)
        return Between::None; // LB21
    if ((a == U_LB_HYPHEN || a == U_LB_BREAK_AFTER) && st.beforePrevious == U_LB_HEBREW_LETTER)
        return Between::None; // LB21a
    if (a == U_LB_BREAK_SYMBOLS && b == U_LB_HEBREW_LETTER)
        return Between::None; // LB21b
    if (b == U_LB_INSEPARABLE)
        return Between::None; // LB22
    if ((isAlphabetic(a) && b == U_LB_NUMERIC) || (a == U_LB_NUMERIC && isAlphabetic(b)))
        return Between::None; // LB23
    if (a == U_LB_PREFIX_NUMERIC && b == U_LB_IDEOGRAPHIC)
        return Between::None; // LB23a (EB and EM are not covered)
    if (a == U_LB_IDEOGRAPHIC && b == U_LB_POSTFIX_NUMERIC)
        return Between::None;
    if ((isPrefixOrPostfix(a) && isAlphabetic(b)) || (isAlphabetic(a) && isPrefixOrPostfix(b)))
        return Between::None; // LB24
    // LB25: (PR | PO) x (OP | HY)? NU; (OP | HY) x NU; NU (NU | SY | IS)* x (NU | SY | IS | CL |
    // CP); NU (NU | SY | IS)* (CL | CP)? x (PO | PR).
    if (isPrefixOrPostfix(a) &&
        (b == U_LB_NUMERIC || ((b == U_LB_OPEN_PUNCTUATION || b == U_LB_HYPHEN) &&
                               classAfterMarks(after, end) == U_LB_NUMERIC)))
        return Between::None;
    if ((a == U_LB_OPEN_PUNCTUATION || a == U_LB_HYPHEN) && b == U_LB_NUMERIC)
        return Between::None;
    if (st.inNumber && (b == U_LB_NUMERIC || b == U_LB_BREAK_SYMBOLS || b == U_LB_INFIX_NUMERIC ||
                        b == U_LB_CLOSE_PUNCTUATION || b == U_LB_CLOSE_PARENTHESIS))
        return Between::None;
    if ((st.inNumber || st.closedNumber) && isPrefixOrPostfix(b))
        return Between::None;
    // LB26, LB27: Korean syllable blocks.
    if (a == U_LB_JL && (b == U_LB_JL || b == U_LB_JV || b == U_LB_H2 || b == U_LB_H3))
        return Between::None;
    if ((a == U_LB_JV || a == U_LB_H2) && (b == U_LB_JV || b == U_LB_JT))
        return Between::None;
    if ((a == U_LB_JT || a == U_LB_H3) && b == U_LB_JT)
        return Between::None;
    if ((isKorean(a) && b == U_LB_POSTFIX_NUMERIC) || (a == U_LB_PREFIX_NUMERIC && isKorean(b)))
        return Between::None;
    if (isAlphabetic(a) && isAlphabetic(b))
        return Between::None; // LB28
    if (a == U_LB_INFIX_NUMERIC && isAlphabetic(b))
        return Between::None; // LB29
    if ((isAlphabetic(a) || a == U_LB_NUMERIC) && b == U_LB_OPEN_PUNCTUATION && !wide)
        return Between::None; // LB30
    if (a == U_LB_CLOSE_PARENTHESIS && !st.previousWide && (isAlphabetic(b) || b == U_LB_NUMERIC))
        return Between::None;
    return Between::Opportunity; // LB31
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// between() for the common state, where it depends on the two classes alone: not after ZW,
// spaces, a Hebrew letter, a prefix or postfix, a wide bracket or inside a number.
// After spaces (not after ZW), between() depends on what came before them and b alone.
struct PairTable
{
    Between of[U_LB_COUNT][U_LB_COUNT];
    Between afterSpaces[U_LB_COUNT][U_LB_COUNT];
    PairTable()
    {
        LineBreakStream::State plain;
        LineBreakStream::State spaced;
        spaced.previous = U_LB_SPACE;
        for (int a = 0; a < U_LB_COUNT; ++a)
        {
            plain.previous = plain.beforeSpaces = a;
            spaced.beforeSpaces = a;
            for (int b = 0; b < U_LB_COUNT; ++b)
            {
                of[a][b] = between(plain, b, false, nullptr, nullptr);
                afterSpaces[a][b] = between(spaced, b, false, nullptr, nullptr);
            }
        }
    }
};

// Whether between() for this state and b is the table's.
bool plainState(const LineBreakStream::State& st, bool wide)
{
    return st.previous == st.beforeSpaces && st.previous != U_LB_PREFIX_NUMERIC &&
           st.previous != U_LB_POSTFIX_NUMERIC &&
           (st.beforePrevious != U_LB_HEBREW_LETTER ||
            (st.previous != U_LB_HYPHEN && st.previous != U_LB_BREAK_AFTER)) &&
           !st.afterZeroWidthSpace && !st.inNumber && !st.closedNumber && !st.previousWide && !wide;
}

} // namespace

namespace linebreak
{

bool coveredByOwnRules(const char* text, std::size_t length)
{
    const SmallClasses& small = smallClasses();
    const char* p = text;
    const char* end = text + length;
    for (p = skipAscii(p, end); p < end; p = skipAscii(p, end)) // every ASCII class is covered
    {
        const long cp = decodeUtf8(p);
        if (cp == UTF8_INVALID)
            return false;
        const int lb = cp < SMALL ? small.raw[cp]
                       : isUnifiedIdeograph(cp)
                           ? U_LB_IDEOGRAPHIC
                           : u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_LINE_BREAK);
        if (!covered(lb))
            return false;
    }
    return true;
}

} // namespace linebreak

// ---------------------------------------------------------------------------
// The stream, by the pair rules
// ---------------------------------------------------------------------------
bool LineBreakStream::nextByOwnRules(LineBreak& out)
{
    const SmallClasses& small = smallClasses();
    static const PairTable pairs;
    const char* end = text + length;
    while (state.walked < length)
    {
        // After a letter every flag of the state is clear, and between two letters there is no
        // opportunity (LB28): a word's letters (ASCII, or two-byte ones of class AL or HL: Latin,
        // Greek, Cyrillic, Hebrew, Arabic) need no more than a look.
        while (isAlphabetic(state.previous) && state.walked < length)
        {
            const unsigned char lead = static_cast<unsigned char>(text[state.walked]);
            int lb = -1;
            std::size_t bytes = 1;
            if (isAsciiLetter(static_cast<char>(lead)))
                lb = U_LB_ALPHABETIC;
            else if (lead >= 0xC2 && lead <= 0xDF && state.walked + 1 < length &&
                     (static_cast<unsigned char>(text[state.walked + 1]) & 0xC0) == 0x80)
            {
                lb = small.of[(lead & 0x1F) << 6 |
                              (static_cast<unsigned char>(text[state.walked + 1]) & 0x3F)];
                bytes = 2;
            }
            if (!isAlphabetic(lb))
                break;
            state.walked += bytes;
            state.beforePrevious = state.previous;
            state.previous = state.beforeSpaces = lb;
        }
        if (state.walked >= length)
            break;
        const char* p = text + state.walked;
        const std::size_t start = state.walked;
        long cp = static_cast<unsigned char>(*p);
        int lb = 0;
        if (cp < 0x80)
        {
            ++p;
            lb = small.of[cp];
        }
        else
        {
            cp = decodeUtf8(p);
            lb = resolvedClass(static_cast<UChar32>(cp));
        }
        state.walked = static_cast<std::size_t>(p - text);
        if (lb == U_LB_COMBINING_MARK && !absorbsNoMarks(state.previous))
            continue; // LB9
        if (lb == U_LB_COMBINING_MARK)
            lb = U_LB_ALPHABETIC; // LB10
        const bool wide = cp >= 0x80 &&
                          (lb == U_LB_OPEN_PUNCTUATION || lb == U_LB_CLOSE_PARENTHESIS) &&
                          isWide(static_cast<UChar32>(cp));
        Between b = Between::None; // LB2 at the start
        if (state.previous == U_LB_SPACE && state.beforeSpaces >= 0 && !state.afterZeroWidthSpace)
            b = pairs.afterSpaces[state.beforeSpaces][lb];
        else if (state.previous >= 0)
            b = plainState(state, wide) ? pairs.of[state.previous][lb]
                                        : between(state, lb, wide, p, end);

        state.afterZeroWidthSpace =
            lb == U_LB_ZWSPACE || (state.afterZeroWidthSpace && lb == U_LB_SPACE);
        if (lb != U_LB_SPACE)
            state.beforeSpaces = lb;
        else if (state.previous != U_LB_SPACE)
            state.beforeSpaces = state.previous;
        state.closedNumber =
            state.inNumber && (lb == U_LB_CLOSE_PUNCTUATION || lb == U_LB_CLOSE_PARENTHESIS);
        state.inNumber = lb == U_LB_NUMERIC ||
                         (state.inNumber && (lb == U_LB_BREAK_SYMBOLS || lb == U_LB_INFIX_NUMERIC));
        state.beforePrevious = state.previous;
        state.previous = lb;
        state.previousWide = wide;
        if (b != Between::None && start > state.reported)
        {
            out.byteOffset = state.reported = start;
            out.mandatory = b == Between::Mandatory;
            return true;
        }
    }
    out.byteOffset = state.reported = length; // LB3
    out.mandatory = true;
    state.done = true;
    return true;
}

} // namespace viewer
