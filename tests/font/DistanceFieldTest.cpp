// Distance-field fonts drawn on a real OpenGL context and read back. The fields are made here:
// single-channel ones by FreeType's SDF renderer from a Debian face, multi-channel ones copied
// from them, and a square built by hand whose channels differ at its corners. Checked: a glyph
// drawn at 0.5x, 1x, 3x and 8x against FreeType's own rendering of the face at that size; the
// anti-aliased edge staying one pixel wide at every scale and angle; the median giving sharp
// corners; the outline; every draw path giving the same picture; the state left behind.
//
// Sections, in order: FreeType; fonts written to files; pictures; coverage against FreeType;
// the hand-built square; outlines; draw paths and state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDirTest.h"
#include "FontDrawingTest.h"
#include "FontFixtures.h"
#include "FreeTypeReference.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextBatch.h>
#include <viewer/font/TextLayout.h>

namespace
{

namespace fs = std::filesystem;
using viewer::DistanceField;
using viewer::DistanceFieldType;

constexpr int TARGET_SIZE = 360;
constexpr int FIELD_PIXELS = 32; // the em size the FreeType fields are rendered at
constexpr int SPREAD = 4;        // FreeType's spread: the field reaches 4 pixels each way
constexpr float RANGE = 2.0f * SPREAD;

// ---------------------------------------------------------------------------
// FreeType
// ---------------------------------------------------------------------------
// The Debian face, its SDF renderer set to the spread of the fields made here.
class Face : public ReferenceFace
{
public:
    Face() : ReferenceFace(DISTANCE_FIELD_FACE, SPREAD) {}
};

// ---------------------------------------------------------------------------
// Fonts written to files
// ---------------------------------------------------------------------------
// One field plane with its glyph table; the page is written with `channels` copies of it, or
// with the explicit colour planes when given.
struct FieldFont
{
    FontModel model;
    std::vector<unsigned char> plane;                // scaleW x scaleH, rows from the top
    std::vector<std::vector<unsigned char>> colours; // red, green, blue (and alpha): hand-built
};

// FreeType's fields of `chars` side by side on one page, at FIELD_PIXELS.
FieldFont freeTypeFieldFont(const Face& face, const std::string& chars)
{
    FieldFont font;
    font.model.scaleW = 256;
    font.model.scaleH = 64;
    font.model.lineHeight = 48;
    font.model.base = 40;
    font.model.pages = {"page.png"};
    font.plane.assign(std::size_t(font.model.scaleW) * font.model.scaleH, 0);
    int x = 0;
    for (char ch : chars)
    {
        const GlyphBitmap g =
            face.render(static_cast<unsigned char>(ch), FIELD_PIXELS, FT_RENDER_MODE_SDF);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c)
                font.plane[std::size_t(r) * font.model.scaleW + x + c] = g.at(c, r);
        font.model.glyphs.push_back({static_cast<unsigned char>(ch), x, 0, g.width, g.rows, g.left,
                                     font.model.base - g.top, g.advance, 0, 15});
        x += g.width + 1;
    }
    return font;
}

// The page as RGB(A) with each channel a copy of the plane, or the hand-built channels.
std::vector<unsigned char> interleaved(const FieldFont& font, int channels)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < font.plane.size(); ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(font.colours.empty() ? font.plane[i] : font.colours[c][i]);
    return out;
}

int channelsOf(const std::string& type)
{
    return type == "msdf" ? 3 : type == "mtsdf" ? 4 : 1;
}

class DistanceFieldDrawing : public FontDirTest
{
protected:
    void SetUp() override { openTargetAndDir(TARGET_SIZE, TARGET_SIZE, "font_field_test_XXXXXX"); }

