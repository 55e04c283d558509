/*
 * Walks a string on the CPU with the font's advances and kernings and stamps each atlas texel as a
 * rectangle of pixels. addText() places, turns and scales the texels, and mark() clips them and
 * merges them into the one pixel array that the queries read. Nothing clears that array, so
 * several addText() calls build up one picture.
 */
#include "TextMask.h"

#include <algorithm>
#include <utility>

TextMask::TextMask(int width, int height)
    : w(width), h(height), pixels(static_cast<std::size_t>(width) * height, Pixel{NONE, 0})
{
}

void TextMask::addText(const BitmapFontData& font, const unsigned char* atlas, int x, int y,
                       const char* text, int scaleX, int scaleY, int quarterTurns)
{
    int pen = 0;
    short previous = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        const short id = static_cast<short>(*p);
        const auto kerning = font.kernings.find(std::make_pair(previous, id));
        if (kerning != font.kernings.end())
            pen += kerning->second;
        // Set before the glyph lookup: a character the font lacks adds no advance, yet still
        // counts as the left half of the next kerning pair.
        previous = id;
        const auto found = font.characters.find(id);
        if (found == font.characters.end())
            continue;
        const BitmapCharacter& glyph = found->second;
        const int left = pen + glyph.xoffset;
        const int top = font.base - glyph.yoffset; // the edge above the first row
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
            {
                const unsigned char value = atlas[(glyph.y + row) * font.scaleW + glyph.x + column];
                // The texel's square in the text's own frame, then turned and scaled.
                int x0 = left + column, x1 = x0 + 1, y0 = top - row - 1, y1 = top - row;
                for (int turn = 0; turn < quarterTurns; ++turn)
                {
                    // A quarter turn takes (x, y) to (-y, x), so the square x 2..3, y 5..6 becomes
                    // x -6..-5, y 2..3.
                    const int turnedX0 = -y1, turnedX1 = -y0;
                    y0 = x0;
                    y1 = x1;
                    x0 = turnedX0;
                    x1 = turnedX1;
                }
                // A negative scale swaps the two edges, so min and max put them back in the rising
                // order mark() needs.
                mark(x + std::min(scaleX * x0, scaleX * x1), y + std::min(scaleY * y0, scaleY * y1),
                     x + std::max(scaleX * x0, scaleX * x1), y + std::max(scaleY * y0, scaleY * y1),
                     value);
            }
        pen += glyph.xadvance;
    }
}

bool TextMask::nearQuad(int x, int y, int margin) const
{
    for (int j = std::max(0, y - margin); j <= std::min(h - 1, y + margin); ++j)
        for (int i = std::max(0, x - margin); i <= std::min(w - 1, x + margin); ++i)
            if (at(i, j) != NONE)
                return true;
    return false;
}

int TextMask::inkCount() const
{
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](const Pixel& p) { return p.cover == INK; }));
}

void TextMask::mark(int x0, int y0, int x1, int y1, unsigned char texel)
{
    const Cover cover = texel != 0 ? INK : QUAD;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
        {
            Pixel& pixel = pixels[index(x, y)];
            // The Cover values rise from NONE through QUAD to INK, so an empty texel never erases
            // ink; where ink meets ink, the larger texel stays.
            if (cover >= pixel.cover)
                pixel = Pixel{cover, std::max(pixel.texel, texel)};
        }
}
