// TextLayout: where each glyph of a UTF-8 text goes once it is broken into lines, reordered,
// aligned and spaced, and where each character and caret stands; no OpenGL, so it can run (and be
// tested) without a context. The font library's drawTextBox and TextBatch draw what it lays out,
// and its overload for BitmapFontData (<viewer/font/TextLayout.h>) gives the same quads.
//
//     viewer::TextStyle style;
//     style.wrapWidth = 300;
//     style.align = viewer::TextAlign::Justify;
//     std::vector<viewer::GlyphQuad> quads;
//     const viewer::TextBounds bounds = viewer::layoutTextUtf8(font, text, style, &quads);
//
// The rules (units: font pixels, before the font's scale; drawTextBox multiplies its bounds by
// the scale, the quads and boxes stay in these units):
// - UTF-8 is read as drawTextUtf8 reads it (replacements, glyph 0 for a missing character,
//   kerning between neighbouring drawn glyphs). A line ends at LF, CR LF, CR, VT, FF, U+0085,
//   U+2028 and U+2029. Kerning never crosses a line end, nor letter spacing.
// - The origin is the left end of the first line's baseline (verticalAlign Baseline); line k's
//   baseline is k x line height below the first. Each line is laid out as drawTextUtf8 at
//   (0, 0) lays it out; the pen then also moves by letterSpacing between two glyphs of the line.
//   A line's width is the pen after its last glyph.
// - wrapWidth > 0: greedy. A line takes as much as fits and ends at the last break opportunity
//   that fits (TextWrap: Word, the Unicode line-breaking rules, findLineBreaks; Anywhere, every
//   boundary between grapheme clusters but before a space); the spaces where it breaks belong to
//   neither line. Without an opportunity a line breaks before the grapheme cluster that does not
//   fit, keeping at least one cluster. Spaces before a line's first word stay with it; spaces
//   that end a text line are kept when they fit and dropped when they do not. A soft hyphen
//   (U+00AD) draws nothing, but shows as '-' (or U+2010) where the line breaks after it.
// - Bidirectional text (the Unicode bidi algorithm, direction from the style): a paragraph ends
//   at LF, CR, U+0085 or U+2029. Lines are broken in the text's order, then each is shown in the
//   display order; characters on right-to-left runs take their mirror glyph where the font has
//   it, and the embedding controls and boundary neutrals take no room. Kerning joins two
//   neighbours of one run. A paragraph without right-to-left characters or controls is laid out
//   as it always was. Arabic letters take their joining forms (U+FB50..U+FEFF) where the font has
//   them, lam-alef its ligature.
// - Alignment moves each line by (box - line width) x 0, 1/2 or 1 (Start and End by the
//   paragraph's direction); the box is wrapWidth when it is set, else the widest line. Justify
//   widens the spaces of each wrapped line not ended by a line end (and of that one too with
//   justifyLastLine), or, without spaces, the gaps between its clusters, to the box. Nothing is
//   rounded here; drawing rounds each line's origin as drawText rounds its (x, y).
// - A tab moves the pen to the next multiple of tabWidth from the line's start. Colour spans and
//   (with colorMarkup) the text's colour tags set the glyphs' colours; tags take no room.
// - maxLines: the lines after it are dropped (TextBounds::truncated); with Ellipsis the last kept
//   line ends with U+2026 ("..." where the font lacks it), cut at a cluster boundary so that it
//   fits the wrap width. With TextWrap::None and a wrap width, Ellipsis cuts each wider line.
//   Lines are counted in an int: a text of more than INT_MAX lines is cut after INT_MAX of
//   them, as maxLines cuts it (truncated, no ellipsis).
// - Bounds: the widest line, lineCount x line height, the first line's top and the last one's
//   bottom from the font's base and lineHeight. An empty (or null) text has no lines; a text
//   ending in a line end has an empty last line.
// - Glyphs that draw nothing (zero width or height, or a page without a texture) get no quad but
//   still move the pen.
//
// Cost and failure: time linear in the text's length. Measuring (no quads) allocates nothing
// once the thread's line iterator is open and its bidi arrays have grown to the longest
// right-to-left paragraph met; should appending run out of memory, *quads is left as it was on
// entry and the bounds are still returned (a paragraph whose bidi arrays cannot grow is laid
// out left to right). Nothing throws.
#ifndef VIEWER_TEXT_TEXT_LAYOUT_H
#define VIEWER_TEXT_TEXT_LAYOUT_H

#include <cstddef>
#include <vector>

#include <viewer/text/FontData.h>
#include <viewer/text/TextLines.h>
#include <viewer/text/TextStyle.h>

namespace viewer
{

// Appends the quads of text's drawn glyphs to *quads when it is given.
TextBounds layoutTextUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads = nullptr);

// The same over a font loaded with loadFontData: exactly what the same file loaded into a
// BitmapFontData lays out (its metrics in 16 bits, with their fractions: a renderer rounds).
TextBounds layoutTextUtf8(const FontData& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads = nullptr);

// The tables and metrics of a FontData as the layout reads them; valid while the font is.
LayoutFont layoutFontOf(const FontData& font);

// The same bounds as layoutTextUtf8; *boxes receives (replacing what it held) one box for every
// character of text in the text's order. Boxes of characters that maxLines drops stand at the
// last line's end with no advance.
TextBounds layoutCharactersUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                                std::vector<CharacterBox>* boxes);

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

#endif // VIEWER_TEXT_TEXT_LAYOUT_H