    // Writes the font with the field type in its descriptor and loads it from the file.
    void load(BitmapFontData& font, FieldFont field, const std::string& type)
    {
        field.model.fieldType = type;
        char range[16];
        std::snprintf(range, sizeof range, "%g", static_cast<double>(RANGE));
        field.model.distanceRange = range;
        const int channels = channelsOf(type);
        const std::vector<unsigned char> page = interleaved(field, channels);
        ASSERT_TRUE(writePng((dir / "page.png").string(), field.model.scaleW, field.model.scaleH,
                             channels, page.data()));
        std::ofstream(dir / "font.fnt", std::ios::binary) << writeText(field.model);
        ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str())) << font.getErrorMessage();
    }

    // Red read back after drawing white text on black: the coverage, 0 to 255.
    std::vector<unsigned char> drawn(BitmapFontData& font, const char* text, int x, int y,
                                     float scale, float angle = 0)
    {
        target->clear();
        font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
        font.setColor(1, 1, 1, 1);
        font.setScale(scale, scale);
        font.setAngle(angle);
        font.drawText(static_cast<float>(x), static_cast<float>(y), text);
        return target->readChannel(0);
    }
};

// ---------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------
unsigned char pixel(const std::vector<unsigned char>& image, int x, int y)
{
    return image[std::size_t(y) * TARGET_SIZE + x];
}

int maxDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// ---------------------------------------------------------------------------
// Coverage against FreeType
// ---------------------------------------------------------------------------
// Bounds on the mean coverage error over a glyph's box: at 1x and above the field's own
// rounding of corners and its 8-bit steps are all that differ from FreeType's outline; at 0.5x
// the field is sampled without mipmaps, each screen pixel taking one bilinear sample.
constexpr double MEAN_ERROR_BOUND = 0.015;
constexpr double MEAN_ERROR_BOUND_HALF = 0.025;
// The edge width, as a ratio of FreeType's one-pixel edges.
constexpr double EDGE_LOW = 0.8;
constexpr double EDGE_HIGH = 1.2;

struct ScaleCase
{
    char glyph;
    float scale;
};

class FieldCoverage : public DistanceFieldDrawing,
                      public ::testing::WithParamInterface<std::string> // the field type
{
};

TEST_P(FieldCoverage, GlyphsMatchFreeTypeAtEachScaleWithOnePixelEdges)
{
    Face face;
    ASSERT_TRUE(face.ok()) << DISTANCE_FIELD_FACE;
    BitmapFontData font;
    load(font, freeTypeFieldFont(face, "Rgs&"), GetParam());

    const ScaleCase cases[] = {{'R', 0.5f}, {'R', 1}, {'R', 3}, {'R', 8}, {'g', 0.5f},
                               {'g', 1},    {'g', 3}, {'g', 8}, {'s', 1}, {'s', 3},
                               {'s', 8},    {'&', 1}, {'&', 3}, {'&', 8}};
    for (const ScaleCase& c : cases)
    {
        const int x = 20, y = 80;
        const char text[2] = {c.glyph, '\0'};
        const std::vector<unsigned char> image = drawn(font, text, x, y, c.scale);
        const int size = static_cast<int>(std::lround(FIELD_PIXELS * c.scale));
        const GlyphBitmap ref =
            face.render(static_cast<unsigned char>(c.glyph), size, FT_RENDER_MODE_NORMAL);
        ASSERT_GT(ref.rows, 0);
        const double error = meanError(image, TARGET_SIZE, ref, x, y, 2);
        const double edge = edgeSum(image) / edgeSum(ref);
        std::printf("%-5s '%c' at %gx: mean coverage error %.4f, edge width %.3f px\n",
                    GetParam().c_str(), c.glyph, static_cast<double>(c.scale), error, edge);
        EXPECT_LT(error, c.scale < 1 ? MEAN_ERROR_BOUND_HALF : MEAN_ERROR_BOUND)
            << c.glyph << " at " << c.scale;
        EXPECT_GT(edge, EDGE_LOW) << c.glyph << " at " << c.scale;
        EXPECT_LT(edge, EDGE_HIGH) << c.glyph << " at " << c.scale;
    }
}

