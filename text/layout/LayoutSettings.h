// LayoutSettings: the style as the layout's parts read it, every value made safe, and the
// constants they share. Private to the library.
#ifndef VIEWER_TEXT_LAYOUT_SETTINGS_H
#define VIEWER_TEXT_LAYOUT_SETTINGS_H

#include <cstddef>
#include <limits>

#include "GlyphLookup.h"
#include "TextLines.h"
#include "TextStyle.h"

namespace viewer::layout
{

// A metric's fraction as the font is laid out: none on whole pixels.
inline double fractionOf(const LayoutFont& font, float fraction)
{
    return font.wholePixels ? 0.0 : static_cast<double>(fraction);
}

// The glyph drawTextUtf8 draws for cp (findUtf8Glyph's rules), from the font's flat tables
// where it has them.
inline const BitmapCharacter* findLayoutGlyph(const LayoutFont& font, long& cp, int& id)
{
    return font.glyphs ? font.glyphs->findUtf8(cp, id) : findUtf8Glyph(*font.characters, cp, id);
}

constexpr int NO_GLYPH = -1; // before a line's first glyph, or after a character without one
constexpr long SPACE = 0x20;
constexpr long NO_BREAK_SPACE = 0xA0;
constexpr long TAB = 0x09;
constexpr long SOFT_HYPHEN = 0xAD;
constexpr long HYPHEN = 0x2010;
constexpr long ELLIPSIS = 0x2026;

// The most lines a layout counts: its counts and line indices are ints. A text with more is cut
// after that many lines, as maxLines cuts it (TextBounds::truncated), so no count overflows.
constexpr int LINE_LIMIT = std::numeric_limits<int>::max();

// The style with every value made safe (TextStyle.h says how).
struct Settings
{
    double wrapWidth = 0; // 0: none
    bool wrapping = false;
    TextWrap wrap = TextWrap::Word;
    TextAlign align = TextAlign::Left;
    TextDirection direction = TextDirection::Auto;
    double letterSpacing = 0;
    double tabWidth = 0; // 0: tabs take no room (a font without a space)
    float lineHeight = 0;
    bool justifyLastLine = false;
    double boxHeight = 0;
    VerticalAlign vertical = VerticalAlign::Baseline;
    int maxLines = 0;
    int lineLimit = LINE_LIMIT; // maxLines, or LINE_LIMIT without one
    bool ellipsis = false;
    const TextColorSpan* spans = nullptr;
    std::size_t spanCount = 0;
    bool markup = false;
};

Settings settingsOf(const LayoutFont& font, const TextStyle& style);

// walkTextLines with at most lineLimit lines (1 or more): the bound the public one applies with
// LINE_LIMIT, open to a test with a text of a few lines.
TextBounds walkTextLinesUpTo(const LayoutFont& font, const char* text, const TextStyle& style,
                             LineSink* sink, int lineLimit);

} // namespace viewer::layout

#endif // VIEWER_TEXT_LAYOUT_SETTINGS_H
