// The window-units orthographic projection, built as a value.
#include <gtest/gtest.h>

#include <viewer/glutil/Projection.h>

using namespace viewer;

namespace
{
TEST(OrthoProjection, ElementsFor800x600)
{
    const Matrix4 m = orthoProjection(Matrix4(), 800, 600);
    // Column by column: the scales are at 0 and 5, here 2/800 = 0.0025 and 2/600, and the
    // translation is at 12 and 13. Exact comparison works because the expected scales are computed
    // with the same float division.
    const float expected[16] = {2.0f / 800, 0, 0,  0, 0,  2.0f / 600, 0, 0,
                                0,          0, -1, 0, -1, -1,         0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
}

TEST(OrthoProjection, WindowCornersAndCentreLandOnTheClipSquares)
{
    const Matrix4 m = orthoProjection(Matrix4(), 640, 480);
    const Vector4 origin = m * Vector4(0, 0, 0, 1);
    // For x, 320 * 2/640 - 1 = 0; the far corner gives 640 * 2/640 - 1 = 1.
    const Vector4 centre = m * Vector4(320, 240, 0, 1);
    const Vector4 corner = m * Vector4(640, 480, 0, 1);
    EXPECT_FLOAT_EQ(origin.x, -1);
    EXPECT_FLOAT_EQ(origin.y, -1);
    EXPECT_FLOAT_EQ(centre.x, 0);
    EXPECT_FLOAT_EQ(centre.y, 0);
    EXPECT_FLOAT_EQ(corner.x, 1);
    EXPECT_FLOAT_EQ(corner.y, 1);
    EXPECT_FLOAT_EQ(corner.w, 1);
}

struct SizeCase
{
    int width, height;
};

class OrthoProjectionWithoutArea : public testing::TestWithParam<SizeCase>
{
};

TEST_P(OrthoProjectionWithoutArea, GivesThePreviousMatrixBack)
{
    // Not the identity, so returning a fresh matrix instead of the one passed in would fail.
    const Matrix4 previous = orthoProjection(Matrix4(), 800, 600);
    EXPECT_EQ(orthoProjection(previous, GetParam().width, GetParam().height), previous);
}

// One zero side is enough to leave no area, and 2 / 0 has no finite scale.
INSTANTIATE_TEST_SUITE_P(Sizes, OrthoProjectionWithoutArea,
                         testing::Values(SizeCase{0, 600}, SizeCase{800, 0}, SizeCase{0, 0}));

TEST(OrthoProjection, NegativeSizeMirrorsItsAxis)
{
    const Matrix4 m = orthoProjection(Matrix4(), -400, 300);
    EXPECT_EQ(m[0], 2.0f / -400);
    EXPECT_EQ(m[5], 2.0f / 300);
    // -400 * (2 / -400) - 1 = 1: the scale is negative while the translation stays -1, so x = 0
    // still lands on the left clip edge.
    const Vector4 left = m * Vector4(-400, 0, 0, 1);
    EXPECT_FLOAT_EQ(left.x, 1);
}
} // namespace
