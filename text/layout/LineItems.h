// LineItems: a line read into an array of items, for what cannot be placed as it is read: bidi
// lines reordered for display (BidiReorder.cpp), then placed, aligned and justified
// (Alignment.cpp). Private to the library.
#ifndef VIEWER_TEXT_LINE_ITEMS_H
#define VIEWER_TEXT_LINE_ITEMS_H

#include <cstddef>
#include <vector>

#include "LayoutCharacters.h"
#include "LineWrapping.h"

namespace viewer::layout
{

// One character of a line being placed.
struct Item
{
    Character c;
    double x = 0;             // where its advance starts, line coordinates
    double advance = 0;       // tabs: from the pass in the text's order
    int logicalPrevious = -1; // the item before it that takes part in kerning, or -1
    bool clusterStart = false;
    bool synthetic = false; // the ellipsis
    bool colored = false;   // drawn in color, not the string's colour
    float color[4] = {};
};

// The thread's arrays for placing lines, kept between calls.
struct LineWork
{
    std::vector<Item> items;
    std::vector<unsigned char> levels;
    std::vector<int> order;
    bool busy = false;
};

inline bool takesPart(const Character& c)
{
    return c.kind != Kind::SoftHyphen && c.kind != Kind::Removed && c.kind != Kind::LineEnd;
}

inline bool takesPart(const Item& item)
{
    return takesPart(item.c);
}

inline bool stretches(const Item& item)
{
    return !item.synthetic && (item.c.codepoint == SPACE || item.c.codepoint == NO_BREAK_SPACE);
}

inline bool drawsSomething(const LayoutFont& font, const BitmapCharacter& glyph)
{
    return glyph.width != 0 && glyph.height != 0 && glyph.page >= 0 &&
           static_cast<std::size_t>(glyph.page) < font.pageCount;
}

// Reads the line's characters into items (a null line.end: up to the line's end, which line then
// gets), in the text's order; false when the arrays cannot grow.
// clusters: mark where grapheme clusters start (for justification's gaps and the boxes); without
// it no item is marked.
bool gatherItems(const Reader& reader, Line& line, const Settings& s, LineWork& work,
                 bool clusters);

// L1 and L2: levels reset at the line's end and before tabs, then the display order.
bool orderItems(const Reader& reader, LineWork& work);

// Places the ordered items left to right from 0; returns the line's width.
double placeItems(const LayoutFont& font, LineWork& work, const Settings& s, double justify);

// Where a line of the box's width goes: 0 at the left, 1 at the right.
float alignmentFactor(TextAlign align, bool rightToLeft);

} // namespace viewer::layout

#endif // VIEWER_TEXT_LINE_ITEMS_H
