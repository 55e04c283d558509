// BitmapFontData on a real OpenGL context: the pixels drawText produces, compared with the atlas
// texel for texel, the objects loadFont builds, and the state drawing leaves behind.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDrawingTest.h"
#include "TextMask.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

// Image vectors in these tests hold TARGET_WIDTH * TARGET_HEIGHT bytes, row by row from the
// bottom, so pixel (x, y) sits at y * 128 + x. Changing either size moves the expected areas that
// are computed from them.
constexpr int TARGET_WIDTH = 128;
constexpr int TARGET_HEIGHT = 64;

class FontRender : public FontDrawingTest
{
protected:
    // GoogleTest calls this before each test body, so a test starts with its own target and a
    // context in which loadFont can create its objects.
    void SetUp() override { openTarget(TARGET_WIDTH, TARGET_HEIGHT); }
};

// The red channel drawText should leave on a black target, rows bottom-up: the atlas texels
// where the glyph reference puts them.
std::vector<unsigned char> expectedRed(const BitmapFontData& font, const unsigned char* atlas,
                                       const char* text, int originX, int originY, int sx, int sy,
                                       int quarterTurns)
{
    // The mask gets the same size as the target, so both images cover the same pixels. Text that
    // runs past the right edge is compared only as far as column 127.
    TextMask mask(TARGET_WIDTH, TARGET_HEIGHT);
    mask.addText(font, atlas, originX, originY, text, sx, sy, quarterTurns);
    std::vector<unsigned char> image(TARGET_WIDTH * TARGET_HEIGHT, 0);
    for (int y = 0; y < TARGET_HEIGHT; ++y)
    {
        for (int x = 0; x < TARGET_WIDTH; ++x)
            image[y * TARGET_WIDTH + x] = mask.texel(x, y);
    }
    return image;
}

// Counts differing pixels and describes the first few.
::testing::AssertionResult sameImage(const std::vector<unsigned char>& got,
                                     const std::vector<unsigned char>& want)
{
    // inked counts the expected image, not the drawn one. The success message therefore shows
    // whether the match was about real glyphs or about two blank images.
    int differing = 0, inked = 0;
    std::string where;
    for (int i = 0; i < TARGET_WIDTH * TARGET_HEIGHT; ++i)
    {
        inked += want[i] != 0;
        // The && evaluates ++differing only for a pixel that differs, so the count goes on to the
        // end while the text stops after five entries. Index 130, for example, is reported as (2,
        // 1). Both vectors must hold the full image, since neither size is checked.
        if (got[i] != want[i] && ++differing <= 5)
            where += " (" + std::to_string(i % TARGET_WIDTH) + ", " +
                     std::to_string(i / TARGET_WIDTH) + ") got " + std::to_string(got[i]) +
                     " want " + std::to_string(want[i]) + ";";
    }
    if (differing == 0)
        return ::testing::AssertionSuccess() << inked << " inked pixels match";
    return ::testing::AssertionFailure() << differing << " pixels differ:" << where;
}

// Used where a test only asks whether anything was drawn; it says nothing about where the pixels
// are.
int inkedPixels(const std::vector<unsigned char>& image)
{
    int n = 0;
    for (unsigned char v : image)
        n += v != 0;
    return n;
}

// One row of the table below. The scales are whole numbers and the angle is counted in quarter
// turns, so each atlas texel covers whole pixels and the comparison can be exact.
struct DrawCase
{
    const char* name;
    const char* text;
    float x, y;
    int originX, originY; // where the rounded origin must land
    int sx, sy;
    int quarterTurns;
    // Follows sx only: two glyphs of advance 10 at sx 3 give 60, whatever sy is. Turning the text
    // does not change it either.
    int width; // what drawText returns
};

// GoogleTest finds this overload through the namespace of DrawCase, so it has to stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const DrawCase& c, std::ostream* out)
{
    *out << c.name;
}