TEST_P(FieldCoverage, EdgesStayOnePixelWideAtAnyAngle)
{
    Face face;
    ASSERT_TRUE(face.ok()) << DISTANCE_FIELD_FACE;
    BitmapFontData font;
    load(font, freeTypeFieldFont(face, "R"), GetParam());
    const float angles[] = {30, 45, 100};
    const float scales[] = {1, 3, 8};
    for (float scale : scales)
    {
        const int size = static_cast<int>(std::lround(FIELD_PIXELS * scale));
        const double reference =
            edgeSum(face.render('R', size, FT_RENDER_MODE_NORMAL)); // its length, at any angle
        for (float angle : angles)
        {
            // The pen placed so that the glyph's middle, turned about it, lands on the target's.
            const BitmapCharacter& g = font.characters['R'];
            const double mx = (g.xoffset + g.width / 2.0) * scale;
            const double my = (font.base - g.yoffset - g.height / 2.0) * scale;
            const double turn = angle * 3.14159265358979 / 180;
            const int x = static_cast<int>(
                std::lround(TARGET_SIZE / 2 - (mx * std::cos(turn) - my * std::sin(turn))));
            const int y = static_cast<int>(
                std::lround(TARGET_SIZE / 2 - (mx * std::sin(turn) + my * std::cos(turn))));
            const std::vector<unsigned char> image = drawn(font, "R", x, y, scale, angle);
            const double edge = edgeSum(image) / reference;
            std::printf("%-5s 'R' at %gx turned %g degrees: edge width %.3f px\n",
                        GetParam().c_str(), static_cast<double>(scale), static_cast<double>(angle),
                        edge);
            EXPECT_GT(edge, EDGE_LOW) << scale << "x at " << angle;
            EXPECT_LT(edge, EDGE_HIGH) << scale << "x at " << angle;
        }
    }
}

// sdf from FreeType's plane; msdf and mtsdf with the same field in every channel.
INSTANTIATE_TEST_SUITE_P(Types, FieldCoverage, ::testing::Values("sdf", "psdf", "msdf", "mtsdf"));

TEST_F(DistanceFieldDrawing, AFieldCopiedIntoEveryChannelDrawsAsTheSingleChannelField)
{
    Face face;
    ASSERT_TRUE(face.ok());
    const FieldFont field = freeTypeFieldFont(face, "g");
    BitmapFontData sdf, msdf;
    load(sdf, field, "sdf");
    load(msdf, field, "msdf");
    EXPECT_TRUE(msdf.pagesInColour);
    EXPECT_FALSE(sdf.pagesInColour);
    const std::vector<unsigned char> one = drawn(sdf, "g", 30, 100, 5, 20);
    EXPECT_EQ(maxDifference(one, drawn(msdf, "g", 30, 100, 5, 20)), 0);
    // Told it is one channel after all, the colour pages still give the field (their median).
    msdf.setDistanceField(DistanceField{DistanceFieldType::Sdf, RANGE});
    EXPECT_EQ(maxDifference(one, drawn(msdf, "g", 30, 100, 5, 20)), 0);
}

TEST_F(DistanceFieldDrawing, AFieldToldAfterLoadingDrawsAsOneReadFromTheFile)
{
    // The atlas handed to loadFont, the field set afterwards: the path of an embedded font.
    Face face;
    ASSERT_TRUE(face.ok());
    const FieldFont field = freeTypeFieldFont(face, "R");
    BitmapFontData fromFile, told;
    load(fromFile, field, "sdf");
    ASSERT_TRUE(
        told.loadFont(writeText(field.model).c_str(), field.plane.data(), field.plane.size()));
    const std::vector<unsigned char> plain = drawn(told, "R", 20, 80, 3);
    told.setDistanceField(DistanceField{DistanceFieldType::Sdf, RANGE});
    const std::vector<unsigned char> image = drawn(told, "R", 20, 80, 3);
    EXPECT_EQ(maxDifference(image, drawn(fromFile, "R", 20, 80, 3)), 0);
    EXPECT_GT(maxDifference(image, plain), 64); // the raw field looks nothing like it

    // And back to no field: the plain drawing again, to the bit.
    told.setDistanceField(DistanceField());
    EXPECT_EQ(drawn(told, "R", 20, 80, 3), plain);
}

