// TextLines: the layout's walk over a text, for the library's own drawing. layoutTextUtf8 and
// TextBatch both take their glyphs from it, so that what is measured is what is drawn.
//
// The walk hands each line's origin (relative to the layout origin, unrounded) and then each
// drawn glyph of the line in line coordinates, left to right: left and top exactly as
// drawTextUtf8 at (0, 0) computes them for that line alone (for a line without bidi text,
// justification or tabs). A sink that wants them also gets every character's box, in the text's
// order. The sink must not throw.
#ifndef FONT_TEXT_LINES_H
#define FONT_TEXT_LINES_H

#include <cstddef>

#include "BitmapFontData.h"
#include "TextLayout.h"
#include "TextStyle.h"

namespace viewer
{

struct LaidGlyph
{
    const BitmapCharacter* glyph;
    int codepoint;
    std::size_t byteOffset;
    float left; // line coordinates of the quad's top-left corner
    float top;
    const float* rgba; // its colour span's, or null: the string's colour
};

class LineSink
{
public:
    virtual void beginLine(float originX, float originY) = 0;
    virtual void addGlyph(const LaidGlyph& glyph) = 0;
    // The layout's own work arrays could not grow: what the sink gathered is incomplete.
    virtual void outOfMemory() = 0;
    virtual bool wantsCharacters() const { return false; }
    virtual void addCharacter(const CharacterBox&) {}

protected:
    ~LineSink() = default;
};

// The bounds of text laid out in style; with a sink, also every line and drawn glyph, in order.
TextBounds walkTextLines(const BitmapFontData& font, const char* text, const TextStyle& style,
                         LineSink* sink);

} // namespace viewer

#endif // FONT_TEXT_LINES_H