// The origin cases fix the rounding: 20.6 lands on 21 and 10.4 on 10, but -0.7 lands on 0, which
// is what adding 0.5 and truncating gives, where the nearest pixel would be -1. The overlay line
// is 16 glyphs of 10, so it returns 160 although the target ends at 128.
const DrawCase drawCases[] = {
    {"CapitalAAtTheOrigin", "A", 0, 0, 0, 0, 1, 1, 0, 10},
    {"OriginRoundsToTheNearestPixel", "A", 10.4f, 20.6f, 10, 21, 1, 1, 0, 10},
    {"NegativeOriginTruncatesTowardZero", "A", -0.7f, 0, 0, 0, 1, 1, 0, 10},
    {"Latin1ByteDrawsItsGlyph", "\xC5", 3, 2, 3, 2, 1, 1, 0, 10},
    {"SeveralGlyphsWithDescenders", "Ag!j", 5, 30, 5, 30, 1, 1, 0, 40},
    {"SpacesDrawNothing", " \xA0 ", 4, 20, 4, 20, 1, 1, 0, 30},
    {"OverlayLine", "Vertex Count: 24", 1, 40, 1, 40, 1, 1, 0, 160},
    // Scales magnify both axes: at exactly 1 in one axis the choice between the magnification
    // and the minification filter is left to the driver's rounding.
    {"ScaleWiderThanTall", "Ag", 2, 20, 2, 20, 3, 2, 0, 60},
    {"ScaleTallerThanWide", "A", 2, 2, 2, 2, 2, 3, 0, 20},
    {"QuarterTurnAboutTheBaselineOrigin", "Ag", 40, 10, 40, 10, 1, 1, 1, 20},
    {"TurnedBeforeScaledAlongTheWindowAxes", "A", 40, 10, 40, 10, 3, 2, 1, 30},
    {"HalfTurn", "Ag", 60, 40, 60, 40, 1, 1, 2, 20},
};

class FontDraw : public FontRender, public ::testing::WithParamInterface<DrawCase>
{
};

// No colour is set here, so the exact match also depends on a new font drawing with full red and
// full alpha; with anything less, each inked pixel would come out darker than its texel.
TEST_P(FontDraw, PutsEveryTexelOnItsPixel)
{
    const DrawCase& c = GetParam();
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    // With the window as large as the target, one text unit is one pixel. The glyph reference
    // counts in the same unit.
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    font.setScale(static_cast<float>(c.sx), static_cast<float>(c.sy));
    font.setAngle(90.0f * c.quarterTurns);
    // This call also does the drawing, so it has to come before the target is read back.
    EXPECT_EQ(font.drawText(c.x, c.y, c.text), c.width);
    EXPECT_TRUE(
        sameImage(target->readChannel(0), expectedRed(font, bitmapCourier20, c.text, c.originX,
                                                      c.originY, c.sx, c.sy, c.quarterTurns)));
}

// The name becomes part of the test name, so a new row needs one that is unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Texts, FontDraw, ::testing::ValuesIn(drawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontRender, DrawnWidthEqualsMeasuredWidth)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    // The list includes an empty string and two control characters, so measuring and drawing must
    // also agree where there is little or nothing to draw.
    for (const char* text : {"Vertex Count: 24", " Index Count: 36",
                             "Press D key to change drawing mode.", "", "\x01\x02"})
    {
        EXPECT_EQ(font.drawText(0, 0, text), font.getTextWidth(text)) << text;
    }
    // The loop only shows that the two functions agree with each other. This pins the value
    // itself: 16 characters of advance 10.
    EXPECT_EQ(font.drawText(0, 0, "Vertex Count: 24"), 160);
    // Null text is accepted and counts as no width.
    EXPECT_EQ(font.drawText(0, 0, nullptr), 0);
}

