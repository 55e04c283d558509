// The overlay on a real context: its three lines read back pixel for pixel
// against the font's own glyph rectangles, and the projection it leaves.
#include <cmath>
#include <string>

#include "Overlay.h"
#include "SceneFixture.h"
#include "TextMask.h"
#include <viewer/font/FontCourier20.h>

namespace
{
// The expected text is laid out from these strings letter by letter, so a change to the counts,
// the leading space or the wording of the overlay has to be repeated here.
const char* const LINE1 = "Vertex Count: 24";
const char* const LINE2 = " Index Count: 36";
const char* const LINE3 = "Press D key to change drawing mode.";

// The three lines at x = 1 on the given baselines, worked out from the glyph
// table of the embedded font.
TextMask expectedText(int width, int height, int baseline1, int baseline2, int baseline3)
{
    // The font lives across calls and its descriptor is parsed only while the character table is
    // still empty, so later tests in the same process reuse the tables.
    static BitmapFontData font;
    if (font.characters.empty())
        font.parseDescriptor(fontCourier20);
    // All three lines go into one mask, since addText adds to what is already marked.
    TextMask mask(width, height);
    mask.addText(font, bitmapCourier20, 1, baseline1, LINE1);
    mask.addText(font, bitmapCourier20, 1, baseline2, LINE2);
    mask.addText(font, bitmapCourier20, 1, baseline3, LINE3);
    return mask;
}

bool isWhite(const Rgba& p)
{
    // Only exact full intensity counts and alpha is left out, so a blended or smoothed edge pixel
    // fails the comparison.
    return p.r == 255 && p.g == 255 && p.b == 255;
}

bool isBlack(const Rgba& p)
{
    return p.r == 0 && p.g == 0 && p.b == 0;
}

// On a black picture: white exactly on the ink, black everywhere else.
testing::AssertionResult showsExactly(const Picture& picture, const TextMask& mask)
{
    // Counts every wrong pixel, while the text in where names only the first few. The mask must be
    // at least as large as the picture, because mask.at does no range check.
    int differing = 0;
    std::string where;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            // A pixel inside a glyph's rectangle but on an empty texel is not ink, so it must be
            // as black as the background.
            const bool ink = mask.at(x, y) == TextMask::INK;
            const Rgba& p = picture.at(x, y);
            // The count goes up only when the colour is wrong, because || stops at a correct
            // pixel. With 7 wrong pixels the total reads 7 and the first 5 are listed, which keeps
            // the message short.
            if ((ink ? isWhite(p) : isBlack(p)) || ++differing > 5)
                continue;
            where += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                     (ink ? "should be white;" : "should be black;");
        }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ:" << where;
}

