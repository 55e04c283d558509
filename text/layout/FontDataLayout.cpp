// The layout over a FontData: its tables as the layout reads them, its metrics in 16 bits and
// whole pixels unless it has a distance field, as the renderer keeps and places them, so that a
// file lays out alike whichever way it was loaded.
#include <algorithm>
#include <limits>

#include "TextLayout.h"

namespace viewer
{

LayoutFont layoutFontOf(const FontData& font)
{
    auto in16Bits = [](int v)
    {
        return std::max<int>(std::numeric_limits<short>::min(),
                             std::min<int>(std::numeric_limits<short>::max(), v));
    };
    LayoutFont tables;
    tables.characters = &font.characters;
    tables.kernings = &font.kernings;
    tables.lineHeight = in16Bits(font.lineHeight);
    tables.base = in16Bits(font.base);
    tables.pageCount = font.pageFiles.size();
    tables.kerningFractions = &font.kerningFractions;
    tables.lineHeightFraction = font.lineHeightFraction;
    tables.baseFraction = font.baseFraction;
    if (font.glyphs.matches(font.characters, font.kernings, &font.kerningFractions))
        tables.glyphs = &font.glyphs;
    return tables;
}

TextBounds layoutTextUtf8(const FontData& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads)
{
    return layoutTextUtf8(layoutFontOf(font), text, style, quads);
}

} // namespace viewer
