/*
 * Turns a FreeType outline into contours of straight, quadratic and cubic edges measured in
 * pixels, and gives the edges colours, which are sets of channels, so that the two sides of a
 * corner differ. FreeType walks the outline and calls four callbacks, which share a Reader holding
 * the shape and the pen. Colouring is a second step on a filled shape, since shapeFromOutline
 * starts by resetting it. It compares directions where edges meet and may split edges, so edge
 * counts and references taken earlier do not survive it.
 */
#include "GlyphShape.h"

#include <algorithm>
#include <cmath>

#include FT_OUTLINE_H

namespace
{

// Two edges meet at a corner when the direction turns by more than this (about 8 degrees):
// FreeType's smooth joins continue exactly, so anything larger is drawn as a corner.
const double CORNER_SINE = std::sin(3.0);

Point lerp(Point a, Point b, double t)
{
    return a + t * (b - a);
}

// A zero vector stays zero instead of dividing by zero; isCorner then sees a dot product of 0.
Point normalised(Point v)
{
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? (1 / length) * v : Point{0, 0};
}

// FreeType gives each callback only the new points, so the end of the previous edge has to be
// remembered here as the start of the next.
struct Reader
{
    GlyphShape* shape;
    Point pen;
};

// FreeType's scaled outlines use 26.6 fixed point, 64 units to a pixel: 96 becomes 1.5.
Point toPixels(const FT_Vector* v)
{
    return {double(v->x) / 64, double(v->y) / 64};
}

// points holds degree entries, the control points and then the end; the start is the pen. The pen
// moves on even when the edge is dropped. One such edge is the closing line FreeType adds to a
// contour that already ended at its start.
void addEdge(Reader& reader, int degree, const Point* points)
{
    Edge edge;
    edge.degree = degree;
    edge.p[0] = reader.pen;
    bool moves = false;
    for (int i = 1; i <= degree; ++i)
    {
        edge.p[i] = points[i - 1];
        moves = moves || edge.p[i].x != edge.p[0].x || edge.p[i].y != edge.p[0].y;
    }
    reader.pen = edge.end();
    // A point, however its control points lie, draws nothing and has no direction.
    if (moves && !reader.shape->contours.empty())
        reader.shape->contours.back().edges.push_back(edge);
}

// Starts a new contour, to which addEdge appends until the next move. The callbacks return 0
// because any other value would make FreeType stop the walk.
int moveTo(const FT_Vector* to, void* user)
{
    Reader& reader = *static_cast<Reader*>(user);
    reader.shape->contours.emplace_back();
    reader.pen = toPixels(to);
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    const Point p[] = {toPixels(to)};
    addEdge(*static_cast<Reader*>(user), 1, p);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    const Point p[] = {toPixels(control), toPixels(to)};
    addEdge(*static_cast<Reader*>(user), 2, p);
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    const Point p[] = {toPixels(control1), toPixels(control2), toPixels(to)};
    addEdge(*static_cast<Reader*>(user), 3, p);
    return 0;
}

// The sine alone would miss sharp turns, as it falls back to 0 at a full reversal, so turns of 90
// degrees or more are caught by the dot product first. Below that, a turn of 10 degrees (sine
// 0.17) is a corner and one of 5 degrees (0.09) is not.
bool isCorner(Point incoming, Point outgoing)
{
    const Point a = normalised(incoming), b = normalised(outgoing);
    return dot(a, b) <= 0 || std::fabs(cross(a, b)) > CORNER_SINE;
}

// Splits edges until the contour has at least three, so that a single corner can be
// surrounded by three runs of colour.
void splitIntoThree(Contour& contour)
{
    // Each pass doubles the count, so one edge ends as four and two also end as four. The contour
    // must have an edge to begin with, or the loop would not end; colourContour calls this only
    // after finding a corner.
    while (contour.edges.size() < 3)
    {
        std::vector<Edge> split;
        for (const Edge& e : contour.edges)
        {
            Edge a, b;
            e.split(0.5, a, b);
            split.push_back(a);
            split.push_back(b);
        }
        contour.edges = split;
    }
}

// Records as a corner the index of each edge that starts at one, then chooses by their number:
// none, one, or several.
void colourContour(Contour& contour)
{
    std::vector<Edge>& edges = contour.edges;
    const std::size_t n = edges.size();
    std::vector<std::size_t> corners;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Adding n before subtracting keeps the unsigned index from wrapping at edge 0, whose
        // predecessor is the last edge. A contour of one edge is compared with itself, end against
        // start.
        const Edge& previous = edges[(i + n - 1) % n];
        if (isCorner(previous.direction(1), edges[i].direction(0)))
            corners.push_back(i);
    }
    // A smooth contour such as a circle has no corner to keep sharp, so all channels can share its
    // edges.
    if (corners.empty())
    {
        for (Edge& e : edges)
            e.colour = WHITE;
        return;
    }
    if (corners.size() == 1)
    {
        // A teardrop: two colours that share one channel meet at the corner, white between.
        splitIntoThree(contour);
        const std::size_t count = edges.size();
        // Splitting moved the corner's index. With two edges split into four, a corner at edge 1
        // is now at 1 * 4 / 2 = 2.
        const std::size_t corner = corners[0] == 0 ? 0 : corners[0] * count / n;
        const unsigned runs[3] = {MAGENTA, WHITE, YELLOW};
        // Starts at the corner and deals the edges into three runs: four edges get magenta,
        // magenta, white, yellow, so yellow meets magenta across the corner.
        for (std::size_t i = 0; i < count; ++i)
            edges[(corner + i) % count].colour = runs[i * 3 / count];
        return;
    }
    // Runs between corners take turns of the three two-channel colours; the last run must
    // differ from the first too, across the first corner.
    const unsigned cycle[3] = {CYAN, MAGENTA, YELLOW};
    const std::size_t runs = corners.size();
    std::vector<unsigned> runColour(runs);
    for (std::size_t r = 0; r < runs; ++r)
        runColour[r] = cycle[r % 3];
    // Only here would the plain cycle end on the colour it began with. Four runs give cyan,
    // magenta, yellow, cyan; the last becomes magenta, which differs from both its neighbours. Two
    // runs or more are certain at this point, so runs - 2 is a valid index.
    if (runs % 3 == 1)
    {
        for (unsigned c : cycle)
        {
            if (c != runColour[0] && c != runColour[runs - 2])
                runColour[runs - 1] = c;
        }
    }
    for (std::size_t r = 0; r < runs; ++r)
    {
        // The last run continues past the end of the list to the first corner. With corners 1 and
        // 3 among four edges, it covers 3 and 4, and the modulo turns 4 into edge 0.
        const std::size_t from = corners[r], to = r + 1 < runs ? corners[r + 1] : corners[0] + n;
        for (std::size_t i = from; i < to; ++i)
            edges[i % n].colour = runColour[r];
    }
}

} // namespace

