// TextLayout: where each glyph of a UTF-8 text goes once it is broken into lines, aligned and
// spaced; no OpenGL, so it can run (and be tested) without a context. The font library's
// drawTextBox and TextBatch draw what it lays out, and its overload for BitmapFontData
// (<viewer/font/TextLayout.h>) gives the same quads.
//
//     viewer::TextStyle style;
//     style.wrapWidth = 300;
//     style.align = viewer::TextAlign::Right;
//     std::vector<viewer::GlyphQuad> quads;
//     const viewer::TextBounds bounds = viewer::layoutTextUtf8(font, text, style, &quads);
//
// The rules:
// - UTF-8 is read as drawTextUtf8 reads it (replacements, glyph 0 for a missing character,
//   kerning between neighbouring drawn glyphs). '\n' ends a line; a '\r' right before it is
//   dropped. Kerning never crosses a line end, nor letter spacing.
// - The origin is the left end of the first line's baseline; line k's baseline is at
//   y = -k x line height. Each line is laid out as drawTextUtf8 at (0, 0) lays it out; the pen
//   then also moves by letterSpacing between two glyphs of the line. A line's width is the pen
//   after its last glyph.
// - wrapWidth > 0: greedy. A line takes as many whole words (separated by spaces, U+0020) as
//   fit; the spaces where it breaks belong to neither line. A word wider than wrapWidth alone is
//   broken between characters, as late as it still fits, at least one character a line. Spaces
//   before a line's first word stay with it; spaces that end a text line are kept when they fit
//   and dropped when they do not.
// - Alignment moves each line by (box - line width) x 0, 1/2 or 1; the box is wrapWidth when it
//   is set, else the widest line. Nothing is rounded here; drawing rounds each line's origin as
//   drawText rounds its (x, y).
// - Bounds: the widest line, lineCount x line height. An empty (or null) text has no lines; a
//   text ending in '\n' has an empty last line.
// - Glyphs that draw nothing (zero width or height, or a page without a texture) get no quad but
//   still move the pen.
//
// Failure: none. Laying out allocates nothing but the quads appended; should appending run out
// of memory, *quads is left as it was on entry and the bounds are still returned. Nothing throws.
#ifndef VIEWER_TEXT_TEXT_LAYOUT_H
#define VIEWER_TEXT_TEXT_LAYOUT_H

#include <cstddef>
#include <vector>

#include <viewer/text/TextLines.h>
#include <viewer/text/TextStyle.h>

namespace viewer
{

// Appends the quads of text's drawn glyphs to *quads when it is given.
TextBounds layoutTextUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads = nullptr);

// A place where a line may end: before the character at byteOffset (the text's length for its
// end). Mandatory: the line must end there (after a line end, and at the text's end).
struct LineBreak
{
    std::size_t byteOffset;
    bool mandatory;
};

// Every break opportunity of the Unicode line-breaking rules (UAX #14, Unicode 15.0, no
// tailoring) in text, ascending, the text's end included; none for an empty or null text.
// *breaks is replaced. False (and *breaks empty) only when memory runs out.
bool findLineBreaks(const char* utf8, std::vector<LineBreak>* breaks);

} // namespace viewer

#endif // VIEWER_TEXT_TEXT_LAYOUT_H
