// ColorMarkup: the colour spans of the style and the optional colour markup in the text
// ([#RRGGBB], [#RRGGBBAA], [], [[), as the layout reads them. Private to the library.
#ifndef VIEWER_TEXT_COLOR_MARKUP_H
#define VIEWER_TEXT_COLOR_MARKUP_H

#include <cstddef>

#include "LayoutSettings.h"

namespace viewer::layout
{
// The bytes of the colour markup at p ('['), 0 for none: "[[" (literal is set), "[]",
// "[#RRGGBB]", "[#RRGGBBAA]". Reads no further than a byte that ends the match (the terminator
// is no digit).
int markupLength(const char* p, bool& literal);

// The colours the markup has started, innermost last.
class MarkupColors
{
public:
    // tag: "[]" or "[#...]" as markupLength found it.
    void apply(const char* tag);

    const float* top() const { return pushed > 0 ? stack[pushed - 1] : nullptr; }

private:
    static constexpr int DEPTH = 16; // deeper colours replace the innermost
    float stack[DEPTH][4] = {};
    int pushed = 0;
};

// The colour of the first span that holds the byte, or null.
const float* spanColor(const Settings& s, std::size_t byteOffset);

} // namespace viewer::layout

#endif // VIEWER_TEXT_COLOR_MARKUP_H
