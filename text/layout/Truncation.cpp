// Truncation: cutting a line for the ellipsis.
#include "Truncation.h"

#include "Graphemes.h"
#include "Pen.h"

namespace viewer::layout
{

// Shortens a line so that its content and an ellipsis fit the wrap width. cutForEllipsis walks the
// line once with a Pen, and at each cluster boundary asks ellipsisWidth whether the content so far
// plus the ellipsis still fits. The last cut that fits sets the line's end and width.
Ellipsis ellipsisOf(const Reader& reader)
{
    return reader.hasGlyph(ELLIPSIS) ? Ellipsis{ELLIPSIS, 1} : Ellipsis{'.', 3};
}

namespace
{

// The width the ellipsis adds after a line's content (letter spacing before each of its glyphs
// but the line's first; no kerning).
double ellipsisWidth(const Reader& reader, bool afterGlyph, const Settings& s)
{
    const Ellipsis e = ellipsisOf(reader);
    int id = 0;
    const BitmapCharacter* glyph = reader.glyphOf(e.codepoint, id);
    if (!glyph)
        return 0;
    return e.count * (glyph->xadvance + fractionOf(reader.font, glyph->xadvanceFraction)) +
           (e.count - 1 + (afterGlyph ? 1 : 0)) * s.letterSpacing;
}

} // namespace

void cutForEllipsis(const Reader& reader, Line& line, const Settings& s)
{
    const LayoutFont& font = reader.font;
    Pen pen;
    GraphemeBreaks graphemes;
    double contentWidth = 0;
    const char* contentEnd = line.begin;
    bool contentHasGlyph = false;
    const char* bestEnd = line.begin;
    double best = ellipsisWidth(reader, false, s);
    // Starting from the ellipsis alone, a later fit replaces an earlier one; if none fits, the
    // line keeps no content, even when the ellipsis is wider than the box.
    auto consider = [&]()
    {
        const double total = contentWidth + ellipsisWidth(reader, contentHasGlyph, s);
        if (s.wrapWidth == 0 || total <= s.wrapWidth)
        {
            bestEnd = contentEnd;
            best = total;
        }
    };
    for (const char* p = line.begin; p < line.end;)
    {
        const Character c = reader.read(p);
        if (graphemes.startsCluster(c.codepoint) && p != line.begin)
            consider();
        pen.step(font, c, s);
        // Spaces move the pen but not the content's end, so a cut after "ab " ends behind "b".
        if (c.kind != Kind::Space)
        {
            contentWidth = pen.x;
            contentEnd = c.next;
            contentHasGlyph = pen.hasGlyph;
        }
        p = c.next;
    }
    consider();
    line.end = bestEnd;
    line.width = best;
    line.ellipsis = true;
    line.hyphen = false;
}

} // namespace viewer::layout
