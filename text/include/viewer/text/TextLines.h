// TextLines: the layout's walk over a text, for renderers that draw what the layout lays out.
// layoutTextUtf8 and the font library's TextBatch both take their glyphs from it, so that what
// is measured is what is drawn.
//
//     viewer::LayoutFont tables{&font.characters, &font.kernings, font.lineHeight, font.base,
//                               pageCount};
//     const viewer::TextBounds bounds = viewer::walkTextLines(tables, text, style, &sink);
//
// The walk hands each line's origin (relative to the layout origin, unrounded) and then each
// drawn glyph of the line in line coordinates, left to right: left and top exactly as
// drawTextUtf8 at (0, 0) computes them for that line alone (for a line without bidi text,
// justification or tabs). A sink that wants them also gets every character's box, in the text's
// order. The sink must not throw.
#ifndef VIEWER_TEXT_TEXT_LINES_H
#define VIEWER_TEXT_TEXT_LINES_H

#include <cstddef>
#include <map>
#include <utility>

#include <viewer/text/BitmapCharacter.h>
#include <viewer/text/GlyphTable.h>
#include <viewer/text/TextStyle.h>

namespace viewer
{

// What the layout reads of a font: its tables (neither may be null), its metrics and how many
// pages it has; a glyph on a page outside 0 to pageCount - 1 moves the pen but draws nothing.
struct LayoutFont
{
    const std::map<int, BitmapCharacter>* characters = nullptr;
    const std::map<std::pair<int, int>, short>* kernings = nullptr;
    int lineHeight = 0;
    int base = 0;
    std::size_t pageCount = 0;
    // What fractional metrics add (FontDescriptor.h, BitmapCharacter.h's *Fraction members);
    // the pairs may be null. wholePixels: the rounded metrics alone, fractions left out, as a
    // renderer that puts glyphs on whole pixels wants them.
    const std::map<std::pair<int, int>, float>* kerningFractions = nullptr;
    float lineHeightFraction = 0;
    float baseFraction = 0;
    bool wholePixels = false;
    // The same tables made flat (GlyphTable.h), read instead of the maps when given: the
    // font's own, made from these maps and still matching them. Null: the maps are read.
    const GlyphTable* glyphs = nullptr;
};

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
TextBounds walkTextLines(const LayoutFont& font, const char* text, const TextStyle& style,
                         LineSink* sink);

} // namespace viewer

#endif // VIEWER_TEXT_TEXT_LINES_H
