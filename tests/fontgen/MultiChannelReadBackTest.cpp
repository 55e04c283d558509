// Multi-channel distance-field fonts the generator makes from the outline, loaded from their files
// and drawn on a real context at 1x, 3x and 8x against FreeType's own rendering of the face at
// that size: about as close as FreeType's one-channel field overall, corners as sharp as straight
// edges where the one-channel field rounds them off, and no stray ink or holes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDrawingTest.h"
#include "FontgenRun.h"
#include "FreeTypeReference.h"
#include FT_OUTLINE_H
#include <viewer/font/BitmapFontData.h>

namespace
{

using viewer::DistanceFieldType;

constexpr int TARGET_SIZE = 320;
constexpr int FONT_PIXELS = 24;
constexpr int RANGE = 4;
constexpr int PEN_X = 48, PEN_Y = 72;
const char MEAN_GLYPHS[] = "MNVWkx47Rgs&@e";
const char CORNER_GLYPHS[] = "MNVWkx47";
// Around a corner and along a straight edge, in texels of the field.
constexpr double NEAR = 1.5;
// The bounds of the issue that asked for the field: overall no more than 15% worse than the
// one-channel field at any scale, corners at most twice the straight edges' error at 8x.
constexpr double MEAN_RATIO_BOUND = 1.15;
constexpr double CORNER_RATIO_BOUND = 2.0;

struct Segment
{
    double x0, y0, x1, y1;
};

// The outline's corners (where the direction turns by more than 30 degrees) and its straight
// edges, in pixels from the pen, y up, read with FreeType at pixelSize.
struct OutlineFeatures
{
    std::vector<std::pair<double, double>> corners;
    std::vector<Segment> lines;
};

struct Walk
{
    OutlineFeatures* features = nullptr;
    double x = 0, y = 0;
    // The current contour's pieces: start point, direction in and direction out.
    struct Piece
    {
        double x, y, inX, inY, outX, outY;
    };
    std::vector<Piece> pieces;
    void piece(double cx, double cy, double ex, double ey, double tx, double ty)
    {
        // Direction leaving the start (towards the first distinct control point) and arriving.
        if (ex == x && ey == y)
            return;
        pieces.push_back({x, y, cx - x, cy - y, ex - tx, ey - ty});
        x = ex;
        y = ey;
    }
    void closeContour()
    {
        const std::size_t n = pieces.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const Piece& prev = pieces[(i + n - 1) % n];
            const Piece& cur = pieces[i];
            const double a = std::hypot(prev.outX, prev.outY), b = std::hypot(cur.inX, cur.inY);
            const double cosine = (prev.outX * cur.inX + prev.outY * cur.inY) / (a * b);
            if (cosine < std::cos(30 * 3.14159265 / 180))
                features->corners.push_back({cur.x, cur.y});
        }
        pieces.clear();
    }
};

double px(const FT_Vector* v)
{
    return double(v->x) / 64;
}
double py(const FT_Vector* v)
{
    return double(v->y) / 64;
}

