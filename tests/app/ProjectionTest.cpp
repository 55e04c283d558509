// The scene's perspective projection, built as a value: no context, no window.
#include <cmath>

#include <gtest/gtest.h>

#include "Projection.h"

namespace
{
TEST(PerspectiveProjection, ElementsFor800x600)
{
    const Matrix4 m = perspectiveProjection(Matrix4(), 800, 600);
    // The sixteen values run column by column: elements 0 and 5 scale x and y, and element 11 is
    // the -1 that puts -z into w. Element 0 is element 5 divided by the aspect ratio: 2.7474773 *
    // 600 / 800 = 2.0606079.
    const float expected[16] = {2.0606079f, 0, 0,          0,  0, 2.7474773f, 0,           0,
                                0,          0, -1.002002f, -1, 0, 0,          -0.2002002f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-5) << i;
}

TEST(PerspectiveProjection, WiderWindowWidensTheViewOnly)
{
    const Matrix4 narrow = perspectiveProjection(Matrix4(), 800, 600);
    const Matrix4 wide = perspectiveProjection(Matrix4(), 1600, 600);
    // Twice the width at the same height doubles the aspect ratio, which halves the x scale; the y
    // scale does not depend on the width, so it is compared exactly.
    EXPECT_NEAR(wide[0], narrow[0] / 2, 1e-6);
    EXPECT_EQ(wide[5], narrow[5]);
}

struct EmptySize
{
    int width, height;
};

class PerspectiveWithoutArea : public testing::TestWithParam<EmptySize>
{
};

TEST_P(PerspectiveWithoutArea, GivesThePreviousMatrixBackAndTheNextSizeRestoresIt)
{
    const Matrix4 previous = perspectiveProjection(Matrix4(), 800, 600);
    const Matrix4 kept = perspectiveProjection(previous, GetParam().width, GetParam().height);
    EXPECT_EQ(kept, previous);
    const Matrix4 restored = perspectiveProjection(kept, 1000, 500);
    // The new aspect ratio is 1000 / 500 = 2, hence the division by 2.
    EXPECT_NEAR(restored[0], 2.7474773f / 2, 1e-5);
    EXPECT_TRUE(std::isfinite(restored[0]));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PerspectiveWithoutArea,
                         testing::Values(EmptySize{800, 0}, EmptySize{0, 600}, EmptySize{0, 0},
                                         EmptySize{-3, 600}));
} // namespace
