// Truncation: the ellipsis that ends a cut line, and the cut at a cluster boundary that makes
// room for it. Private to the library.
#ifndef VIEWER_TEXT_TRUNCATION_H
#define VIEWER_TEXT_TRUNCATION_H

#include "LayoutCharacters.h"
#include "LineWrapping.h"

namespace viewer::layout
{

// The ellipsis: U+2026, or three '.' where the font lacks it.
struct Ellipsis
{
    long codepoint;
    int count;
};

Ellipsis ellipsisOf(const Reader& reader);

// Cuts line, at a boundary between clusters, so that its content and the ellipsis fit the box
// (the wrap width; without one nothing is cut), and makes room for the ellipsis.
void cutForEllipsis(const Reader& reader, Line& line, const Settings& s);

} // namespace viewer::layout

#endif // VIEWER_TEXT_TRUNCATION_H