TEST_F(FontRender, ColourTintsTheCoverage)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    font.setColor(0.2f, 0.4f, 0.6f, 1.0f);
    font.drawText(0, 0, "A");
    // The left foot of the A, the bottom-left pixel of its quad.
    unsigned char rgba[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The tolerance of 1 allows for rounding on the
    // way to bytes.
    EXPECT_NEAR(rgba[0], 51, 1);
    EXPECT_NEAR(rgba[1], 102, 1);
    EXPECT_NEAR(rgba[2], 153, 1);
    EXPECT_EQ(rgba[3], 255);

    // Without the clear, the second A would blend over the first: half of 1 plus half of 0.2 gives
    // 153 instead of 128.
    target->clear();
    font.setColor(1, 1, 1, 0.5f); // half over transparent black
    font.drawText(0, 0, "A");
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Half of 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(rgba[0], 128, 1);
}

TEST_F(FontRender, LeavesBlendingOnAndUnbindsTextureArrayAndProgram)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    // The state is first set to values other than those expected afterwards: blending off, another
    // blend function, texture unit 3. The checks below can then pass only if drawText set them
    // itself.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, TARGET_WIDTH, TARGET_HEIGHT);

    font.drawText(1, 1, "Ag");

    GLint value = 0;
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    // The query reads the active unit, which the check above has just shown to be unit 0. It says
    // nothing about the binding on unit 3.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    // Unlike the texture, the vertex array and the program, the array buffer stays bound. Code
    // that fills a buffer of its own after drawText has to bind it first.
    EXPECT_EQ(static_cast<GLuint>(value), font.vboId);
    // What drawing does not touch.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Culling was never enabled in this test, so this shows that drawText does not switch it on.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], TARGET_WIDTH);
    EXPECT_EQ(viewport[3], TARGET_HEIGHT);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(FontRender, EmptyTextDrawsNothingButStillUnbinds)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    // Binding the program by hand first gives the check below its meaning: a 0 then shows that
    // drawText unbinds even when it has no glyph to draw.
    glUseProgram(font.progId);
    EXPECT_EQ(font.drawText(3, 3, ""), 0);
    // Starts at -1 so that a query which wrote nothing could not pass for an unbound program.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(inkedPixels(target->readChannel(0)), 0);
}

// Mirroring one axis turns the counter-clockwise quad clockwise, which makes it a back face.
// Mirroring both axes is a half turn, which keeps the winding, so (-1, -1) is drawn.
TEST_F(FontRender, QuadsMirroredInOneAxisAreCulledAsBackFaces)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    glEnable(GL_CULL_FACE); // back faces, counter-clockwise front: the defaults
    struct Case
    {
        float sx, sy;
        bool drawn;
    };
    for (const Case& c :
         {Case{1, 1, true}, Case{-1, 1, false}, Case{1, -1, false}, Case{-1, -1, true}})
    {
        target->clear();
        font.setScale(c.sx, c.sy);
        // At least 30 pixels are free on every side of this origin, more than the line height of
        // 20. A missing glyph therefore means culling, not a quad that fell outside the target.
        font.drawText(60, 30, "A");
        EXPECT_EQ(inkedPixels(target->readChannel(0)) > 0, c.drawn) << c.sx << ", " << c.sy;
    }
    glDisable(GL_CULL_FACE);
}

