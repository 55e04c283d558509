/*
 * Renders single glyphs through FreeType and measures how far an image is from them. The
 * constructor sets the distance field spread and opens the face, and render copies a glyph into a
 * bitmap of its own, which meanError then lays over an image. The edgeSum functions need no
 * reference, only grey values.
 */
#include "FreeTypeReference.h"

#include FT_MODULE_H

#include <cmath>
#include <cstdlib>

ReferenceFace::ReferenceFace(const char* path, int spread)
{
    if (FT_Init_FreeType(&library) != 0)
        return;
    FT_Int value = spread;
    // The face is opened only if the spread was accepted; either failure leaves loaded false, and
    // render then returns an empty bitmap.
    loaded = FT_Property_Set(library, "sdf", "spread", &value) == 0 &&
             FT_New_Face(library, path, 0, &face) == 0;
}

ReferenceFace::~ReferenceFace()
{
    // The face goes first, because FT_Done_FreeType also destroys the faces its library still
    // owns.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

GlyphBitmap ReferenceFace::render(unsigned long code, int pixelSize, FT_Render_Mode mode) const
{
    GlyphBitmap out;
    if (!loaded || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0 ||
        FT_Load_Char(face, code, FT_LOAD_NO_HINTING) != 0 ||
        FT_Render_Glyph(face->glyph, mode) != 0)
        return out;
    const FT_Bitmap& b = face->glyph->bitmap;
    out.width = static_cast<int>(b.width);
    out.rows = static_cast<int>(b.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    // FreeType gives the advance in 64ths of a pixel: 544 is 8.5, which rounds to 9.
    out.advance = static_cast<int>(std::lround(face->glyph->advance.x / 64.0));
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.width; ++c)
            out.pixels.push_back(b.buffer[r * b.pitch + c]);
    return out;
}

// Solid pixels, 0 or 255, add nothing and half-covered ones add most, near 0.25; a value of 51
// adds 0.2 * 0.8 = 0.16.
double edgeSum(const std::vector<unsigned char>& image)
{
    double sum = 0;
    for (unsigned char v : image)
    {
        const double c = v / 255.0;
        sum += c * (1 - c);
    }
    return sum;
}

double edgeSum(const GlyphBitmap& g)
{
    return edgeSum(g.pixels);
}

double meanError(const std::vector<unsigned char>& image, int imageWidth, const GlyphBitmap& ref,
                 int x, int y, int margin)
{
    const int imageHeight = static_cast<int>(image.size() / std::size_t(imageWidth));
    double sum = 0;
    int count = 0;
    for (int r = -margin; r < ref.rows + margin; ++r)
        for (int c = -margin; c < ref.width + margin; ++c)
        {
            const bool inside = r >= 0 && r < ref.rows && c >= 0 && c < ref.width;
            const int expected = inside ? ref.at(c, r) : 0;
            // Glyph rows run down while image rows run up from the baseline y: with y = 10 and top
            // = 8, row 0 lands on 17 and row 7 on 10. Pixels outside the image count as 0, so
            // clipped ink adds to the error.
            const int px = x + ref.left + c, py = y + ref.top - 1 - r;
            const bool drawn = px >= 0 && px < imageWidth && py >= 0 && py < imageHeight;
            const int value = drawn ? image[std::size_t(py) * std::size_t(imageWidth) + px] : 0;
            sum += std::abs(value - expected) / 255.0;
            ++count;
        }
    return sum / count;
}