// Evaluates the Bezier curve by repeated interpolation between its points, with t running from 0
// at the start to 1 at the end.
Point Edge::at(double t) const
{
    switch (degree)
    {
    case 1:
        return lerp(p[0], p[1], t);
    case 2:
        return lerp(lerp(p[0], p[1], t), lerp(p[1], p[2], t), t);
    default:
    {
        const Point a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), c = lerp(p[2], p[3], t);
        return lerp(lerp(a, b, t), lerp(b, c, t), t);
    }
    }
}

// Gives the tangent without its constant factor and not normalised, so only its direction has
// meaning.
Point Edge::direction(double t) const
{
    switch (degree)
    {
    case 1:
        return p[1] - p[0];
    case 2:
    {
        const Point d = lerp(p[1] - p[0], p[2] - p[1], t);
        // The tangent vanishes at an end whose control point lies on it. With points (0,0), (0,0),
        // (4,2) and t = 0, the chord (4,2) stands in.
        if (d.x == 0 && d.y == 0)
            return p[2] - p[0];
        return d;
    }
    default:
    {
        const Point a = p[1] - p[0], b = p[2] - p[1], c = p[3] - p[2];
        Point d = lerp(lerp(a, b, t), lerp(b, c, t), t);
        if (d.x == 0 && d.y == 0)
        {
            // A control point on an end: the curve leaves towards the next distinct point.
            d = t < 0.5 ? p[2] - p[0] : p[3] - p[1];
            if (d.x == 0 && d.y == 0)
                d = p[3] - p[0];
        }
        return d;
    }
    }
}

// Cuts the curve at t into two of the same degree that together trace the same path. Neither
// result may be this edge itself, since its points are still read after the results are written.
void Edge::split(double t, Edge& first, Edge& second) const
{
    // The copy also supplies the degree, the colour and the two outer ends, so only the inner
    // points are set below. The joint is assigned to both halves at once, so they meet exactly.
    first = second = *this;
    switch (degree)
    {
    case 1:
        first.p[1] = second.p[0] = at(t);
        break;
    case 2:
        first.p[1] = lerp(p[0], p[1], t);
        second.p[1] = lerp(p[1], p[2], t);
        first.p[2] = second.p[0] = at(t);
        break;
    default:
    {
        const Point a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), c = lerp(p[2], p[3], t);
        const Point ab = lerp(a, b, t), bc = lerp(b, c, t);
        first.p[1] = a;
        first.p[2] = ab;
        second.p[1] = bc;
        second.p[2] = c;
        first.p[3] = second.p[0] = lerp(ab, bc, t);
        break;
    }
    }
}

// On false, shape may hold the contours walked before the failure and should not be used. A blank
// outline succeeds with no contours, and its bounds stay as GlyphShape sets them.
bool shapeFromOutline(const FT_Outline& outline, GlyphShape& shape, std::string& error)
{
    shape = GlyphShape();
    shape.evenOdd = (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
    // The braces also zero the shift and delta fields, so the coordinates reach the callbacks
    // unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    Reader reader{&shape, {}};
    // Decompose takes a non-const outline but does not change it.
    if (FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &reader) != 0)
    {
        error = "its outline is broken (FreeType cannot walk its contours)";
        return false;
    }
    // A contour whose edges were all dropped as points has no direction to colour and must not
    // widen the bounds.
    shape.contours.erase(std::remove_if(shape.contours.begin(), shape.contours.end(),
                                        [](const Contour& c) { return c.edges.empty(); }),
                         shape.contours.end());
    bool first = true;
    for (const Contour& c : shape.contours)
    {
        for (const Edge& e : c.edges)
        {
            // Control points count too. A Bezier curve stays within the hull of its points, so the
            // box surely contains the shape but can be larger than it.
            for (int i = 0; i <= e.degree; ++i)
            {
                const Point q = e.p[i];
                shape.left = first ? q.x : std::min(shape.left, q.x);
                shape.right = first ? q.x : std::max(shape.right, q.x);
                shape.bottom = first ? q.y : std::min(shape.bottom, q.y);
                shape.top = first ? q.y : std::max(shape.top, q.y);
                first = false;
            }
        }
    }
    return true;
}

// Contours are coloured independently, each starting its own cycle. The drawn shape does not
// change, as a split edge follows the same curve.
void colourEdges(GlyphShape& shape)
{
    for (Contour& c : shape.contours)
        colourContour(c);
}
