// GlyphShape: a glyph's outline as contours of edges (lines, quadratic and cubic Béziers) in
// pixels, y up, read from FreeType with FT_Outline_Decompose; the distance fields are computed
// from it (MultiChannelField.h).
//
//     GlyphShape shape;
//     std::string error;
//     if (!shapeFromOutline(slot->outline, shape, error)) ... // error says why
//     colourEdges(shape);                                     // for a multi-channel field
//
// Conventions: points in pixels (FreeType's 26.6 divided by 64), y up. Edges of no length are
// dropped while reading; a contour left without edges is dropped. The fill rule is the
// outline's own: even-odd when FreeType says so, else non-zero winding, so overlapping contours
// fill as FreeType fills them.
#ifndef FONTGEN_GLYPH_SHAPE_H
#define FONTGEN_GLYPH_SHAPE_H

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

struct Point
{
    double x = 0, y = 0;
};

inline Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}
inline Point operator*(double s, Point a)
{
    return {s * a.x, s * a.y};
}
inline double dot(Point a, Point b)
{
    return a.x * b.x + a.y * b.y;
}
inline double cross(Point a, Point b)
{
    return a.x * b.y - a.y * b.x;
}

// The channels an edge's distance goes into, as bits.
enum EdgeColour : unsigned
{
    RED = 1,
    GREEN = 2,
    BLUE = 4,
    YELLOW = RED | GREEN,
    MAGENTA = RED | BLUE,
    CYAN = GREEN | BLUE,
    WHITE = RED | GREEN | BLUE
};

struct Edge
{
    int degree = 1; // 1 line, 2 quadratic, 3 cubic
    Point p[4];     // p[0] the start, p[degree] the end
    unsigned colour = WHITE;

    Point end() const { return p[degree]; }
    Point at(double t) const;
    // The derivative; at an end where control points coincide, the direction the curve leaves
    // in, so that it is never zero for an edge of some length.
    Point direction(double t) const;
    // The edge split at t into its two parts.
    void split(double t, Edge& first, Edge& second) const;
};

struct Contour
{
    std::vector<Edge> edges;
};

struct GlyphShape
{
    std::vector<Contour> contours;
    bool evenOdd = false;
    // The control points' bounds: the outline lies inside.
    double left = 0, bottom = 0, right = 0, top = 0;

    bool empty() const { return contours.empty(); }
};

// Fails, with a message, when FreeType finds the outline broken (contour ends out of order).
bool shapeFromOutline(const FT_Outline& outline, GlyphShape& shape, std::string& error);

// Gives every edge a colour so that the two edges at each corner share exactly one channel:
// between corners an edge keeps the colour of the one before it, a contour without corners is
// white, and one with a single corner is split into three runs around it.
void colourEdges(GlyphShape& shape);

#endif // FONTGEN_GLYPH_SHAPE_H
