// Pen: the pen along one line in the text's order, with kerning and letter spacing, and the
// hyphen a soft hyphen shows at a break. Private to the library.
#ifndef VIEWER_TEXT_PEN_H
#define VIEWER_TEXT_PEN_H

#include <algorithm>
#include <cmath>
#include <utility>

#include "LayoutCharacters.h"

namespace viewer::layout
{

// The pair's amount from the maps, with what it had beyond its whole number.
double mapKerningOf(const LayoutFont& font, int left, int right);

// The pair's amount with what it had beyond its whole number (most fonts hold no fractions).
inline double kerningOf(const LayoutFont& font, int left, int right)
{
    if (font.glyphs)
        return font.glyphs->kerning(left, right, !font.wholePixels && font.kerningFractions);
    return mapKerningOf(font, left, right);
}

// The pen along one line in the text's order. Doubles hold every integer sum drawTextUtf8's
// 64-bit pen reaches in practice exactly, and the fractions letter spacing brings. Kerning joins
// two neighbours of one level only, in the order they are shown: on a right-to-left run the
// later character is on the left.
struct Pen
{
    double x = 0;
    int previous = NO_GLYPH;
    int previousLevel = -1;
    bool hasGlyph = false;

    // Moves past c; returns where its glyph goes (kerning applied, offsets not).
    [[gnu::always_inline]] double step(const LayoutFont& font, const Character& c,
                                       const Settings& s)
    {
        switch (c.kind)
        {
        case Kind::SoftHyphen:
        case Kind::Removed:
        case Kind::LineEnd:
            return x; // as if it were not there
        case Kind::Tab:
        {
            previous = NO_GLYPH;
            const double at = x;
            if (s.tabWidth > 0)
                x = std::max(x, (std::floor(x / s.tabWidth) + 1) * s.tabWidth);
            return at;
        }
        default:
            break;
        }
        if (!c.glyph)
        {
            previous = NO_GLYPH; // a character that draws nothing breaks the kerning pair
            return x;
        }
        if (hasGlyph)
            x += s.letterSpacing;
        if (previous != NO_GLYPH && previousLevel == c.level)
        {
            const bool rightToLeft = (c.level & 1) != 0;
            x += kerningOf(font, rightToLeft ? c.id : previous, rightToLeft ? previous : c.id);
        }
        const double at = x;
        x += c.glyph->xadvance + fractionOf(font, c.glyph->xadvanceFraction);
        previous = c.id;
        previousLevel = c.level;
        hasGlyph = true;
        return at;
    }
};

// The glyph a soft hyphen shows where the line breaks after it: '-', or U+2010, whichever the
// font has ('-' first), else glyph 0 for '-'.
inline Character hyphenAt(const Reader& reader, const Character& softHyphen)
{
    Character c = softHyphen;
    c.kind = Kind::Glyph;
    const long shown = reader.hasGlyph('-') || !reader.hasGlyph(HYPHEN) ? '-' : HYPHEN;
    c.glyph = reader.glyphOf(shown, c.id);
    return c;
}

} // namespace viewer::layout

#endif // VIEWER_TEXT_PEN_H
