// TextStyle: the plain values of text layout, shared by the layout (TextLayout.h), the font's
// drawTextBox and TextBatch. They need no font and no OpenGL; see TextLayout.h for the rules.
//
//     viewer::TextStyle style;
//     style.wrapWidth = 200;                    // break lines wider than 200 pixels at spaces
//     style.align = viewer::TextAlign::Center;  // each line centred in the 200-pixel box
//     const viewer::TextBounds bounds = font.drawTextBox(10, 300, "Hello\nWorld", style);
//
// Units are the font's pixels (before the font's scale), y up.
#ifndef VIEWER_TEXT_TEXT_STYLE_H
#define VIEWER_TEXT_TEXT_STYLE_H

#include <cstddef>

namespace viewer
{

enum class TextAlign
{
    Left,
    Center,
    Right
};

struct TextStyle
{
    float wrapWidth = 0; // > 0: lines are broken so that none is wider
    TextAlign align = TextAlign::Left;
    float lineHeight = 0;    // 0 (or less): the font's lineHeight
    float letterSpacing = 0; // pixels added after every glyph but a line's last
};

// One glyph drawn; window pixels, y up, relative to the layout origin. (x0, y0) is the corner
// textured at (u0, v0), (x1, y1) the one at (u1, v1).
struct GlyphQuad
{
    int page;               // the glyph's page (the font's textureIds index)
    int codepoint;          // the character of the text (U+FFFD for an ill-formed sequence)
    std::size_t byteOffset; // where its UTF-8 sequence starts in the text
    float x0, y0, x1, y1;   // left, bottom, right, top
    float u0, v0, u1, v1;   // texture coordinates, as drawText uses them (v0 at the bottom)
};

struct TextBounds
{
    float width = 0;  // the widest line
    float height = 0; // lineCount x line height
    int lineCount = 0;
};

} // namespace viewer

#endif // VIEWER_TEXT_TEXT_STYLE_H
