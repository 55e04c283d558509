// LineBreakClasses: the line-break classes as the stream and the pair rules read them, from
// ICU's property data (LineBreaks.cpp), and the test of whether the pair rules cover a text
// (LineBreakRules.cpp). Private to the library.
#ifndef VIEWER_TEXT_LINE_BREAK_CLASSES_H
#define VIEWER_TEXT_LINE_BREAK_CLASSES_H

#include <cstddef>

#include <unicode/umachine.h>

namespace viewer
{
namespace linebreak
{

// The classes of the code points below U+0800 (Latin, Greek, Cyrillic, Hebrew, Arabic...), as
// ICU gives them (raw) and resolved by LB1 (of); made once.
constexpr UChar32 SMALL = 0x800;
struct SmallClasses
{
    signed char raw[SMALL];
    signed char of[SMALL];
    SmallClasses();
};
const SmallClasses& smallClasses();

// The class of cp after LB1, the small code points from the table.
int resolvedClass(UChar32 cp);
// LB9: a combining mark (or ZWJ) after these is not absorbed into them.
bool absorbsNoMarks(int lb);
bool startsWithInfix(const char* p);
bool endsLine(int lb);
// The class of the character at p that is not a combining mark, after those at p; -1 for none.
int classAfterMarks(const char* p, const char* end);

// Whether every character of the text is of a class the pair rules cover.
bool coveredByOwnRules(const char* text, std::size_t length);

} // namespace linebreak
} // namespace viewer

#endif