// ---------------------------------------------------------------------------
// The hand-built square
// ---------------------------------------------------------------------------
// One glyph 'A': a 32 x 32 texel cell holding a square from texel 8 to 24 each way. Red holds the
// signed distance to the square's left and right sides alone, green to its top and bottom alone,
// blue (and alpha) the true distance to the square. Inside, and beside any side, the three agree
// on the nearest side; past a corner red and green each see only their own side, so their
// median keeps the corner sharp where the true distance, interpolated, rounds it.
constexpr int CELL = 32;
constexpr int SQUARE_LOW = 8, SQUARE_HIGH = 24;

unsigned char encode(double distance)
{
    const double v = std::round((0.5 + distance / RANGE) * 255);
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

FieldFont squareFont(bool sharpCorners)
{
    FieldFont font;
    font.model.scaleW = CELL;
    font.model.scaleH = CELL;
    font.model.lineHeight = CELL;
    font.model.base = CELL;
    font.model.pages = {"page.png"};
    font.model.glyphs = {{'A', 0, 0, CELL, CELL, 0, 0, CELL, 0, 15}};
    font.colours.assign(4, std::vector<unsigned char>(CELL * CELL));
    for (int r = 0; r < CELL; ++r)
        for (int c = 0; c < CELL; ++c)
        {
            const double x = c + 0.5, y = r + 0.5;
            const double dx = std::min(x - SQUARE_LOW, SQUARE_HIGH - x); // inside the columns
            const double dy = std::min(y - SQUARE_LOW, SQUARE_HIGH - y); // inside the rows
            const double truth = dx >= 0 && dy >= 0
                                     ? std::min(dx, dy)
                                     : -std::hypot(std::max(-dx, 0.0), std::max(-dy, 0.0));
            const std::size_t i = std::size_t(r) * CELL + c;
            font.colours[0][i] = encode(sharpCorners ? dx : truth);
            font.colours[1][i] = encode(sharpCorners ? dy : truth);
            font.colours[2][i] = encode(truth);
            font.colours[3][i] = encode(truth);
        }
    font.plane = font.colours[2];
    return font;
}

// The square's coverage at a pixel centre, drawn from (x, y) at `scale`, with a one-pixel edge.
double idealSquare(int px, int py, int x, int y, float scale)
{
    const double cx = px + 0.5, cy = py + 0.5;
    const double low = SQUARE_LOW * scale, high = SQUARE_HIGH * scale;
    const double dx = std::min(cx - (x + low), (x + high) - cx);
    const double dy = std::min(cy - (y + CELL * scale - high), (y + CELL * scale - low) - cy);
    const double d =
        dx >= 0 && dy >= 0 ? std::min(dx, dy) : -std::hypot(std::max(-dx, 0.0), std::max(-dy, 0.0));
    return std::clamp(d + 0.5, 0.0, 1.0);
}

TEST_F(DistanceFieldDrawing, TheMedianOfDifferingChannelsKeepsCornersSharp)
{
    const int x = 20, y = 20;
    const float scale = 8;
    struct Case
    {
        const char* type;
        bool sharp;
        double cornerErrorBound; // mean error over the 24 x 24 pixels at the top-right corner
    };
    // The true distance alone, interpolated, cuts the corner by about a third of a texel.
    const Case cases[] = {{"msdf", true, 0.004}, {"mtsdf", true, 0.004}};
    BitmapFontData rounded;
    load(rounded, squareFont(false), "sdf");
    const std::vector<unsigned char> roundImage = drawn(rounded, "A", x, y, scale);
    const int cornerX = x + static_cast<int>(SQUARE_HIGH * scale);
    const int cornerY = y + static_cast<int>((CELL - SQUARE_LOW) * scale);
    auto cornerError = [&](const std::vector<unsigned char>& image)
    {
        double sum = 0;
        for (int py = cornerY - 12; py < cornerY + 12; ++py)
            for (int px = cornerX - 12; px < cornerX + 12; ++px)
                sum += std::abs(pixel(image, px, py) / 255.0 - idealSquare(px, py, x, y, scale));
        return sum / (24 * 24);
    };
    const double roundError = cornerError(roundImage);
    std::printf("square at 8x, true distance alone: corner error %.4f, pixel inside the corner "
                "%d\n",
                roundError, pixel(roundImage, cornerX - 2, cornerY - 2));
    EXPECT_GT(roundError, 0.008);
    EXPECT_LT(pixel(roundImage, cornerX - 2, cornerY - 2), 128); // cut off

    for (const Case& c : cases)
    {
        BitmapFontData font;
        load(font, squareFont(c.sharp), c.type);
        const std::vector<unsigned char> image = drawn(font, "A", x, y, scale);
        const double error = cornerError(image);
        std::printf("square at 8x, %s: corner error %.4f, pixel inside the corner %d\n", c.type,
                    error, pixel(image, cornerX - 2, cornerY - 2));
        EXPECT_LT(error, c.cornerErrorBound) << c.type;
        EXPECT_GT(pixel(image, cornerX - 2, cornerY - 2), 230) << c.type; // the corner is there
    }
}

// A text descriptor without a distanceField line, as some generators write them: the field set
// after loading, or given as a load option, draws exactly as the same font whose file says it.
TEST_F(DistanceFieldDrawing, AMultiChannelFieldToldAfterLoadingDrawsAsTheFileThatSaysSo)
{
    for (const std::string type : {"msdf", "mtsdf"})
    {
        SCOPED_TRACE(type);
        const DistanceField field{
            type == "msdf" ? DistanceFieldType::Msdf : DistanceFieldType::Mtsdf, RANGE};
        BitmapFontData said, silent, optioned;
        load(said, squareFont(true), type);
        // The same page under a descriptor that names no field.
        FieldFont plain = squareFont(true);
        std::ofstream(dir / "silent.fnt", std::ios::binary) << writeText(plain.model);
        ASSERT_TRUE(silent.loadFontFile((dir / "silent.fnt").c_str())) << silent.getErrorMessage();
        EXPECT_EQ(silent.getDistanceField().type, DistanceFieldType::None);
        silent.setDistanceField(field);
        viewer::FontLoadOptions options;
        options.distanceField = field;
        ASSERT_TRUE(optioned.loadFontFile((dir / "silent.fnt").c_str(), options));
        EXPECT_EQ(optioned.getDistanceField(), field);
        for (float scale : {0.5f, 1.0f, 3.0f, 8.0f})
        {
            const std::vector<unsigned char> expected = drawn(said, "A", 20, 20, scale, 10);
            EXPECT_EQ(maxDifference(expected, drawn(silent, "A", 20, 20, scale, 10)), 0) << scale;
            EXPECT_EQ(maxDifference(expected, drawn(optioned, "A", 20, 20, scale, 10)), 0) << scale;
        }
        // The median keeps the corner that the true distance alone would round.
        silent.setDistanceField(DistanceField{DistanceFieldType::Sdf, RANGE});
        EXPECT_GT(maxDifference(drawn(said, "A", 20, 20, 8), drawn(silent, "A", 20, 20, 8)), 64);
    }
}

TEST_F(DistanceFieldDrawing, FractionalAdvancesPlaceGlyphsAtFractionalPensWhenScaledUp)
{
    // The square's advance of 32.5 texels at twice the size: the second glyph of UTF-8 text lands
    // 65 pixels after the first, not 66 as the rounded advance would put it.
    FieldFont field = squareFont(true);
    field.model.fieldType = "msdf";
    field.model.distanceRange = "8";
    std::string text = writeText(field.model);
    const std::size_t advance = text.find("xadvance=32");
    ASSERT_NE(advance, std::string::npos);
    text.replace(advance, 11, "xadvance=32.5");
    const std::vector<unsigned char> page = interleaved(field, 3);
    ASSERT_TRUE(writePng((dir / "page.png").string(), CELL, CELL, 3, page.data()));
    std::ofstream(dir / "fraction.fnt", std::ios::binary) << text;
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile((dir / "fraction.fnt").c_str())) << font.getErrorMessage();
    EXPECT_EQ(font.characters.at('A').xadvance, 33); // the integer member, rounded
    auto drawnUtf8 = [&](const char* text)
    {
        target->clear();
        font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
        font.setScale(2, 2);
        font.drawTextUtf8(20, 20, text);
        return target->readChannel(0);
    };
    const std::vector<unsigned char> one = drawnUtf8("A");
    const std::vector<unsigned char> two = drawnUtf8("AA");
    std::vector<unsigned char> shifted(one.size(), 0);
    for (int y = 0; y < TARGET_SIZE; ++y)
        for (int x = 0; x < TARGET_SIZE; ++x)
        {
            const std::size_t i = std::size_t(y) * TARGET_SIZE + x;
            shifted[i] = std::max(one[i], x >= 65 ? one[i - 65] : static_cast<unsigned char>(0));
        }
    EXPECT_EQ(maxDifference(two, shifted), 0);
    EXPECT_EQ(font.getTextWidthUtf8("AA"), 130);
}