OutlineFeatures featuresOf(const char* facePath, unsigned long code, int pixelSize)
{
    OutlineFeatures features;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        return features;
    if (FT_New_Face(library, facePath, 0, &face) == 0)
    {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0 &&
            FT_Load_Char(face, code, FT_LOAD_NO_HINTING) == 0)
        {
            Walk walk;
            walk.features = &features;
            FT_Outline_Funcs funcs{};
            funcs.move_to = [](const FT_Vector* to, void* user)
            {
                Walk& w = *static_cast<Walk*>(user);
                if (!w.pieces.empty())
                    w.closeContour();
                w.x = px(to);
                w.y = py(to);
                return 0;
            };
            funcs.line_to = [](const FT_Vector* to, void* user)
            {
                Walk& w = *static_cast<Walk*>(user);
                w.features->lines.push_back({w.x, w.y, px(to), py(to)});
                w.piece(px(to), py(to), px(to), py(to), w.x, w.y);
                return 0;
            };
            funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user)
            {
                Walk& w = *static_cast<Walk*>(user);
                w.piece(px(c), py(c), px(to), py(to), px(c), py(c));
                return 0;
            };
            funcs.cubic_to =
                [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
            {
                Walk& w = *static_cast<Walk*>(user);
                w.piece(px(c1), py(c1), px(to), py(to), px(c2), py(c2));
                return 0;
            };
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            if (!walk.pieces.empty())
                walk.closeContour();
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return features;
}

double distanceToSegment(double x, double y, const Segment& s)
{
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double t =
        std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// The reference's coverage at an image pixel (rows bottom-up), 0 outside its bitmap.
int referenceAt(const GlyphBitmap& ref, int x, int y)
{
    const int c = x - PEN_X - ref.left, r = PEN_Y + ref.top - 1 - y;
    return c >= 0 && c < ref.width && r >= 0 && r < ref.rows ? ref.at(c, r) : 0;
}

struct FeatureErrors
{
    double corner = 0, straight = 0;
    int cornerPixels = 0, straightPixels = 0;
};

// Sums |drawn - reference| over the pixels within `near` pixels of a corner, and over those
// within `near` of a straight edge (longer than three times `near`) but not of a corner.
void addFeatureErrors(const std::vector<unsigned char>& image, const GlyphBitmap& ref,
                      const OutlineFeatures& features, double near, FeatureErrors& errors)
{
    for (int y = 0; y < TARGET_SIZE; ++y)
    {
        for (int x = 0; x < TARGET_SIZE; ++x)
        {
            const double ox = x + 0.5 - PEN_X, oy = y + 0.5 - PEN_Y;
            const double error =
                std::abs(image[std::size_t(y) * TARGET_SIZE + x] - referenceAt(ref, x, y)) / 255.0;
            bool nearCorner = false;
            for (const auto& c : features.corners)
                nearCorner = nearCorner || std::hypot(ox - c.first, oy - c.second) <= near;
            if (nearCorner)
            {
                errors.corner += error;
                ++errors.cornerPixels;
                continue;
            }
            for (const Segment& s : features.lines)
            {
                if (std::hypot(s.x1 - s.x0, s.y1 - s.y0) > 3 * near &&
                    distanceToSegment(ox, oy, s) <= near)
                {
                    errors.straight += error;
                    ++errors.straightPixels;
                    break;
                }
            }
        }
    }
}

// Pixels drawn as ink (over half covered) with no ink of the reference within `reach` pixels,
// and pixels drawn as holes (under half) where the reference is full all around.
int speckles(const std::vector<unsigned char>& image, const GlyphBitmap& ref, int reach)
{
    int count = 0;
    for (int y = 0; y < TARGET_SIZE; ++y)
    {
        for (int x = 0; x < TARGET_SIZE; ++x)
        {
            const int drawn = image[std::size_t(y) * TARGET_SIZE + x];
            int low = 255, high = 0;
            for (int dy = -reach; dy <= reach; ++dy)
            {
                for (int dx = -reach; dx <= reach; ++dx)
                {
                    const int v = referenceAt(ref, x + dx, y + dy);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
            count += (drawn > 127 && high == 0) || (drawn < 128 && low == 255);
        }
    }
    return count;
}

class FontgenMultiChannelReadBack : public FontDrawingTest
{
protected:
    void SetUp() override { openTarget(TARGET_SIZE, TARGET_SIZE); }

    std::vector<unsigned char> drawn(BitmapFontData& font, char glyph, float scale)
    {
        const char text[2] = {glyph, '\0'};
        target->clear();
        font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
        font.setColor(1, 1, 1, 1);
        font.setScale(scale, scale);
        font.drawText(PEN_X, PEN_Y, text);
        return target->readChannel(0);
    }

    // Makes the font with the field options and loads it, checking the field it declares.
    void make(BitmapFontData& font, const std::string& dir, const std::string& name,
              const std::vector<std::string>& field, DistanceFieldType type,
              const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {
            "--size", std::to_string(FONT_PIXELS), "--chars", "32-126", "--atlas", "512x512"};
        args.insert(args.end(), field.begin(), field.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(FONTGEN_SANS_FACE);
        args.push_back(dir + "/" + name);
        const Outcome run = fontgen(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(font.loadFontFile((dir + "/" + name).c_str())) << font.getErrorMessage();
        EXPECT_EQ(font.getDistanceField().type, type);
        EXPECT_EQ(font.getDistanceField().range, float(RANGE));
    }
};

TEST_F(FontgenMultiChannelReadBack, DrawsAsCloseAsTheOneChannelFieldAndKeepsCornersSharp)
{
    const std::string dir = outputDir();
    const std::string range = std::to_string(RANGE);
    BitmapFontData sdf;
    make(sdf, dir, "sdf.fnt", {"--field", "sdf", range}, DistanceFieldType::Sdf);
    ReferenceFace face(FONTGEN_SANS_FACE, RANGE / 2);
    ASSERT_TRUE(face.ok());
    struct Case
    {
        const char* name;
        std::vector<std::string> field, extra;
        DistanceFieldType type;
    };
    const Case cases[] = {
        {"msdf, text, png", {"--field", "msdf", range}, {}, DistanceFieldType::Msdf},
        {"mtsdf, json, png",
         {"--field", "mtsdf", range},
         {"--format", "json"},
         DistanceFieldType::Mtsdf},
        {"msdf, xml, bmp",
         {"--field", "msdf", range},
         {"--format", "xml", "--pages", "bmp"},
         DistanceFieldType::Msdf},
    };
    const float scales[] = {1, 3, 8};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitmapFontData font;
        make(font, dir, std::string("f") + std::to_string(&c - cases) + ".fnt", c.field, c.type,
             c.extra);
        for (float scale : scales)
        {
            double ours = 0, theirs = 0;
            for (const char* g = MEAN_GLYPHS; *g; ++g)
            {
                const GlyphBitmap ref =
                    face.render(static_cast<unsigned char>(*g), int(FONT_PIXELS * scale),
                                FT_RENDER_MODE_NORMAL);
                ours += meanError(drawn(font, *g, scale), TARGET_SIZE, ref, PEN_X, PEN_Y, 2);
                theirs += meanError(drawn(sdf, *g, scale), TARGET_SIZE, ref, PEN_X, PEN_Y, 2);
            }
            std::printf("%-18s at %gx: mean coverage error %.4f, sdf's %.4f, ratio %.3f\n", c.name,
                        double(scale), ours / 14, theirs / 14, ours / theirs);
            EXPECT_LE(ours / theirs, MEAN_RATIO_BOUND) << "at " << scale << "x";
        }

        // Corners against straight edges, and stray ink, at 8x.
        constexpr int SCALE = 8;
        FeatureErrors errors, sdfErrors;
        int stray = 0;
        for (const char* g = CORNER_GLYPHS; *g; ++g)
        {
            const unsigned char code = static_cast<unsigned char>(*g);
            const GlyphBitmap ref = face.render(code, FONT_PIXELS * SCALE, FT_RENDER_MODE_NORMAL);
            const OutlineFeatures features =
                featuresOf(FONTGEN_SANS_FACE, code, FONT_PIXELS * SCALE);
            ASSERT_FALSE(features.corners.empty()) << *g;
            const std::vector<unsigned char> image = drawn(font, *g, SCALE);
            addFeatureErrors(image, ref, features, NEAR * SCALE, errors);
            addFeatureErrors(drawn(sdf, *g, SCALE), ref, features, NEAR * SCALE, sdfErrors);
            const int found = speckles(image, ref, SCALE);
            EXPECT_EQ(found, 0) << "stray ink or holes in '" << *g << "'";
            stray += found;
        }
        ASSERT_GT(errors.cornerPixels, 0);
        ASSERT_GT(errors.straightPixels, 0);
        const double corner = errors.corner / errors.cornerPixels;
        const double straight = errors.straight / errors.straightPixels;
        const double sdfRatio = (sdfErrors.corner / sdfErrors.cornerPixels) /
                                (sdfErrors.straight / sdfErrors.straightPixels);
        std::printf("%-18s at 8x: corner error %.4f, straight %.4f, ratio %.2f (sdf's %.2f); %d "
                    "stray pixels\n",
                    c.name, corner, straight, corner / straight, sdfRatio, stray);
        EXPECT_LE(corner / straight, CORNER_RATIO_BOUND);
        // The measure tells the fields apart: the one-channel field rounds its corners off.
        EXPECT_GT(sdfRatio, 2 * CORNER_RATIO_BOUND);
    }
}

} // namespace

namespace
{

// Glyphs packed four to a texel, one per channel, draw exactly as the same glyphs each on a page
// of their own.
TEST_F(FontgenMultiChannelReadBack, APackedFontDrawsAsThePlainFontDoes)
{
    const std::string dir = outputDir();
    BitmapFontData fonts[2];
    const char* names[2] = {"plain.fnt", "packed.fnt"};
    for (int k = 0; k < 2; ++k)
    {
        std::vector<std::string> args = {"--size", "20", "--chars", "32-126"};
        if (k == 1)
            args.push_back("--pack-channels");
        args.insert(args.end(), {FONTGEN_SANS_FACE, dir + "/" + names[k]});
        const Outcome run = fontgen(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(fonts[k].loadFontFile((dir + "/" + names[k]).c_str()))
            << fonts[k].getErrorMessage();
    }
    std::vector<unsigned char> images[2];
    for (int k = 0; k < 2; ++k)
    {
        target->clear();
        fonts[k].setWindowSize(TARGET_SIZE, TARGET_SIZE);
        fonts[k].setColor(1, 1, 1, 1);
        fonts[k].drawText(10, 200, "The quick brown fox");
        fonts[k].drawText(10, 160, "jumps over the lazy dog.");
        fonts[k].drawText(10, 120, "{[(@#$%&*)]} 0123456789");
        images[k] = target->readChannel(0);
    }
    const long inked =
        std::count_if(images[0].begin(), images[0].end(), [](unsigned char v) { return v > 0; });
    EXPECT_GT(inked, 2000);
    EXPECT_TRUE(images[0] == images[1]);
}

} // namespace
