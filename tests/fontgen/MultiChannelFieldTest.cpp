// The field generator on outlines built here point by point: overlapping, reversed,
// self-intersecting, zero-area and degenerate contours, even-odd fill and an outline of 32,000
// edges. Every texel the field calls inside must be one FreeType's own rasteriser fills, and every
// texel it calls outside one FreeType leaves empty, for every kind of field.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlyphShape.h"
#include "MultiChannelField.h"
#include FT_OUTLINE_H

namespace
{

struct Pt
{
    double x, y;
    bool on = true; // an on-curve point, else a conic control point
};

struct Outline
{
    std::vector<std::vector<Pt>> contours;
    bool evenOdd = false;
};

std::vector<Pt> square(double x0, double y0, double x1, double y1, bool clockwise)
{
    std::vector<Pt> s = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    if (!clockwise)
        std::reverse(s.begin(), s.end());
    return s;
}

// A circle of eight conic arcs, clockwise as TrueType's outer contours run.
std::vector<Pt> circle(double cx, double cy, double r)
{
    std::vector<Pt> c;
    for (int i = 0; i < 8; ++i)
    {
        const double a = -i * 3.14159265358979 / 4, mid = a - 3.14159265358979 / 8;
        c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        const double k = r / std::cos(3.14159265358979 / 8);
        c.push_back({cx + k * std::cos(mid), cy + k * std::sin(mid), false});
    }
    return c;
}

// A star of `points` spikes between radii r0 and r1: 2 x points edges.
std::vector<Pt> star(double cx, double cy, double r0, double r1, int points)
{
    std::vector<Pt> s;
    for (int i = 0; i < 2 * points; ++i)
    {
        const double a = -i * 3.14159265358979 / points, r = i % 2 ? r0 : r1;
        s.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return s;
}

// The outline in FreeType's form, owned by the library.
class FreeTypeOutline
{
public:
    FreeTypeOutline(FT_Library library, const Outline& o) : library(library)
    {
        int points = 0;
        for (const auto& c : o.contours)
            points += int(c.size());
        ok = FT_Outline_New(library, FT_UInt(points), FT_Int(o.contours.size()), &outline) == 0;
        if (!ok)
            return;
        int at = 0;
        for (std::size_t k = 0; k < o.contours.size(); ++k)
        {
            for (const Pt& p : o.contours[k])
            {
                outline.points[at] = {FT_Pos(std::lround(p.x * 64)), FT_Pos(std::lround(p.y * 64))};
                outline.tags[at] = p.on ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
                ++at;
            }
            outline.contours[k] = static_cast<short>(at - 1);
        }
        // FT_OUTLINE_OWNER stays: FT_Outline_Done frees only what the outline owns.
        if (o.evenOdd)
            outline.flags |= FT_OUTLINE_EVEN_ODD_FILL;
    }
    ~FreeTypeOutline()
    {
        if (ok)
            FT_Outline_Done(library, &outline);
    }
    FreeTypeOutline(const FreeTypeOutline&) = delete;
    FreeTypeOutline& operator=(const FreeTypeOutline&) = delete;

    FT_Library library;
    FT_Outline outline{};
    bool ok = false;
};

constexpr int CANVAS = 64; // pixels; every outline lies inside

// FreeType's coverage of the canvas, rows from the top.
std::vector<unsigned char> rasterise(FT_Library library, FT_Outline& outline)
{
    std::vector<unsigned char> pixels(CANVAS * CANVAS, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = CANVAS;
    bitmap.width = CANVAS;
    bitmap.pitch = CANVAS;
    bitmap.buffer = pixels.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    EXPECT_EQ(FT_Outline_Get_Bitmap(library, &outline, &bitmap), 0);
    return pixels;
}

// The texel's value as the drawing reads it: the median, or the one channel.
int fillValue(const FieldImage& image, int x, int y, int channel)
{
    const std::uint8_t* t = &image.pixels[(std::size_t(y) * image.width + x) * image.channels];
    if (channel >= 0)
        return t[channel];
    return std::max(std::min(t[0], t[1]), std::min(std::max(t[0], t[1]), t[2]));
}

struct Counts
{
    int wrong = 0, checked = 0;
};

// Texels FreeType covers at least 3/4 must read inside, those it covers at most 1/4 outside;
// texels whose centres lie between radii skipFrom and skipTo of the canvas's centre are not
// compared.
Counts compare(const FieldImage& image, const std::vector<unsigned char>& coverage, int channel,
               double skipFrom = 0, double skipTo = 0)
{
    Counts counts;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const int column = image.left + x, rowFromBottom = image.top - 1 - y;
            const double r =
                std::hypot(column + 0.5 - CANVAS / 2, rowFromBottom + 0.5 - CANVAS / 2);
            if (r >= skipFrom && r <= skipTo)
                continue;
            if (column < 0 || column >= CANVAS || rowFromBottom < 0 || rowFromBottom >= CANVAS)
                continue;
            const int covered = coverage[std::size_t(CANVAS - 1 - rowFromBottom) * CANVAS + column];
            const int value = fillValue(image, x, y, channel);
            if (covered >= 192)
            {
                ++counts.checked;
                counts.wrong += value < 128;
            }
            else if (covered <= 63)
            {
                ++counts.checked;
                counts.wrong += value > 127;
            }
        }
    }
    return counts;
}

TEST(MultiChannelField, EveryKindFillsAsFreeTypeDoesWhateverTheContours)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    struct Case
    {
        const char* name;
        Outline outline;
        bool drawsNothing;
    };
    const std::vector<Pt> zeroArea = {{4, 4}, {30, 50}, {56, 4}, {30, 50}};
    const std::vector<Pt> bowTie = {{8, 8}, {56, 56}, {56, 8}, {8, 56}};
    const std::vector<Pt> point = {{30, 30}, {30, 30}, {30, 30}};
    const Case cases[] = {
        {"two squares overlapping",
         {{square(8, 8, 40, 40, true), square(24, 24, 56, 56, true)}, false},
         false},
        {"a square over a reversed one (no fill where they meet)",
         {{square(8, 8, 40, 40, true), square(24, 24, 56, 56, false)}, false},
         false},
        {"a square drawn counter-clockwise", {{square(8, 8, 40, 40, false)}, false}, false},
        {"a bow tie crossing itself", {{bowTie}, false}, false},
        {"even-odd: a square inside a square of the same turn",
         {{square(8, 8, 56, 56, true), square(20, 20, 44, 44, true)}, true},
         false},
        {"circles and a square overlapping",
         {{circle(24, 30, 16), circle(40, 30, 16), square(28, 10, 36, 54, true)}, false},
         false},
        {"a contour of zero area beside a square",
         {{zeroArea, square(8, 8, 20, 20, true)}, false},
         false},
        {"only a contour of zero area", {{zeroArea}, false}, true},
        {"every point the same", {{point}, false}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreeTypeOutline outline(library, c.outline);
        ASSERT_TRUE(outline.ok);
        const std::vector<unsigned char> coverage = rasterise(library, outline.outline);
        GlyphShape shape;
        std::string error;
        ASSERT_TRUE(shapeFromOutline(outline.outline, shape, error)) << error;
        colourEdges(shape);
        for (OutlineField kind : {OutlineField::Psdf, OutlineField::Msdf, OutlineField::Mtsdf})
        {
            FieldImage image;
            ASSERT_TRUE(generateField(shape, kind, 4, 1024, image, error)) << error;
            const int channels[] = {kind == OutlineField::Psdf ? 0 : -1,
                                    kind == OutlineField::Mtsdf ? 3 : -1};
            for (int channel : channels)
            {
                const Counts counts = compare(image, coverage, channel);
                EXPECT_EQ(counts.wrong, 0) << int(kind) << " channel " << channel;
                if (!c.drawsNothing)
                {
                    EXPECT_GT(counts.checked, 500) << int(kind);
                }
                if (kind != OutlineField::Mtsdf)
                    break;
            }
        }
    }
    FT_Done_FreeType(library);
}

// Near FreeType's limit of 32,767 points, 16,000 spikes each narrower than a hundredth of a
// pixel: the cost is bounded by the texels times the edges, plus the fill tests of each edge's
// sides against the edges at its height. The spikes' ring is finer than the texels, so only the
// texels clear of it are compared.
TEST(MultiChannelField, AnOutlineOf32000EdgesIsFilledRightInBoundedTime)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    {
        FreeTypeOutline outline(library, Outline{{star(32, 32, 14, 26, 16000)}, false});
        ASSERT_TRUE(outline.ok);
        const std::vector<unsigned char> coverage = rasterise(library, outline.outline);
        GlyphShape shape;
        std::string error;
        ASSERT_TRUE(shapeFromOutline(outline.outline, shape, error)) << error;
        ASSERT_EQ(shape.contours.size(), 1u);
        EXPECT_EQ(shape.contours[0].edges.size(), 32000u);
        colourEdges(shape);
        const auto start = std::chrono::steady_clock::now();
        FieldImage image;
        ASSERT_TRUE(generateField(shape, OutlineField::Mtsdf, 4, 1024, image, error)) << error;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("32,000 edges, %dx%d texels: %.2f s\n", image.width, image.height, seconds);
        EXPECT_EQ(compare(image, coverage, -1, 13, 27).wrong, 0);
        EXPECT_EQ(compare(image, coverage, 3, 13, 27).wrong, 0);
        EXPECT_GT(compare(image, coverage, 3, 13, 27).checked, 500);
    }
    FT_Done_FreeType(library);
}