TEST_F(DistanceFieldDrawing, AFieldTheFileStatesWinsOverTheLoadOption)
{
    BitmapFontData font;
    load(font, squareFont(true), "msdf"); // writes font.fnt with its field
    viewer::FontLoadOptions options;
    options.distanceField = DistanceField{DistanceFieldType::Sdf, 3};
    ASSERT_TRUE(font.loadFontFile((dir / "font.fnt").c_str(), options));
    EXPECT_EQ(font.getDistanceField(), (DistanceField{DistanceFieldType::Msdf, RANGE}));
    // An option that is no field leaves a silent file plain.
    FieldFont plain = squareFont(true);
    std::ofstream(dir / "silent.fnt", std::ios::binary) << writeText(plain.model);
    options.distanceField = DistanceField{DistanceFieldType::Msdf, -1};
    ASSERT_TRUE(font.loadFontFile((dir / "silent.fnt").c_str(), options));
    EXPECT_EQ(font.getDistanceField().type, DistanceFieldType::None);
}

TEST_F(DistanceFieldDrawing, StraightEdgesLieWhereTheFieldPutsThemAtEveryScale)
{
    // Bilinear interpolation of a linear distance is exact, so the square's sides are as sharp
    // and as placed as the ideal square's at any scale; only the field's 8-bit steps differ. A
    // filter that rounds its result to 8 bits (llvmpipe's GL_LINEAR does) is off by an eighth of
    // a pixel's coverage at 8x, where one step of the field is a quarter of a pixel.
    BitmapFontData font;
    load(font, squareFont(true), "msdf");
    const float scales[] = {0.5f, 1, 3, 8};
    for (float scale : scales)
    {
        const int x = 20, y = 20;
        const std::vector<unsigned char> image = drawn(font, "A", x, y, scale);
        double worst = 0;
        for (int py = 0; py < TARGET_SIZE; ++py)
            for (int px = 0; px < TARGET_SIZE; ++px)
                worst = std::max(worst, std::abs(pixel(image, px, py) / 255.0 -
                                                 idealSquare(px, py, x, y, scale)));
        std::printf("square at %gx: largest coverage error %.4f\n", static_cast<double>(scale),
                    worst);
        EXPECT_LT(worst, 0.04) << scale;
    }
}

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------
class FieldOutline : public DistanceFieldDrawing
{
protected:
    // The square drawn white at 3x with a red outline: the red and green channels read back.
    struct Colours
    {
        std::vector<unsigned char> red, green;
    };
    Colours drawOutlined(BitmapFontData& font, float width)
    {
        const float red[4] = {1, 0, 0, 1};
        font.setOutline(width, red);
        target->clear();
        font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
        font.setColor(1, 1, 1, 1);
        font.setScale(SCALE, SCALE);
        font.drawText(X, Y, "A");
        return Colours{target->readChannel(0), target->readChannel(1)};
    }
    static bool isOutline(const Colours& c, int px, int py)
    {
        return pixel(c.red, px, py) > 127 && pixel(c.green, px, py) < 128;
    }
    // Outline pixels on the row through the square's middle, left of the square.
    static int bandWidth(const Colours& c)
    {
        const int row = Y + CELL * 3 / 2;
        int n = 0;
        for (int px = X; px < X + SQUARE_LOW * 3; ++px)
            n += isOutline(c, px, row);
        return n;
    }

