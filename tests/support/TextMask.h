// TextMask.h: where text drawn with a bitmap font should put its ink, worked out from the font's
// glyph table and atlas instead of by drawing, so that a picture read back from the screen can be
// checked against it. The one reference for glyph placement: the font's own tests, the viewer's
// overlay tests and the end-to-end screenshots all compare with it.
//
//     BitmapFontData font;
//     font.parseDescriptor(fontCourier20); // tables only, no GL
//     TextMask mask(800, 600);
//     mask.addText(font, bitmapCourier20, 1, 585, "Vertex Count: 24");
//     if (mask.at(x, y) == TextMask::INK) ...   // or mask.texel(x, y), the atlas value there
//
// Conventions: the font renderer's own. Window pixels, origin bottom-left, y up, (x, y) the left
// end of the baseline; each glyph's rectangle sits at (pen + kerning + xoffset, base - yoffset)
// and covers one pixel per atlas texel at scale 1. The text is turned counter-clockwise by whole
// quarter turns about (x, y), then scaled along the window axes by whole factors, as the renderer
// rotates before it scales. Pixels outside the mask are dropped. Where quads overlap, ink wins.
// Nothing fails.
#ifndef VIEWER_TESTS_TEXT_MASK_H
#define VIEWER_TESTS_TEXT_MASK_H

#include <cstddef>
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
                 const char* text, int scaleX = 1, int scaleY = 1, int quarterTurns = 0);

    int width() const { return w; }
    int height() const { return h; }
    Cover at(int x, int y) const { return pixels[index(x, y)].cover; }
    // The atlas value drawn at (x, y): the red channel the font's shader gives there on black.
    unsigned char texel(int x, int y) const { return pixels[index(x, y)].texel; }
    // Whether a glyph quad lies within `margin` pixels of (x, y).
    bool nearQuad(int x, int y, int margin) const;
    int inkCount() const;

private:
    struct Pixel
    {
        Cover cover;
        unsigned char texel;
    };

    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x);
    }
    void mark(int x0, int y0, int x1, int y1, unsigned char texel);

    int w, h;
    std::vector<Pixel> pixels; // rows bottom-up
};

#endif
