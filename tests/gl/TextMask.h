// TextMask.h: where text drawn with a bitmap font should put its ink, worked
// out from the font's glyph table and atlas instead of by drawing, so that a
// picture read back from the screen can be checked against it.
//
//     BitmapFontData font;
//     font.parseDescriptor(fontCourier20); // tables only, no GL
//     TextMask mask(800, 600);
//     mask.addText(font, bitmapCourier20, 1, 585, "Vertex Count: 24");
//     if (mask.at(x, y) == TextMask::INK) ...
//
// Conventions: the font renderer's own (scale 1, angle 0): window pixels,
// origin bottom-left, y up, (x, y) the left end of the baseline; each glyph's
// rectangle sits at (pen + kerning + xoffset, base - yoffset) and covers one
// pixel per atlas texel. Pixels outside the mask are dropped. Nothing fails.
#ifndef VIEWER_TESTS_TEXT_MASK_H
#define VIEWER_TESTS_TEXT_MASK_H

#include <vector>

#include <viewer/font/BitmapFontData.h>

class TextMask
{
public:
    // What a pixel is: outside every glyph quad, inside one but on an empty
    // texel, or on an inked one.
    enum Cover : unsigned char
    {
        NONE = 0,
        QUAD = 128,
        INK = 255
    };

    TextMask(int width, int height);

    // Marks the quads and ink of text with its baseline's left end at (x, y).
    void addText(const BitmapFontData& font, const unsigned char* atlas, int x, int y,
                 const char* text);

    int width() const { return w; }
    int height() const { return h; }
    Cover at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
    // Whether a glyph quad lies within `margin` pixels of (x, y).
    bool nearQuad(int x, int y, int margin) const;
    int inkCount() const;

private:
    void mark(int x, int y, Cover cover);

    int w, h;
    std::vector<Cover> pixels; // rows bottom-up
};

#endif