    static constexpr int X = 40, Y = 40;
    static constexpr float SCALE = 3;
};

TEST_F(FieldOutline, DrawsABandOfTheGivenWidthBeneathTheFill)
{
    struct Case
    {
        const char* type;
        bool sharp;
        bool squareOutlineCorner; // the band's outer corner: the median's, or alpha's round one
    };
    const Case cases[] = {{"sdf", false, false}, {"msdf", true, true}, {"mtsdf", true, false}};
    for (const Case& c : cases)
    {
        BitmapFontData font;
        load(font, squareFont(c.sharp), c.type);
        const Colours two = drawOutlined(font, 2); // 2 font pixels: 6 window pixels at 3x
        const int band = bandWidth(two);
        std::printf("%s outline of 2 at 3x: %d pixels\n", c.type, band);
        EXPECT_GE(band, 5) << c.type;
        EXPECT_LE(band, 7) << c.type;
        const int middle = Y + CELL * 3 / 2, left = X + SQUARE_LOW * 3;
        EXPECT_TRUE(isOutline(two, left - 3, middle)) << c.type;
        EXPECT_EQ(pixel(two.red, left - 9, middle), 0) << c.type;      // past the band
        EXPECT_EQ(pixel(two.green, left + 24, middle), 255) << c.type; // the fill, white

        // 5 pixels past the top-right corner each way: 7.1 away, 5 by the median.
        const int cornerX = X + SQUARE_HIGH * 3, cornerY = Y + (CELL - SQUARE_LOW) * 3;
        EXPECT_EQ(isOutline(two, cornerX + 5, cornerY + 5), c.squareOutlineCorner) << c.type;

        // Wider than the field reaches: cut where it still measures, short of the quad's edge.
        const Colours wide = drawOutlined(font, 100);
        const int reach = bandWidth(wide);
        std::printf("%s outline of 100 at 3x: %d pixels\n", c.type, reach);
        EXPECT_GE(reach, 11) << c.type; // 4 - 0.5 / 3 texels: 11.5 pixels
        EXPECT_LE(reach, 13) << c.type;
        EXPECT_EQ(pixel(wide.red, X + 1, Y + 1), 0) << c.type;
    }
}

