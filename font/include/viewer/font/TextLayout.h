// TextLayout: where each glyph of a UTF-8 text goes once it is broken into lines, aligned and
// spaced; no OpenGL, so it can run (and be tested) without a context. The font's drawTextBox and
// TextBatch draw what it lays out.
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
#ifndef VIEWER_FONT_TEXT_LAYOUT_H
#define VIEWER_FONT_TEXT_LAYOUT_H

#include <cstddef>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/TextStyle.h>

namespace viewer
{

// Appends the quads of text's drawn glyphs to *quads when it is given.
TextBounds layoutTextUtf8(const BitmapFontData& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads = nullptr);

// One character of a laid-out text, for carets, hit tests and selections.
struct CharacterBox
{
    std::size_t byteOffset; // where its UTF-8 sequence starts (a line end: "\r\n" is one)
    std::size_t byteLength;
    int line;          // 0 for the first line
    float x;           // the left end of its advance on its line, after reordering and alignment
    float advance;     // 0 for what takes no room (a space at a break, a line end, a character
                       // the bidi rules remove, a soft hyphen not at a break, a cut character)
    bool rightToLeft;  // its level is odd: its logical start is its right end
    bool clusterStart; // it begins a grapheme cluster: a caret may stand before it
};

// The same bounds as layoutTextUtf8; *boxes receives (replacing what it held) one box for every
// character of text in the text's order. Boxes of characters that maxLines drops stand at the
// last line's end with no advance.
TextBounds layoutCharactersUtf8(const BitmapFontData& font, const char* text,
                                const TextStyle& style, std::vector<CharacterBox>* boxes);

// The byte offset of the caret nearest to (x, y) (layout units, y up, as the boxes and bounds
// give them): a boundary between grapheme clusters on the line under y, the nearest in what is
// shown (on a right-to-left run its right end is its logical start). 0 without boxes.
std::size_t caretFromPoint(const std::vector<CharacterBox>& boxes, const TextBounds& bounds,
                           float x, float y);

struct CaretPosition
{
    float x;
    float baseline; // the line's baseline
    float lineHeight;
    int line;
};

// Where the caret before the character at byteOffset stands (after the last character for the
// text's length): on the side of the box its direction starts at.
CaretPosition caretPosition(const std::vector<CharacterBox>& boxes, const TextBounds& bounds,
                            std::size_t byteOffset);

struct SelectionRectangle
{
    float x0, y0, x1, y1; // left, bottom, right, top
};

// The rectangles that cover the characters of [byteBegin, byteEnd), one for each run of
// neighbouring boxes on a line (a bidi line can give several); line height tall. *rectangles is
// replaced; false only when memory runs out.
bool selectionRectangles(const std::vector<CharacterBox>& boxes, const TextBounds& bounds,
                         std::size_t byteBegin, std::size_t byteEnd,
                         std::vector<SelectionRectangle>* rectangles);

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

#endif // VIEWER_FONT_TEXT_LAYOUT_H
