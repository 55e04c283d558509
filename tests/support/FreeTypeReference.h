// FreeTypeReference.h: FreeType's own rendering of a face as the reference a drawn glyph is
// measured against, and the two measures the distance-field tests use.
//
//     ReferenceFace face(path, 4);      // FreeType's SDF spread: 4 pixels each way
//     const GlyphBitmap ref = face.render('R', 96, FT_RENDER_MODE_NORMAL);
//     meanError(image, width, ref, x, y, 2);  // image read back, pen at (x, y)
//     edgeSum(image) / edgeSum(ref);          // the drawn edge's width in pixels
//
// Conventions: glyphs are loaded unhinted, so that every size is the same outline scaled; images
// are rows bottom-up as glReadPixels gives them, one byte of coverage per pixel; bitmaps rows from
// the top as FreeType gives them. A face that cannot be opened reports it through ok(); a glyph
// that cannot be rendered comes back empty.
#ifndef VIEWER_TESTS_FREETYPE_REFERENCE_H
#define VIEWER_TESTS_FREETYPE_REFERENCE_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <vector>

struct GlyphBitmap
{
    int width = 0, rows = 0; // pixels, rows from the top
    int left = 0, top = 0;   // the bitmap's top-left corner from the pen, y up
    int advance = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int c, int r) const { return pixels[std::size_t(r) * width + c]; }
};

class ReferenceFace
{
public:
    // spread: FreeType's one-sided distance for FT_RENDER_MODE_SDF.
    ReferenceFace(const char* path, int spread);
    ~ReferenceFace();
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    bool ok() const { return loaded; }
    GlyphBitmap render(unsigned long code, int pixelSize, FT_Render_Mode mode) const;

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool loaded = false;
};

// Sum of c (1 - c) over the coverage c: an edge of length L whose coverage rises linearly over w
// pixels gives L w / 6; FreeType's box-filtered edges give L / 6 at any angle (0.165 at 45
// degrees), so the ratio of a drawing's sum to FreeType's at the same size is its edge width in
// pixels.
double edgeSum(const std::vector<unsigned char>& image);
double edgeSum(const GlyphBitmap& g);

// The mean |drawn - reference| (coverage 0 to 1) over the reference's box grown by `margin`
// pixels, the reference's pen at (x, y) as the drawing's; image is imageWidth pixels wide, and
// what falls outside it counts as uncovered.
double meanError(const std::vector<unsigned char>& image, int imageWidth, const GlyphBitmap& ref,
                 int x, int y, int margin);

#endif