TEST_F(FieldOutline, ZeroTurnsItOff)
{
    BitmapFontData font;
    load(font, squareFont(true), "mtsdf");
    const Colours never = drawOutlined(font, 0);
    drawOutlined(font, 2);
    const Colours off = drawOutlined(font, 0);
    EXPECT_EQ(off.red, never.red);
    EXPECT_EQ(off.green, never.green);
    EXPECT_EQ(off.red, off.green); // white on black only
    const Colours negative = drawOutlined(font, -3);
    EXPECT_EQ(negative.red, never.red);
}

// ---------------------------------------------------------------------------
// Draw paths and state
// ---------------------------------------------------------------------------
TEST_F(DistanceFieldDrawing, EveryDrawPathGivesDrawTextsPicture)
{
    BitmapFontData font;
    load(font, squareFont(true), "msdf");
    const float scale = 3, angle = 30;
    const std::vector<unsigned char> expected = drawn(font, "AA", 100, 60, scale, angle);
    ASSERT_GT(edgeSum(expected), 50.0); // two squares' edges, 384 pixels long

    auto drawWith = [&](auto draw)
    {
        target->clear();
        draw();
        return target->readChannel(0);
    };
    // Positions are transformed on the CPU for the batch: a coverage level may differ.
    EXPECT_LE(maxDifference(expected, drawWith([&] { font.drawTextUtf8(100, 60, "AA"); })), 0);
    EXPECT_LE(maxDifference(expected, drawWith([&] { font.drawTextBox(100, 60, "AA", {}); })), 2);
    viewer::TextBatch batch;
    EXPECT_LE(maxDifference(expected, drawWith(
                                          [&]
                                          {
                                              batch.add(font, 100, 60, "AA", {}, nullptr);
                                              batch.draw();
                                          })),
              2);
}