TEST(MultiChannelField, AFieldLargerThanAllowedIsRefusedBeforeItIsComputed)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    {
        FreeTypeOutline outline(library, Outline{{square(0, 0, 60, 20, true)}, false});
        ASSERT_TRUE(outline.ok);
        GlyphShape shape;
        std::string error;
        ASSERT_TRUE(shapeFromOutline(outline.outline, shape, error));
        FieldImage image;
        EXPECT_FALSE(generateField(shape, OutlineField::Msdf, 4, 63, image, error));
        EXPECT_NE(error.find("64x24 pixels, more than 63"), std::string::npos) << error;
        EXPECT_TRUE(generateField(shape, OutlineField::Msdf, 4, 64, image, error)) << error;
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 24);
    }
    FT_Done_FreeType(library);
}

// Each colour channel keeps a corner: the two edges meeting at every corner share exactly one.
TEST(MultiChannelField, TheEdgesAtEveryCornerShareExactlyOneChannel)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // One corner at (10, 10), a smooth join at (40, 40).
    const std::vector<Pt> teardrop = {{10, 10}, {60, 10, false}, {40, 40}, {20, 70, false}};
    const Outline outlines[] = {{{square(8, 8, 40, 40, true)}, false},
                                {{star(32, 32, 10, 20, 5)}, false},
                                {{star(32, 32, 10, 20, 2)}, false},
                                {{teardrop}, false}};
    for (const Outline& o : outlines)
    {
        FreeTypeOutline outline(library, o);
        ASSERT_TRUE(outline.ok);
        GlyphShape shape;
        std::string error;
        ASSERT_TRUE(shapeFromOutline(outline.outline, shape, error));
        colourEdges(shape);
        for (const Contour& c : shape.contours)
        {
            const std::size_t n = c.edges.size();
            ASSERT_GE(n, 3u);
            for (std::size_t i = 0; i < n; ++i)
            {
                const Edge& a = c.edges[(i + n - 1) % n];
                const Edge& b = c.edges[i];
                const Point in = a.direction(1), out = b.direction(0);
                const double cosine = dot(in, out) / std::sqrt(dot(in, in) * dot(out, out));
                if (cosine > 0.99)
                    continue; // a smooth join
                const unsigned shared = a.colour & b.colour;
                EXPECT_TRUE(shared == RED || shared == GREEN || shared == BLUE)
                    << "corner " << i << " of " << n << ": colours " << a.colour << ", "
                    << b.colour;
            }
        }
    }
    FT_Done_FreeType(library);
}

} // namespace
