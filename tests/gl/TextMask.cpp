/*
 * Lays text out from the font's tables alone and records for each pixel whether it is bare, within
 * a glyph's rectangle or inked. addText moves a pen along the string and passes each texel to
 * mark, and the queries then read the grid. Marks from several calls add up.
 */
#include "TextMask.h"

#include <algorithm>

TextMask::TextMask(int width, int height)
    : w(width), h(height), pixels(static_cast<size_t>(width) * height, NONE)
{
}

void TextMask::addText(const BitmapFontData& font, const unsigned char* atlas, int x, int y,
                       const char* text)
{
    int pen = 0;
    short previous = 0;
    // Reading bytes as unsigned keeps ids above 127 positive.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        const short id = static_cast<short>(*p);
        const auto kerning = font.kernings.find(std::make_pair(previous, id));
        if (kerning != font.kernings.end())
            pen += kerning->second;
        previous = id;
        const auto found = font.characters.find(id);
        // A character without a glyph takes no room, yet still counts as the previous one for
        // kerning.
        if (found == font.characters.end())
            continue;
        const BitmapCharacter& glyph = found->second;
        const int left = x + pen + glyph.xoffset;
        const int top = y + font.base - glyph.yoffset; // the edge above the first row
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
            {
                const unsigned char texel = atlas[(glyph.y + row) * font.scaleW + glyph.x + column];
                // Atlas rows run down while y runs up: with top at 597, row 0 lands on pixel row
                // 596.
                mark(left + column, top - 1 - row, texel != 0 ? INK : QUAD);
            }
        pen += glyph.xadvance;
    }
}

bool TextMask::nearQuad(int x, int y, int margin) const
{
    // The range is clamped because at does no check.
    for (int j = std::max(0, y - margin); j <= std::min(h - 1, y + margin); ++j)
        for (int i = std::max(0, x - margin); i <= std::min(w - 1, x + margin); ++i)
            if (at(i, j) != NONE)
                return true;
    return false;
}

int TextMask::inkCount() const
{
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), INK));
}

void TextMask::mark(int x, int y, Cover cover)
{
    if (x < 0 || x >= w || y < 0 || y >= h)
        return;
    Cover& pixel = pixels[static_cast<size_t>(y) * w + x];
    // Relies on NONE < QUAD < INK.
    pixel = std::max(pixel, cover); // overlapping quads: ink wins
}