TEST_F(DistanceFieldDrawing, ABatchDrawsEachStringAtItsOwnScaleBesidePlainText)
{
    BitmapFontData field, plain;
    load(field, squareFont(true), "msdf");
    ASSERT_TRUE(plain.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
    plain.setWindowSize(TARGET_SIZE, TARGET_SIZE);
    field.setWindowSize(TARGET_SIZE, TARGET_SIZE);

    // One by one: the square at 1x and at 8x, and plain text.
    target->clear();
    field.setScale(1, 1);
    field.drawText(10, 10, "A");
    field.setScale(8, 8);
    field.drawText(60, 40, "A");
    plain.drawText(10, 320, "Plain");
    const std::vector<unsigned char> oneByOne = target->readChannel(0);

    target->clear();
    viewer::TextBatch batch;
    field.setScale(1, 1);
    batch.add(field, 10, 10, "A", {}, nullptr);
    field.setScale(8, 8);
    batch.add(field, 60, 40, "A", {}, nullptr);
    batch.add(plain, 10, 320, "Plain", {}, nullptr);
    batch.draw();
    const std::vector<unsigned char> batched = target->readChannel(0);
    EXPECT_LE(maxDifference(oneByOne, batched), 2);
    // The plain text to the bit: rows 300 and up hold nothing else.
    const std::size_t plainRows = std::size_t(300) * TARGET_SIZE;
    EXPECT_TRUE(
        std::equal(oneByOne.begin() + plainRows, oneByOne.end(), batched.begin() + plainRows));
}

TEST_F(DistanceFieldDrawing, DrawingLeavesTheStateAPlainFontLeaves)
{
    BitmapFontData font;
    load(font, squareFont(true), "mtsdf");
    font.setOutline(1, viewer::Vector4(0, 0, 1, 1));
    auto check = [](const char* path)
    {
        GLint value = -1;
        glGetIntegerv(GL_SAMPLER_BINDING, &value);
        EXPECT_EQ(value, 0) << path;
        glGetIntegerv(GL_CURRENT_PROGRAM, &value);
        EXPECT_EQ(value, 0) << path;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0) << path;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
        EXPECT_EQ(value, 0) << path;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0) << path;
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << path;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << path;
    };
    font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
    glDisable(GL_BLEND);
    font.drawText(10, 10, "A");
    check("drawText");
    glDisable(GL_BLEND);
    font.drawTextBox(10, 10, "A", {});
    check("drawTextBox");
}

// The program names in use among the first few hundred: what a draw made shows as new ones.
std::vector<GLuint> programNames()
{
    std::vector<GLuint> names;
    for (GLuint name = 1; name < 512; ++name)
        if (glIsProgram(name))
            names.push_back(name);
    return names;
}

TEST_F(DistanceFieldDrawing, ReleaseDeletesTheFieldProgramsTheFirstDrawsMade)
{
    BitmapFontData font;
    load(font, squareFont(true), "msdf");
    viewer::TextBatch batch;
    font.setWindowSize(TARGET_SIZE, TARGET_SIZE);
    const std::vector<GLuint> before = programNames();
    font.drawText(10, 10, "A");
    batch.add(font, 10, 10, "A", {}, nullptr);
    batch.draw();
    const std::vector<GLuint> after = programNames();
    // The font's field program; the batch's coverage program, made by any draw, and field program.
    EXPECT_EQ(after.size(), before.size() + 3);

    batch.release();
    font.release();
    for (GLuint name : after)
    {
        const bool made = std::find(before.begin(), before.end(), name) == before.end();
        EXPECT_TRUE(!made || !glIsProgram(name)) << name;
    }
}

} // namespace