// loadFont makes one texture, for page 0, so pages 1 and -1 lie just past either end of the list
// of textures.
TEST_F(FontRender, GlyphOnAPageWithoutTextureIsNotDrawnButAdvances)
{
    // Glyph 66 on page 0, 65 on page 1 and 67 on page -1; the single page is all ink.
    const char* descriptor = "common lineHeight=8 base=8 scaleW=4 scaleH=4\n"
                             "char id=65 x=0 y=0 width=4 height=4 xadvance=5 page=1\n"
                             "char id=66 x=0 y=0 width=4 height=4 xadvance=5 page=0\n"
                             "char id=67 x=0 y=0 width=4 height=4 xadvance=5 page=-1\n";
    const unsigned char atlas[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                     255, 255, 255, 255, 255, 255, 255, 255};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(descriptor, atlas));
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    // All four glyphs advance by 5, the two undrawn ones included, so the width is 20 and the
    // second B starts at 15 instead of 5.
    EXPECT_EQ(font.drawText(0, 0, "BACB"), 20);
    const std::vector<unsigned char> red = target->readChannel(0);
    // Only the two B cells, at pens 0 and 15, rows 4 to 7 (top = base 8, 4 high).
    std::vector<unsigned char> want(TARGET_WIDTH * TARGET_HEIGHT, 0);
    // Everything outside the two cells must stay 0. With an atlas that is all ink, a quad drawn
    // for A or C would show up at columns 5 to 8 or 10 to 13.
    for (int y = 4; y < 8; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            want[y * TARGET_WIDTH + x] = 255;
            want[y * TARGET_WIDTH + 15 + x] = 255;
        }
    }
    EXPECT_TRUE(sameImage(red, want));
}

TEST_F(FontRender, ZeroWindowSizeSkipsDrawingUntilTheWindowHasArea)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    font.setWindowSize(0, TARGET_HEIGHT);
    // The width is still returned although nothing is drawn, so callers can go on placing text
    // while a window has no area.
    EXPECT_EQ(font.drawText(0, 0, "Ag"), 20);
    EXPECT_EQ(inkedPixels(target->readChannel(0)), 0);
    font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
    // The same font draws again without being reloaded, so the skipped call has left nothing
    // behind that blocks later ones.
    font.drawText(0, 0, "Ag");
    EXPECT_TRUE(
        sameImage(target->readChannel(0), expectedRed(font, bitmapCourier20, "Ag", 0, 0, 1, 1, 0)));
}

TEST_F(FontRender, WithoutWindowSizePixelsAreClipCoordinates)
{
    // The A's bottom-left texel (its left foot) spans clip (0, 0) to (1, 1): the whole upper
    // right quarter of the target, and nothing else shows.
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    // No setWindowSize call comes before this. Clip space runs from -1 to 1 over the target, so
    // one unit is 64 pixels across and 32 up, and the neighbouring texels begin at 1, off the
    // target.
    font.drawText(0, 0, "A");
    std::vector<unsigned char> want(TARGET_WIDTH * TARGET_HEIGHT, 0);
    for (int y = TARGET_HEIGHT / 2; y < TARGET_HEIGHT; ++y)
    {
        for (int x = TARGET_WIDTH / 2; x < TARGET_WIDTH; ++x)
            want[y * TARGET_WIDTH + x] = 255;
    }
    EXPECT_TRUE(sameImage(target->readChannel(0), want));
}

TEST_F(FontRender, LoadBuildsTheAtlasTextureAndProgram)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    ASSERT_EQ(font.textureIds.size(), 1u);
    const GLuint textureId = font.textureIds[0];
    EXPECT_TRUE(glIsTexture(textureId));
    glBindTexture(GL_TEXTURE_2D, textureId);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 256);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
    EXPECT_EQ(value, 80);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_RED);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &value);
    EXPECT_EQ(value, 8);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &value);
    EXPECT_EQ(value, 0);
    // Sampling gives (1, 1, 1, red): the atlas byte arrives as alpha, and the colour is left to
    // the material. Blending by source alpha then turns the byte into coverage.
    GLint swizzle[4] = {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    EXPECT_EQ(swizzle[0], GL_ONE);
    EXPECT_EQ(swizzle[1], GL_ONE);
    EXPECT_EQ(swizzle[2], GL_ONE);
    EXPECT_EQ(swizzle[3], GL_RED);
    // GL_LINEAR uses no mipmaps. OpenGL's default minification filter does, and a texture with
    // only level 0 would then be incomplete.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    std::vector<unsigned char> texels(256 * 80);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, std::vector<unsigned char>(bitmapCourier20, bitmapCourier20 + 256 * 80));
    glBindTexture(GL_TEXTURE_2D, 0);

    glGetProgramiv(font.progId, GL_LINK_STATUS, &value);
    EXPECT_EQ(value, GL_TRUE);
    // drawText points attributes 0 and 1 into its quad without asking the program.
    EXPECT_EQ(glGetAttribLocation(font.progId, "vertexPosition"), 0);
    EXPECT_EQ(glGetAttribLocation(font.progId, "vertexTexCoord"), 1);
    // A location of -1 means that the linked program has no such active uniform, and setting it
    // would silently do nothing.
    EXPECT_GE(font.uniformMatrixModelViewProjection, 0);
    EXPECT_GE(font.uniformMaterialDiffuse, 0);
    EXPECT_GE(font.uniformMap0, 0);
    EXPECT_TRUE(font.initShader()); // already built
    EXPECT_NE(font.vaoId, 0u);
    EXPECT_NE(font.vboId, 0u);
    glBindBuffer(GL_ARRAY_BUFFER, font.vboId);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &value);
    // Nothing has been drawn yet, so this storage was reserved by loading alone.
    EXPECT_EQ(value, 80);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