class OverlayTest : public SceneFixture
{
protected:
    // Draws the overlay alone, without the cube, into a fresh target of the given size and returns
    // the picture. The clear comes first so that every lit pixel stems from showInfo.
    Picture drawOverlay(int width = 800, int height = 600)
    {
        OffscreenTarget target(width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        showInfo();
        return target.read();
    }
};

TEST_F(OverlayTest, ThreeLinesSitOnTheirBaselinesAt800x600)
{
    const TextMask mask = expectedText(800, 600, 585, 565, 1);
    // An empty mask would match an all-black picture, so the test first makes sure there is a fair
    // amount of ink to compare.
    ASSERT_GT(mask.inkCount(), 1000);
    EXPECT_TRUE(showsExactly(drawOverlay(), mask));
}

TEST_F(OverlayTest, ShowInfoLeavesThePerspectiveProjectionAndViewport)
{
    // This copy has to be taken before drawing, as the overlay works on the same global matrix.
    const Matrix4 perspective = matrixProjection; // the fixture's toPerspective
    // With a wrong viewport in place, the 800 and 600 read back below can only have been set by a
    // later call.
    glViewport(0, 0, 10, 10);
    drawOverlay();
    // The comparison is exact, without a tolerance: the matrix must come back bit for bit equal in
    // value, not merely close.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrixProjection[i], perspective[i]) << i;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

TEST_F(OverlayTest, ToOrthoMapsWindowUnitsToClipSpace)
{
    // These stale sizes must be replaced inside toOrtho, which shows that it asks for the current
    // size instead of relying on the globals.
    windowWidth = windowHeight = fbWidth = fbHeight = 1;
    glViewport(0, 0, 10, 10);
    toOrtho();
    EXPECT_EQ(windowWidth, 800);
    EXPECT_EQ(windowHeight, 600);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // The window's corners and centre land on the clip square's.
    const Vector4 corner = matrixProjection * Vector4(800, 600, 0, 1);
    // The mapping is 2x / 800 - 1 across and 2y / 600 - 1 up, so (400, 300) gives (0, 0) and (800,
    // 600) gives (1, 1).
    const Vector4 centre = matrixProjection * Vector4(400, 300, 0, 1);
    const Vector4 origin = matrixProjection * Vector4(0, 0, 0, 1);
    EXPECT_FLOAT_EQ(corner.x, 1);
    EXPECT_FLOAT_EQ(corner.y, 1);
    EXPECT_FLOAT_EQ(centre.x, 0);
    EXPECT_FLOAT_EQ(centre.y, 0);
    EXPECT_FLOAT_EQ(origin.x, -1);
    EXPECT_FLOAT_EQ(origin.y, -1);
    // With w at 1 the perspective divide changes nothing, so the coordinates compared above are
    // already the final ones.
    EXPECT_FLOAT_EQ(origin.w, 1);
}

// A window size with the baselines expected in it, which lie 15 and 35 below the top edge: a
// height of 480 gives 465 and 445, and 700 gives 685 and 665.
struct WindowLayout
{
    int width, height;
    int baseline1, baseline2;
};

// Builds a test name such as "640x480". GoogleTest does not accept a minus sign there, so a width
// of -3 becomes "minus3x600"; heights are expected to be zero or more.
std::string sizeName(int width, int height)
{
    return (width < 0 ? "minus" + std::to_string(-width) : std::to_string(width)) + "x" +
           std::to_string(height);
}

class OverlayLayout : public OverlayTest, public testing::WithParamInterface<WindowLayout>
{
};

// The lines follow the window's height; the hint stays on the bottom edge.
TEST_P(OverlayLayout, LinesHangFromTheTopEdge)
{
    const WindowLayout layout = GetParam();
    OffscreenTarget target(layout.width, layout.height);
    // The viewport has the target's size, so that one window unit covers one pixel and the mask
    // can be compared directly.
    glViewport(0, 0, layout.width, layout.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawOverlayText(layout.width, layout.height);
    EXPECT_TRUE(showsExactly(target.read(), expectedText(layout.width, layout.height,
                                                         layout.baseline1, layout.baseline2, 1)));
}

// One size is wider than high and the other higher than wide, so mixing up the two dimensions
// would show. Text reaching past the right edge is cut off in the mask too.
INSTANTIATE_TEST_SUITE_P(Sizes, OverlayLayout,
                         testing::Values(WindowLayout{640, 480, 465, 445},
                                         WindowLayout{400, 700, 685, 665}),
                         [](const testing::TestParamInfo<WindowLayout>& info)
                         { return sizeName(info.param.width, info.param.height); });

// A size with at least one side at zero or below, as opposed to the layouts above.
struct EmptyWindowSize
{
    int width, height;
};

class OverlayWithoutArea : public OverlayTest, public testing::WithParamInterface<EmptyWindowSize>
{
};

TEST_P(OverlayWithoutArea, DrawsNothingAndTheNextSizeDrawsAgain)
{
    // The target keeps its default size; only the size passed to drawOverlayText is empty.
    OffscreenTarget target;
    // Blue differs from both the white text and the black background, so anything drawn would show
    // up.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // This changes only the colour of the next clear; the picture stays blue until then.
    glClearColor(0, 0, 0, 0);
    drawOverlayText(GetParam().width, GetParam().height);
    const Picture picture = target.read();
    for (const Rgba& p : picture.pixels)
        ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 255);
    // An orthographic projection divides by width and height, so a zero size let through would
    // leave infinities or NaN in the font's matrix.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(std::isfinite(bmFont.matrixProjection[i])) << i;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawOverlayText(800, 600);
    // Row 590 is 5 pixels above the first baseline at 585, inside the letter.
    EXPECT_TRUE(isWhite(target.read().at(3, 590))); // the V of line 1
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverlayWithoutArea,
                         testing::Values(EmptyWindowSize{0, 600}, EmptyWindowSize{800, 0},
                                         EmptyWindowSize{0, 0}, EmptyWindowSize{-3, 600}),
                         [](const testing::TestParamInfo<EmptyWindowSize>& info)
                         { return sizeName(info.param.width, info.param.height); });

TEST_F(OverlayTest, LineModeDrawsTheTextAsQuadOutlines)
{
    // The mask still describes filled text; here it serves as a bound for the outlines, not as an
    // exact picture.
    const TextMask mask = expectedText(800, 600, 585, 565, 1);
    keyCallback(window, GLFW_KEY_D, 0, GLFW_PRESS, 0);
    ASSERT_EQ(drawMode, 1);
    const Picture picture = drawOverlay();
    // Only the texels the quad edges run over show: some of the ink, and
    // nothing away from the quads.
    int lit = 0, strays = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (!isBlack(picture.at(x, y)))
            {
                ++lit;
                // Adds one for a lit pixel with no glyph rectangle within one pixel, a margin that
                // allows for lines rasterised just beside the quad's edge.
                strays += !mask.nearQuad(x, y, 1);
            }
    EXPECT_EQ(strays, 0);
    EXPECT_GT(lit, mask.inkCount() / 10);
    // Too much light would mean filled glyphs. With 1200 ink pixels, the count has to lie above
    // 120 and below 900.
    EXPECT_LT(lit, mask.inkCount() * 3 / 4);
}
} // namespace
