// TextStyle: the plain values of text layout, shared by the layout (TextLayout.h), the font's
// drawTextBox and TextBatch. They need no font and no OpenGL; see TextLayout.h for the rules.
//
//     viewer::TextStyle style;
//     style.wrapWidth = 200;                    // break lines wider than 200 pixels
//     style.align = viewer::TextAlign::Center;  // each line centred in the 200-pixel box
//     const viewer::TextBounds bounds = font.drawTextBox(10, 300, "Hello\nWorld", style);
//
// Units are the font's pixels (before the font's scale), y up. Values out of range never hang
// or crash the layout: NaN or infinite lengths count as 0 (wrapWidth, boxHeight, lineHeight,
// tabWidth: "none", so the default) and letterSpacing as 0; a negative wrapWidth, boxHeight,
// lineHeight or tabWidth as 0 too, and maxLines of 0 or less as no limit. Huge finite values are
// used as they are (a huge wrap width is a huge box).
#ifndef VIEWER_TEXT_TEXT_STYLE_H
#define VIEWER_TEXT_TEXT_STYLE_H

#include <cstddef>

namespace viewer
{

// Start and End follow the paragraph's direction (Start is Left in a left-to-right paragraph,
// Right in a right-to-left one). Justify stretches each wrapped line but a paragraph's last to
// the box and sets the rest at Start.
enum class TextAlign
{
    Left,
    Center,
    Right,
    Start,
    End,
    Justify
};

// Where a line may break once wrapWidth > 0: Word at the Unicode line-break opportunities,
// Anywhere at any boundary between grapheme clusters, None only at line ends.
enum class TextWrap
{
    Word,
    Anywhere,
    None
};

// A paragraph's base direction; Auto takes it from its first strong character (left to right
// when it has none).
enum class TextDirection
{
    Auto,
    LeftToRight,
    RightToLeft
};

// Where the lines sit against the origin: Baseline puts the first baseline on it; Top, Middle and
// Bottom put the lines' top (the first line's ascent), middle or bottom (the last line's descent)
// at the top, middle or bottom of a box boxHeight tall that hangs below the origin.
enum class VerticalAlign
{
    Baseline,
    Top,
    Middle,
    Bottom
};

// What happens to the line that maxLines cuts after, and, with TextWrap::None and a wrap width,
// to each line wider than the box: Clip leaves it as it is, Ellipsis ends it with "…".
enum class TextOverflow
{
    Clip,
    Ellipsis
};

// The glyphs of the text's bytes [byteBegin, byteEnd) drawn in rgba instead of the string's
// colour.
struct TextColorSpan
{
    std::size_t byteBegin;
    std::size_t byteEnd;
    float rgba[4];
};

struct TextStyle
{
    float wrapWidth = 0; // > 0: lines are broken so that none is wider
    TextAlign align = TextAlign::Left;
    float lineHeight = 0;    // 0 (or less): the font's lineHeight
    float letterSpacing = 0; // pixels added after every glyph but a line's last
    TextWrap wrap = TextWrap::Word;
    TextDirection direction = TextDirection::Auto;
    bool justifyLastLine = false; // Justify stretches a paragraph's last line too
    float boxHeight = 0;          // for verticalAlign; 0: a box of no height at the origin
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    int maxLines = 0; // > 0: the lines after it are dropped
    TextOverflow overflow = TextOverflow::Clip;
    float tabWidth = 0; // tab stops every tabWidth pixels; 0: every four spaces
    // Looked up in order, the first span holding a glyph's byte wins; each drawn glyph looks at
    // every span, so keep them few. Not copied: they must outlive the call.
    const TextColorSpan* colorSpans = nullptr;
    std::size_t colorSpanCount = 0;
    // Off by default. On, the text's own tags set the colour of the glyphs after them and take no
    // room: [#RRGGBB] or [#RRGGBBAA] (hexadecimal) starts a colour, [] goes back to the one
    // before (16 deep), [[ is a literal '['; any other '[' is a character as usual. A colour
    // span's colour wins over the markup's.
    bool colorMarkup = false;
};

// One glyph drawn; window pixels, y up, relative to the layout origin. (x0, y0) is the corner
// textured at (u0, v0), (x1, y1) the one at (u1, v1).
struct GlyphQuad
{
    int page;               // index into the font's textureIds
    int codepoint;          // the character of the text (U+FFFD for an ill-formed sequence)
    std::size_t byteOffset; // where its UTF-8 sequence starts in the text
    float x0, y0, x1, y1;   // left, bottom, right, top
    float u0, v0, u1, v1;   // texture coordinates, as drawText uses them (v0 at the bottom)
    bool colored = false;   // inside a colour span: drawn in rgba, not the string's colour
    float rgba[4] = {1, 1, 1, 1};
};

struct TextBounds
{
    float width = 0;  // the widest line
    float height = 0; // lineCount x line height
    int lineCount = 0;
    float top = 0;        // the first line's ascent (font base above its baseline), from the origin
    float bottom = 0;     // the last line's descent (lineHeight - base below it), from the origin
    float baseline = 0;   // the first line's baseline, from the origin
    float lineHeight = 0; // between two baselines
    bool truncated = false; // maxLines dropped lines, or an ellipsis cut a line
};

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

} // namespace viewer

#endif // VIEWER_TEXT_TEXT_STYLE_H