TEST_F(FontRender, SecondLoadKeepsProgramAndBuffersAndReplacesTheTexture)
{
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    const GLuint program = font.progId, vao = font.vaoId, vbo = font.vboId;
    const GLuint oldTexture = font.textureIds.at(0);
    const unsigned char atlas[4] = {255, 0, 0, 255};
    // The second descriptor names one glyph and no line height. The glyph table is replaced, not
    // merged, while a value that the descriptor leaves out keeps what the first load set.
    ASSERT_TRUE(font.loadFont("common scaleW=2 scaleH=2\nchar id=66 xadvance=3", atlas));
    EXPECT_EQ(font.progId, program);
    EXPECT_EQ(font.vaoId, vao);
    EXPECT_EQ(font.vboId, vbo);
    ASSERT_EQ(font.textureIds.size(), 1u);
    // OpenGL may hand out a deleted name again, so this holds only if the new texture did not
    // receive the old one's name.
    EXPECT_FALSE(glIsTexture(oldTexture));
    EXPECT_TRUE(glIsTexture(font.textureIds[0]));
    EXPECT_EQ(font.characters.size(), 1u);
    EXPECT_EQ(font.lineHeight, 20); // silent in the second descriptor
    EXPECT_EQ(font.scaleW, 2);
}

TEST_F(FontRender, EmptyDescriptorLoadsWithAZeroSizeTexture)
{
    BitmapFontData font;
    // Gives loadFont a pointer that is not null; an image of no size has no texel to read from it.
    const unsigned char atlas[1] = {0};
    ASSERT_TRUE(font.loadFont("", atlas));
    EXPECT_TRUE(font.characters.empty());
    EXPECT_TRUE(font.kernings.empty());
    ASSERT_EQ(font.textureIds.size(), 1u);
    glBindTexture(GL_TEXTURE_2D, font.textureIds[0]);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FontRender, AtlasOfOddWidthUploadsTightlyPackedUnderTheCallersAlignment)
{
    // 3 x 2 bytes: under an unpack alignment of 4 the second row would be read from byte 4,
    // skewed and past the end of the array.
    const unsigned char atlas[6] = {10, 20, 30, 40, 50, 60};
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont("common scaleW=3 scaleH=2", atlas));
    // The test never sets the unpack alignment, so 4 is OpenGL's initial value. loadFont may
    // change it for the upload but has to put it back.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    unsigned char texels[6] = {};
    glBindTexture(GL_TEXTURE_2D, font.textureIds.at(0));
    // With the default pack alignment of 4 the second row would be written to bytes 4 to 6, one
    // past the end of this array.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(std::vector<unsigned char>(texels, texels + 6),
              std::vector<unsigned char>(atlas, atlas + 6));
}

} // namespace
