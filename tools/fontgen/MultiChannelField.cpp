#include "MultiChannelField.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// How far the flattened outline that the fill tests use may stray from the curves, and how far
// beside an edge its sides are tested: well apart, so that a side test never lands on the
// wrong side of the flattened edge.
constexpr double FLATNESS = 0.004; // pixels
constexpr double SIDE_STEP = 0.02; // pixels
// Samples along each edge for its sides. Each test reads every edge at its height, so for an
// outline of more edges than MANY_EDGES the sides come from the outline's turn instead (the
// fill at each texel's centre still decides its sign), which keeps the cost within the texels
// times the edges.
constexpr int SIDE_SAMPLES = 8;
constexpr std::size_t MANY_EDGES = 4000;
// An interpolated median that leaves the fill by more than this (pixels) between texels is a
// clash; smaller disagreements are the corners the field is there to keep.
constexpr double CLASH_MARGIN = 0.6;
// The side of the squares of texels that edges are sorted into.
constexpr int CELL = 4;
// A texel centre this near the outline lies on it, as far as its sign goes.
constexpr double ON_OUTLINE = 1e-3; // pixels
// Two distances this close are the same point of two edges (a shared end).
constexpr double SAME_DISTANCE = 1e-9;

struct Segment
{
    Point a, b;
};

// ---------------------------------------------------------------------------------------------
// Roots of polynomials, for the nearest point on a quadratic curve.

