// LayoutSettings: the style's values made safe, as TextStyle.h says.
#include "LayoutSettings.h"

#include <algorithm>
#include <cmath>

#include "GlyphLookup.h"

namespace viewer::layout
{

namespace
{

// Copies a style into a Settings, turning non-finite numbers into 0 and taking the tab width and
// line height from the font where the style gives no positive one.
double positiveOrZero(float v)
{
    return std::isfinite(v) && v > 0 ? static_cast<double>(v) : 0.0;
}

} // namespace

Settings settingsOf(const LayoutFont& font, const TextStyle& style)
{
    Settings s;
    s.wrapWidth = positiveOrZero(style.wrapWidth);
    // An enum value outside the known ones falls back to Word.
    s.wrap = style.wrap == TextWrap::Anywhere || style.wrap == TextWrap::None ? style.wrap
                                                                              : TextWrap::Word;
    s.wrapping = s.wrapWidth > 0 && s.wrap != TextWrap::None;
    s.align = style.align;
    s.direction = style.direction;
    // Negative spacing is kept, since it tightens the text; only NaN and infinities become 0.
    s.letterSpacing = std::isfinite(style.letterSpacing) ? style.letterSpacing : 0.0;
    s.tabWidth = positiveOrZero(style.tabWidth);
    if (s.tabWidth == 0)
    {
        // A local copy, because findLayoutGlyph takes the code point by non-const reference.
        long space = SPACE;
        int id = 0;
        const BitmapCharacter* glyph = findLayoutGlyph(font, space, id);
        // An advance of 8 gives tabs of 32; a negative one counts as 0.
        s.tabWidth = glyph ? 4.0 * std::max(0, static_cast<int>(glyph->xadvance)) : 0.0;
    }
    const double lineHeight = positiveOrZero(style.lineHeight);
    s.lineHeight =
        lineHeight > 0
            ? static_cast<float>(lineHeight)
            : static_cast<float>(font.lineHeight + fractionOf(font, font.lineHeightFraction));
    s.justifyLastLine = style.justifyLastLine;
    s.boxHeight = positiveOrZero(style.boxHeight);
    s.vertical = style.verticalAlign;
    s.maxLines = style.maxLines > 0 ? style.maxLines : 0;
    // maxLines of -3 became 0 above, so the limit is LINE_LIMIT.
    s.lineLimit = s.maxLines > 0 ? s.maxLines : LINE_LIMIT;
    s.ellipsis = style.overflow == TextOverflow::Ellipsis;
    s.markup = style.colorMarkup;
    if (style.colorSpans && style.colorSpanCount > 0)
    {
        // Borrowed, not copied: the caller's array must outlive s.
        s.spans = style.colorSpans;
        s.spanCount = style.colorSpanCount;
    }
    return s;
}

} // namespace viewer::layout
