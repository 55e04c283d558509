// TextLayout for a BitmapFontData: the layout of the text library (<viewer/text/TextLayout.h>,
// where the rules are) over the font's tables, so that a font loaded for drawing lays out as its
// FontData does. No OpenGL; the font's drawTextBox and TextBatch draw what it lays out.
//
//     viewer::TextStyle style;
//     style.wrapWidth = 300;
//     std::vector<viewer::GlyphQuad> quads;
//     const viewer::TextBounds bounds = viewer::layoutTextUtf8(font, text, style, &quads);
//
// A glyph on a page without a texture (textureIds) gets no quad but still moves the pen. The line
// breaks (findLineBreaks) come with <viewer/text/TextLayout.h>.
#ifndef VIEWER_FONT_TEXT_LAYOUT_H
#define VIEWER_FONT_TEXT_LAYOUT_H

#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/text/TextLayout.h>
#include <viewer/text/TextLines.h>
#include <viewer/text/TextStyle.h>

namespace viewer
{

// The tables and metrics of the font as the layout reads them; valid while the font is.
inline LayoutFont layoutFontOf(const BitmapFontData& font)
{
    LayoutFont tables;
    tables.characters = &font.characters;
    tables.kernings = &font.kernings;
    tables.lineHeight = font.lineHeight;
    tables.base = font.base;
    tables.pageCount = font.textureIds.size();
    tables.kerningFractions = &font.kerningFractions;
    tables.lineHeightFraction = font.lineHeightFraction;
    tables.baseFraction = font.baseFraction;
    tables.glyphs = font.glyphTable();
    return tables;
}

// Appends the quads of text's drawn glyphs to *quads when it is given.
TextBounds layoutTextUtf8(const BitmapFontData& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads = nullptr);

// The character boxes of text in the font (carets and selections: <viewer/text/TextLayout.h>).
inline TextBounds layoutCharactersUtf8(const BitmapFontData& font, const char* text,
                                       const TextStyle& style, std::vector<CharacterBox>* boxes)
{
    return layoutCharactersUtf8(layoutFontOf(font), text, style, boxes);
}

} // namespace viewer

#endif // VIEWER_FONT_TEXT_LAYOUT_H