int solveQuadratic(double a, double b, double c, double* x)
{
    if (std::fabs(a) < 1e-14 * (std::fabs(b) + std::fabs(c)) || a == 0)
    {
        if (b == 0)
            return 0;
        x[0] = -c / b;
        return 1;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return 0;
    const double s = std::sqrt(disc);
    x[0] = (-b + s) / (2 * a);
    x[1] = (-b - s) / (2 * a);
    return 2;
}

int solveCubic(double a, double b, double c, double d, double* x)
{
    const double scale = std::max({std::fabs(b), std::fabs(c), std::fabs(d)});
    if (a == 0 || std::fabs(a) < 1e-12 * scale)
        return solveQuadratic(b, c, d, x);
    const double B = b / a, C = c / a, D = d / a;
    const double Q = (B * B - 3 * C) / 9, R = (2 * B * B * B - 9 * B * C + 27 * D) / 54;
    const double Q3 = Q * Q * Q;
    if (R * R < Q3)
    {
        const double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
        const double s = -2 * std::sqrt(Q);
        constexpr double TWO_PI = 6.283185307179586;
        x[0] = s * std::cos(theta / 3) - B / 3;
        x[1] = s * std::cos((theta + TWO_PI) / 3) - B / 3;
        x[2] = s * std::cos((theta - TWO_PI) / 3) - B / 3;
        return 3;
    }
    double A = -std::cbrt(std::fabs(R) + std::sqrt(R * R - Q3));
    if (R < 0)
        A = -A;
    const double Bq = A == 0 ? 0 : Q / A;
    x[0] = A + Bq - B / 3;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Distances to one edge.

// The nearest point of an edge to p: its distance, the side p lies on (positive: left of the
// edge's direction), the parameter, and for a nearest end how little p lies across the edge
// there (|cos| of the angle between the direction and p's offset; 0 in the middle), which
// decides between two edges sharing that end.
struct Nearest
{
    double distance = std::numeric_limits<double>::infinity();
    double side = 0;
    double t = 0;
    double along = 1;
};

Point normalised(Point v)
{
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? (1 / length) * v : Point{0, 0};
}

void consider(const Edge& e, Point p, double t, Nearest& best)
{
    t = std::clamp(t, 0.0, 1.0);
    const Point q = e.at(t);
    const Point offset = p - q;
    const double distance = std::sqrt(dot(offset, offset));
    if (distance > best.distance)
        return;
    const Point direction = e.direction(t);
    const double along = (t == 0 || t == 1) && distance > 0
                             ? std::fabs(dot(normalised(direction), (1 / distance) * offset))
                             : 0;
    if (distance == best.distance && along >= best.along)
        return;
    best.distance = distance;
    best.side = cross(direction, offset);
    best.t = t;
    best.along = along;
}

Nearest nearestOn(const Edge& e, Point p)
{
    Nearest best;
    consider(e, p, 0, best);
    consider(e, p, 1, best);
    if (e.degree == 1)
    {
        const Point d = e.p[1] - e.p[0];
        consider(e, p, dot(p - e.p[0], d) / dot(d, d), best);
    }
    else if (e.degree == 2)
    {
        // d/dt |B(t) - p|^2 = 0 is a cubic in t.
        const Point a = e.p[1] - e.p[0], b = e.p[2] - 2 * e.p[1] + e.p[0], q = e.p[0] - p;
        double roots[3];
        const int count =
            solveCubic(dot(b, b), 3 * dot(a, b), 2 * dot(a, a) + dot(q, b), dot(q, a), roots);
        for (int i = 0; i < count; ++i)
        {
            if (roots[i] > 0 && roots[i] < 1)
                consider(e, p, roots[i], best);
        }
    }
    else
    {
        // A quintic: Newton's method from points along the curve.
        constexpr int STARTS = 6, STEPS = 4;
        for (int i = 1; i < STARTS; ++i)
        {
            double t = double(i) / STARTS;
            for (int step = 0; step < STEPS; ++step)
            {
                const Point offset = e.at(t) - p;
                const Point d1 = e.direction(t);
                const Point d2 = 6.0 * ((1 - t) * (e.p[2] - 2 * e.p[1] + e.p[0]) +
                                        t * (e.p[3] - 2 * e.p[2] + e.p[1]));
                const double f = dot(offset, 3.0 * d1), df = 9 * dot(d1, d1) + dot(offset, d2);
                if (df == 0)
                    break;
                t = std::clamp(t - f / df, 0.0, 1.0);
            }
            consider(e, p, t, best);
        }
    }
    return best;
}

// The distance to the nearest point, or past an end to the line the edge leaves along there
// when p lies beyond that end: the pseudo-distance, signed by side (left positive).
double pseudoDistance(const Edge& e, Point p, const Nearest& n)
{
    const double sign = n.side >= 0 ? 1 : -1;
    if (n.t == 0 || n.t == 1)
    {
        const Point end = n.t == 0 ? e.p[0] : e.end();
        const Point direction = normalised(e.direction(n.t));
        const Point offset = p - end;
        const double ahead = dot(offset, direction);
        if ((n.t == 0 && ahead < 0) || (n.t == 1 && ahead > 0))
        {
            const double perpendicular = cross(direction, offset);
            if (std::fabs(perpendicular) <= n.distance)
                return perpendicular;
        }
    }
    return sign * n.distance;
}

// ---------------------------------------------------------------------------------------------
// The fill.

void flatten(const Edge& e, std::vector<Segment>& segments)
{
    int pieces = 1;
    if (e.degree == 2)
    {
        const Point b = e.p[2] - 2 * e.p[1] + e.p[0];
        pieces = int(std::ceil(std::sqrt(std::sqrt(dot(b, b)) / (4 * FLATNESS))));
    }
    else if (e.degree == 3)
    {
        const Point b0 = e.p[2] - 2 * e.p[1] + e.p[0], b1 = e.p[3] - 2 * e.p[2] + e.p[1];
        const double bend = 6 * std::sqrt(std::max(dot(b0, b0), dot(b1, b1)));
        pieces = int(std::ceil(std::sqrt(bend / (8 * FLATNESS))));
    }
    pieces = std::clamp(pieces, 1, 256);
    Point from = e.p[0];
    for (int i = 1; i <= pieces; ++i)
    {
        const Point to = i == pieces ? e.end() : e.at(double(i) / pieces);
        segments.push_back({from, to});
        from = to;
    }
}

// The flattened outline sorted into horizontal bands, so that a fill test reads only the
// segments that reach its height.
class Fill
{
public:
    Fill(const GlyphShape& shape, double bottom, double top) : evenOdd(shape.evenOdd)
    {
        for (const Contour& c : shape.contours)
        {
            for (const Edge& e : c.edges)
                flatten(e, segments);
        }
        low = bottom;
        bandCount = std::max(1, int(std::ceil(top - bottom)));
        bands.assign(std::size_t(bandCount), {});
        for (std::size_t i = 0; i < segments.size(); ++i)
        {
            const Segment& s = segments[i];
            const int from = band(std::min(s.a.y, s.b.y)), to = band(std::max(s.a.y, s.b.y));
            for (int k = from; k <= to; ++k)
                bands[std::size_t(k)].push_back(i);
        }
    }

    bool filled(Point p) const
    {
        int winding = 0;
        for (std::size_t i : bands[std::size_t(band(p.y))])
            winding += crossing(segments[i], p);
        return inside(winding);
    }

    // The fill at each of width texel centres of the row at height y, the first at x0.
    void row(double y, double x0, int width, std::vector<char>& out) const
    {
        std::vector<std::pair<double, int>> crossings;
        for (std::size_t i : bands[std::size_t(band(y))])
        {
            const Segment& s = segments[i];
            const int direction = s.a.y <= y && s.b.y > y ? 1 : s.b.y <= y && s.a.y > y ? -1 : 0;
            if (direction == 0)
                continue;
            const double x = s.a.x + (y - s.a.y) / (s.b.y - s.a.y) * (s.b.x - s.a.x);
            crossings.push_back({x, direction});
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (const auto& c : crossings)
            winding += c.second;
        std::size_t next = 0;
        out.resize(std::size_t(width));
        for (int i = 0; i < width; ++i)
        {
            const double x = x0 + i;
            // Crossings to the right of the centre count, as in filled().
            while (next < crossings.size() && crossings[next].first <= x)
                winding -= crossings[next++].second;
            out[std::size_t(i)] = inside(winding);
        }
    }

private:
    bool inside(int winding) const { return evenOdd ? (winding & 1) != 0 : winding != 0; }

    int band(double y) const { return std::clamp(int(std::floor(y - low)), 0, bandCount - 1); }

    // +1 or -1 where the segment crosses the ray from p to the right, going up or down.
    static int crossing(const Segment& s, Point p)
    {
        if (s.a.y <= p.y && s.b.y > p.y)
            return cross(s.b - s.a, p - s.a) > 0 ? 1 : 0;
        if (s.b.y <= p.y && s.a.y > p.y)
            return cross(s.b - s.a, p - s.a) < 0 ? -1 : 0;
        return 0;
    }

    bool evenOdd;
    std::vector<Segment> segments;
    std::vector<std::vector<std::size_t>> bands;
    double low = 0;
    int bandCount = 1;
};

// An edge as the field uses it: which side the fill lies on (+1 left, -1 right, 0: no boundary
// anywhere, left out), the stretches of t where it is no boundary, and its bounds.
struct FieldEdge
{
    const Edge* edge;
    double sign = 0;
    std::vector<std::pair<double, double>> inner;
    double left, bottom, right, top;
};

std::vector<FieldEdge> prepareEdges(const GlyphShape& shape, const Fill& fill)
{
    std::size_t total = 0;
    for (const Contour& c : shape.contours)
        total += c.edges.size();
    const bool tested = total <= MANY_EDGES;
    // The fill lies left of edges that turn counter-clockwise overall (y up), as in PostScript
    // outlines, right of clockwise ones, as in TrueType.
    double area = 0;
    for (const Contour& c : shape.contours)
    {
        for (const Edge& e : c.edges)
        {
            for (int i = 0; i < e.degree; ++i)
                area += cross(e.p[i], e.p[i + 1]);
        }
    }
    const double turn = area >= 0 ? 1 : -1;
    std::vector<FieldEdge> edges;
    for (const Contour& c : shape.contours)
    {
        for (const Edge& e : c.edges)
        {
            FieldEdge f{&e, 0, {}, e.p[0].x, e.p[0].y, e.p[0].x, e.p[0].y};
            for (int i = 1; i <= e.degree; ++i)
            {
                f.left = std::min(f.left, e.p[i].x);
                f.right = std::max(f.right, e.p[i].x);
                f.bottom = std::min(f.bottom, e.p[i].y);
                f.top = std::max(f.top, e.p[i].y);
            }
            if (!tested)
            {
                f.sign = turn;
                edges.push_back(std::move(f));
                continue;
            }
            int votes = 0, boundary = 0;
            for (int k = 0; k < SIDE_SAMPLES; ++k)
            {
                const double t = (k + 0.5) / SIDE_SAMPLES;
                const Point q = e.at(t), n = normalised(e.direction(t));
                const Point leftward{-n.y * SIDE_STEP, n.x * SIDE_STEP};
                const bool left = fill.filled(q + leftward), right = fill.filled(q - leftward);
                if (left != right)
                {
                    votes += left ? 1 : -1;
                    ++boundary;
                }
                else
                {
                    const double from = double(k) / SIDE_SAMPLES, to = double(k + 1) / SIDE_SAMPLES;
                    if (!f.inner.empty() && f.inner.back().second == from)
                        f.inner.back().second = to;
                    else
                        f.inner.push_back({from, to});
                }
            }
            if (boundary == 0)
                continue;
            f.sign = votes >= 0 ? 1 : -1;
            edges.push_back(std::move(f));
        }
    }
    return edges;
}

bool isInner(const FieldEdge& e, double t)
{
    for (const auto& span : e.inner)
    {
        if (t >= span.first && t <= span.second)
            return true;
    }
    return false;
}

double median(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// ---------------------------------------------------------------------------------------------
// Clash correction.

struct Texels
{
    int width, height, channels;
    std::vector<double> values; // per texel: the colour channels, then the true distance
    std::vector<char> fill;

    double* at(int x, int y) { return &values[(std::size_t(y) * width + x) * (channels + 1)]; }
};

// Whether interpolating from texel a towards b (and c, d for a square's centre) puts the median
// on the other side of the edge than the interpolated true distance, by more than the margin.
bool clashes(const double* const* texels, int count, int channels, double t)
{
    double mixed[4] = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k)
    {
        const double weight = count == 2 ? (k == 0 ? 1 - t : t) : 0.25;
        for (int c = 0; c <= channels; ++c)
            mixed[c] += weight * texels[k][c];
    }
    const double m = median(mixed[0], mixed[1], mixed[2]);
    const double truth = mixed[channels];
    return (m > 0) != (truth > 0) && std::fabs(truth) > CLASH_MARGIN;
}

void flattenTexel(double* v, bool toTrue)
{
    const double m = toTrue ? v[3] : median(v[0], v[1], v[2]);
    v[0] = v[1] = v[2] = m;
}

// Two passes: texels found clashing are flattened to their median, and any still clashing after
// that to their true distance.
void correctClashes(Texels& texels)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<char> marked(std::size_t(texels.width) * texels.height, 0);
        for (int y = 0; y < texels.height; ++y)
        {
            for (int x = 0; x < texels.width; ++x)
            {
                const int neighbours[2][2] = {{x + 1, y}, {x, y + 1}};
                for (const auto& nb : neighbours)
                {
                    if (nb[0] >= texels.width || nb[1] >= texels.height)
                        continue;
                    const double* pair[2] = {texels.at(x, y), texels.at(nb[0], nb[1])};
                    if (clashes(pair, 2, 3, 0.25) || clashes(pair, 2, 3, 0.5) ||
                        clashes(pair, 2, 3, 0.75))
                    {
                        marked[std::size_t(y) * texels.width + x] = 1;
                        marked[std::size_t(nb[1]) * texels.width + nb[0]] = 1;
                    }
                }
                if (x + 1 < texels.width && y + 1 < texels.height)
                {
                    const double* square[4] = {texels.at(x, y), texels.at(x + 1, y),
                                               texels.at(x, y + 1), texels.at(x + 1, y + 1)};
                    if (clashes(square, 4, 3, 0))
                    {
                        for (int k = 0; k < 4; ++k)
                            marked[std::size_t(y + k / 2) * texels.width + x + k % 2] = 1;
                    }
                }
            }
        }
        bool any = false;
        for (int y = 0; y < texels.height; ++y)
        {
            for (int x = 0; x < texels.width; ++x)
            {
                if (marked[std::size_t(y) * texels.width + x])
                {
                    flattenTexel(texels.at(x, y), pass == 1);
                    any = true;
                }
            }
        }
        if (!any)
            return;
    }
}

std::uint8_t encode(double distance, double range)
{
    const double v = std::round((distance / range + 0.5) * 255);
    return std::uint8_t(std::clamp(v, 0.0, 255.0));
}

} // namespace

