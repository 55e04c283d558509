// The cursor callback, called as GLFW calls it: it changes only the shared
// camera state, so no window is needed.
#include <gtest/gtest.h>

#include "App.h"
#include "Input.h"

namespace
{
struct Motion
{
    const char* name;
    bool left, right;
    double pressX, pressY, x, y;
    float angleX, angleY, distance;
    double mouseX, mouseY;
};

class CursorMotion : public testing::TestWithParam<Motion>
{
protected:
    void SetUp() override { initSharedMem(); }
};

TEST_P(CursorMotion, ChangesTheCameraAsTheButtonsSay)
{
    const Motion& m = GetParam();
    mouseLeftDown = m.left;
    mouseRightDown = m.right;
    mouseX = m.pressX;
    mouseY = m.pressY;
    cursorPosCallback(nullptr, m.x, m.y);
    EXPECT_FLOAT_EQ(cameraAngleX, m.angleX);
    EXPECT_FLOAT_EQ(cameraAngleY, m.angleY);
    EXPECT_FLOAT_EQ(cameraDistance, m.distance);
    EXPECT_EQ(mouseX, m.mouseX);
    EXPECT_EQ(mouseY, m.mouseY);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, CursorMotion,
    testing::Values(Motion{"LeftRight90", true, false, 400, 300, 490, 300, 0, 90, 2, 490, 300},
                    Motion{"LeftDown45", true, false, 400, 300, 400, 345, 45, 0, 2, 400, 345},
                    // Ten units down from the start puts the eye at the cube's centre.
                    Motion{"RightDown10", false, true, 400, 300, 400, 310, 0, 0, 0, 400, 310},
                    Motion{"RightUp10", false, true, 400, 300, 420, 290, 0, 0, 4, 400, 290},
                    // The turn takes up the vertical motion first: no change of distance.
                    Motion{"BothDiagonal", true, true, 400, 300, 430, 320, 20, 30, 2, 430, 320},
                    Motion{"NoButton", false, false, 400, 300, 500, 100, 0, 0, 2, 400, 300}),
    [](const testing::TestParamInfo<Motion>& info) { return std::string(info.param.name); });

TEST(CursorPosCallback, AnglesAndDistanceAreNeitherLimitedNorWrapped)
{
    initSharedMem();
    mouseLeftDown = true;
    cursorPosCallback(nullptr, 1000, 0);
    cursorPosCallback(nullptr, 2000, 0);
    EXPECT_FLOAT_EQ(cameraAngleY, 2000);
    mouseLeftDown = false;
    mouseRightDown = true;
    mouseY = 0;
    cursorPosCallback(nullptr, 0, 50);
    EXPECT_FLOAT_EQ(cameraDistance, -8);
}
} // namespace
