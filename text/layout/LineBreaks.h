// LineBreaks: the Unicode line-break opportunities (UAX #14) of UTF-8 text, handed out in order
// as a layout walks the text forward. Private to the library.
//
//     LineBreakStream stream(text, std::strlen(text));
//     LineBreak b;
//     while (stream.next(b))
//         ...; // b.byteOffset ascending, the text's end last (mandatory)
//
// Elsewhere ICU's line iterator finds them. ICU 72 already applies rules of a later Unicode
// version (no break after a hyphen that starts a word, "IS x NU" outside a number, a break
// between a space and IS before a digit, PR or PO kept with an opening bracket before IS NU);
// the stream gives 15.0's answer there instead, so that the opportunities are exactly 15.0's.
//
// Text whose characters are all of the classes the pair rules cover (Latin, Greek, Cyrillic,
// CJK, Hebrew, Arabic, Korean...) is broken by those rules here, without ICU's iterator; they give
// the same opportunities (the conformance file and a comparison with the iterator over random
// texts check it). The iterator is made once per thread and kept: after the first text a stream
// allocates nothing. Offsets are those of our own UTF-8 reading (Utf8.h): a break ICU reports
// inside what we read as one ill-formed sequence moves to its end. Should ICU fail (out of memory),
// only the mandatory breaks are given.
#ifndef VIEWER_TEXT_LINE_BREAKS_H
#define VIEWER_TEXT_LINE_BREAKS_H

#include <cstddef>

#include <viewer/text/TextLayout.h>

struct UBreakIterator;

namespace viewer
{

// The CJK Unified Ideographs block: every code point of it is of class ID (the test of the
// layout's characters checks it over the block), so the breaking asks ICU nothing for Chinese.
inline bool isUnifiedIdeograph(long cp)
{
    return cp >= 0x4E00 && cp <= 0x9FFF;
}

class LineBreakStream
{
public:
    // ownRulesAllowed false: ICU's iterator even where the pair rules cover the text (for the
    // test that compares the two).
    LineBreakStream(const char* text, std::size_t length, bool ownRulesAllowed = true);
    ~LineBreakStream();
    LineBreakStream(const LineBreakStream&) = delete;
    LineBreakStream& operator=(const LineBreakStream&) = delete;

    // The next opportunity; false once the text's end was given.
    bool next(LineBreak& out);

    // Where the stream stands, to come back to: a layout that tried a line too far goes back to
    // the break it took.
    struct State
    {
        std::size_t icuNext = 0; // ICU's next opportunity not yet handed out
        bool icuMandatory = false;
        bool done = false;
        std::size_t reported = 0; // the last opportunity handed out
        // The walk over the characters, for the 15.0 rules ICU does not apply.
        std::size_t walked = 0; // the next character to classify starts here
        int previous = -1;      // line-break classes after LB1, LB9 and LB10; -1 at the start
        int beforePrevious = -1;
        bool inNumber = false; // after NU (NU | SY | IS)*
        bool inNumberBeforePrevious = false;
        bool afterCr = false;
        bool afterZeroWidthSpace = false; // after ZW SP*
        bool afterHyphen = false;         // after U+2010, a hyphen of class BA
        // What the pair rules of our own need besides (a text they cover entirely).
        int beforeSpaces = -1;     // the class before the spaces that end the text so far
        bool closedNumber = false; // after NU (NU | SY | IS)* (CL | CP)
        bool previousWide = false; // the previous character is East Asian wide (F, W or H)
    };
    State mark() const { return state; }
    void rewind(const State& to);

private:
    bool classifyUpTo(std::size_t limit, LineBreak& out);
    bool nextByOwnRules(LineBreak& out);

    // Every character of the text is of a class the pair rules of our own cover (all but the
    // complex-context scripts, regional indicators, emoji modifiers, ZWJ and contingent
    // breaks): they give the opportunities without ICU's iterator, at a fraction of its cost.
    bool ownRules = false;

    const char* text;
    std::size_t length;
    UBreakIterator* iterator = nullptr; // the thread's, borrowed; null: mandatory breaks only
    bool ownsIterator = false;
    State state;
};

} // namespace viewer

#endif // VIEWER_TEXT_LINE_BREAKS_H