int fieldChannels(OutlineField kind)
{
    return kind == OutlineField::Psdf ? 1 : 4;
}

void fieldBox(const GlyphShape& shape, double range, FieldImage& box)
{
    box = FieldImage();
    if (shape.empty())
        return;
    const double reach = range / 2;
    const double left = std::floor(shape.left - reach), right = std::ceil(shape.right + reach);
    const double bottom = std::floor(shape.bottom - reach), top = std::ceil(shape.top + reach);
    // Saturated rather than overflowing for outlines far out; such a box is refused anyway.
    const double limit = 1e9;
    box.left = int(std::clamp(left, -limit, limit));
    box.top = int(std::clamp(top, -limit, limit));
    box.width = int(std::clamp(right - left, 0.0, limit));
    box.height = int(std::clamp(top - bottom, 0.0, limit));
}

bool generateField(const GlyphShape& shape, OutlineField kind, double range, int maxSide,
                   FieldImage& image, std::string& error)
{
    fieldBox(shape, range, image);
    image.channels = fieldChannels(kind);
    if (image.width == 0 || image.height == 0)
        return true;
    if (image.width > maxSide || image.height > maxSide)
    {
        error = "its field would be " + std::to_string(image.width) + "x" +
                std::to_string(image.height) + " pixels, more than " + std::to_string(maxSide) +
                " on a side";
        return false;
    }
    const int width = image.width, height = image.height;
    const Fill fill(shape, image.top - height, image.top);
    const std::vector<FieldEdge> edges = prepareEdges(shape, fill);
    const int colours = kind == OutlineField::Psdf ? 1 : 3;
    // Beyond half the range every value is clamped: nearer edges are all that matter.
    const double reach = range / 2, limit = reach + 1;

    // Each square of CELL x CELL texels lists the edges that can be within reach of it.
    const int cellsAcross = (width + CELL - 1) / CELL, cellsDown = (height + CELL - 1) / CELL;
    std::vector<std::vector<std::size_t>> cells(std::size_t(cellsAcross) * cellsDown);
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        const FieldEdge& e = edges[i];
        const auto cell = [](double texel, int count)
        { return int(std::clamp(std::floor(texel / CELL), 0.0, double(count - 1))); };
        const int x0 = cell(e.left - limit - image.left - 0.5, cellsAcross);
        const int x1 = cell(e.right + limit - image.left - 0.5, cellsAcross);
        const int y0 = cell(image.top - 0.5 - (e.top + limit), cellsDown);
        const int y1 = cell(image.top - 0.5 - (e.bottom - limit), cellsDown);
        for (int cy = y0; cy <= y1; ++cy)
        {
            for (int cx = x0; cx <= x1; ++cx)
                cells[std::size_t(cy) * cellsAcross + cx].push_back(i);
        }
    }

    Texels texels{width, height, colours, {}, {}};
    texels.values.assign(std::size_t(width) * height * (colours + 1), 0);
    std::vector<char> rowFill;
    for (int y = 0; y < height; ++y)
    {
        const double py = image.top - y - 0.5;
        fill.row(py, image.left + 0.5, width, rowFill);
        for (int x = 0; x < width; ++x)
        {
            const Point p{image.left + x + 0.5, py};
            Nearest best[3];
            const FieldEdge* bestEdge[3] = {nullptr, nullptr, nullptr};
            for (Nearest& b : best)
                b.distance = limit;
            double nearest = limit;
            for (std::size_t index : cells[std::size_t(y / CELL) * cellsAcross + x / CELL])
            {
                const FieldEdge& e = edges[index];
                const unsigned colour = colours == 1 ? RED : e.edge->colour;
                // The edge's bounds hold it: when they lie beyond every distance it could
                // improve, so does the edge.
                double worst = nearest;
                for (int c = 0; c < colours; ++c)
                {
                    if (colour & (1u << c))
                        worst = std::max(worst, best[c].distance);
                }
                const double dx = std::max({e.left - p.x, 0.0, p.x - e.right});
                const double dy = std::max({e.bottom - p.y, 0.0, p.y - e.top});
                if (dx * dx + dy * dy > worst * worst)
                    continue;
                const Nearest n = nearestOn(*e.edge, p);
                if (!e.inner.empty() && isInner(e, n.t))
                    continue;
                nearest = std::min(nearest, n.distance);
                for (int c = 0; c < colours; ++c)
                {
                    if (!(colour & (1u << c)))
                        continue;
                    const bool closer =
                        n.distance < best[c].distance - SAME_DISTANCE ||
                        (std::fabs(n.distance - best[c].distance) <= SAME_DISTANCE &&
                         n.along < best[c].along);
                    if (closer)
                    {
                        best[c] = n;
                        bestEdge[c] = &e;
                    }
                }
            }
            const bool inside = rowFill[std::size_t(x)] != 0;
            const double fillSign = inside ? 1 : -1;
            double* v = texels.at(x, y);
            for (int c = 0; c < colours; ++c)
            {
                const double d =
                    bestEdge[c] ? bestEdge[c]->sign * pseudoDistance(*bestEdge[c]->edge, p, best[c])
                                : fillSign * limit;
                v[c] = std::clamp(d, -reach, reach);
            }
            v[colours] = std::clamp(fillSign * nearest, -reach, reach);
            // The fill decides inside and outside at the texel's centre, unless that lies on the
            // outline, where either answer is right.
            const double m = colours == 1 ? v[0] : median(v[0], v[1], v[2]);
            if ((inside ? m <= 0 : m >= 0) && nearest > ON_OUTLINE)
            {
                for (int c = 0; c < colours; ++c)
                    v[c] = v[colours];
            }
        }
    }
    if (colours == 3)
        correctClashes(texels);

    image.pixels.assign(std::size_t(width) * height * image.channels, 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const double* v = texels.at(x, y);
            std::uint8_t* out = &image.pixels[(std::size_t(y) * width + x) * image.channels];
            for (int c = 0; c < colours; ++c)
                out[c] = encode(v[c], range);
            if (image.channels == 4)
                out[3] = kind == OutlineField::Mtsdf ? encode(v[3], range) : 255;
        }
    }
    return true;
}
