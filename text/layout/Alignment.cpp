// Alignment: the ordered items of a line placed, with justification's extra room, and where an
// aligned line goes in its box.
#include "LineItems.h"

#include "Pen.h"

namespace viewer::layout
{

// Walks the items from left to right and returns the pen's final x, the width of the line as
// placed. justify is shared among the stretchable items if there are any, otherwise among the gaps
// between clusters: 12 extra pixels give 4 to each of 3 stretchable items, or, with none, 3 to
// each of the 4 gaps between 5 clusters.
double placeItems(const LayoutFont& font, LineWork& work, const Settings& s, double justify)
{
    const std::size_t n = work.items.size();
    int stretchCount = 0;
    // Starts at -1 because n clusters have n - 1 gaps between them.
    int gapCount = -1;
    for (const Item& item : work.items)
    {
        if (justify <= 0)
            break; // nothing to share out
        stretchCount += stretches(item) ? 1 : 0;
        gapCount += item.clusterStart && takesPart(item) ? 1 : 0;
    }
    const double perStretch = justify > 0 && stretchCount > 0 ? justify / stretchCount : 0;
    const double perGap = justify > 0 && stretchCount == 0 && gapCount > 0 ? justify / gapCount : 0;

    double x = 0;
    bool hasGlyph = false;
    bool first = true;
    int left = -1; // the item shown before, taking part in kerning
    for (std::size_t v = 0; v < n; ++v)
    {
        const int i = work.order[v];
        Item& item = work.items[static_cast<std::size_t>(i)];
        if (!takesPart(item))
        {
            item.x = x;
            item.advance = 0;
            continue;
        }
        if (item.clusterStart && !first)
            x += perGap;
        first = false;
        if (item.c.kind == Kind::Tab)
        {
            // The tab's advance was worked out by gatherItems in the text's order and is kept as
            // it is. Clearing left stops kerning across the tab.
            item.x = x;
            x += item.advance;
            left = -1;
            continue;
        }
        if (!item.c.glyph)
        {
            item.x = x;
            item.advance = 0;
            left = -1;
            continue;
        }
        // Added before each glyph but the first, so the line's last glyph has no spacing after it.
        if (hasGlyph)
            x += s.letterSpacing;
        if (left >= 0)
        {
            const Item& l = work.items[static_cast<std::size_t>(left)];
            // A kerning pair must be adjacent in the text as well as on screen. At an odd level
            // the display runs backwards, so the left glyph is the one that follows in the text.
            // Ellipsis items have a logicalPrevious of -1 and are never kerned to the item before
            // them.
            const bool neighbours =
                l.c.level == item.c.level &&
                ((item.c.level & 1) == 0 ? item.logicalPrevious == left : l.logicalPrevious == i);
            if (neighbours && l.c.glyph)
                x += kerningOf(font, l.c.id, item.c.id);
        }
        item.x = x;
        x += item.c.glyph->xadvance + fractionOf(font, item.c.glyph->xadvanceFraction);
        if (stretches(item))
            x += perStretch;
        // Includes the stretch, so a widened space has no hole after it; room from perGap lies
        // between the boxes instead.
        item.advance = x - item.x;
        hasGlyph = true;
        left = i;
    }
    return x;
}

float alignmentFactor(TextAlign align, bool rightToLeft)
{
    switch (align)
    {
    case TextAlign::Center:
        return 0.5f;
    case TextAlign::Right:
        return 1.0f;
    case TextAlign::Start:
    case TextAlign::Justify:
        return rightToLeft ? 1.0f : 0.0f;
    case TextAlign::End:
        return rightToLeft ? 0.0f : 1.0f;
    case TextAlign::Left:
        break;
    }
    return 0.0f;
}

} // namespace viewer::layout
