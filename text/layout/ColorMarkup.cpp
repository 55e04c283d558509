// ColorMarkup: colour tags read from the text, and the spans a glyph's colour comes from.
#include "ColorMarkup.h"

#include <algorithm>

namespace viewer::layout
{

namespace
{

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int markupLength(const char* p, bool& literal)
{
    literal = p[1] == '[';
    if (literal || p[1] == ']')
        return 2;
    if (p[1] != '#')
        return 0;
    int digits = 0;
    while (digits < 8 && hexDigit(p[2 + digits]) >= 0)
        ++digits;
    // The 3 counts '[', '#' and ']': [#FF8000] has 6 digits and gives 9, while 7 digits give 0 and
    // are no tag.
    return (digits == 6 || digits == 8) && p[2 + digits] == ']' ? digits + 3 : 0;
}

void MarkupColors::apply(const char* tag)
{
    if (tag[1] == ']')
    {
        // A closing tag with no colour open changes nothing.
        if (pushed > 0)
            --pushed;
        return;
    }
    float* rgba = stack[std::min(pushed, DEPTH - 1)];
    // Opaque by default: in a six-digit tag the loop meets ']' at tag[8], when i is 3, and leaves
    // this alpha alone.
    rgba[3] = 1;
    for (int i = 0; i < 4 && tag[2 + 2 * i] != ']'; ++i)
        rgba[i] =
            static_cast<float>(hexDigit(tag[2 + 2 * i]) * 16 + hexDigit(tag[3 + 2 * i])) / 255.0f;
    pushed = std::min(pushed + 1, DEPTH);
}

const float* spanColor(const Settings& s, std::size_t byteOffset)
{
    for (std::size_t i = 0; i < s.spanCount; ++i)
    {
        // byteEnd is exclusive: with spans 0 to 4 and 4 to 8, byte 4 takes the second. Where spans
        // overlap, the lower index wins.
        if (byteOffset >= s.spans[i].byteBegin && byteOffset < s.spans[i].byteEnd)
            return s.spans[i].rgba;
    }
    return nullptr;
}

} // namespace viewer::layout
