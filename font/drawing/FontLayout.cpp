// layoutTextUtf8 for a BitmapFontData: the text library's layout over the font's own tables.
#include "TextLayout.h"

namespace viewer
{

TextBounds layoutTextUtf8(const BitmapFontData& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads)
{
    return layoutTextUtf8(layoutFontOf(font), text, style, quads);
}

} // namespace viewer
