// The start-up pieces beside main that need no window: the shared state's
// defaults and the error callback's line.
#include <gtest/gtest.h>

#include "App.h"

namespace
{
TEST(Startup, SharedStateStartsAtItsDefaults)
{
    cameraDistance = 9;
    drawMode = 2;
    mouseLeftDown = true;
    EXPECT_TRUE(initSharedMem());
    EXPECT_EQ(cameraDistance, 2.0f);
    EXPECT_EQ(drawMode, 0);
    EXPECT_FALSE(mouseLeftDown);
    EXPECT_EQ(windowWidth, 800);
    EXPECT_EQ(fbHeight, 600);
    EXPECT_EQ(vboId, 0u);
}

TEST(Startup, ErrorCallbackWritesTheDescriptionOnly)
{
    testing::internal::CaptureStdout();
    errorCallback(65544, "X11: something failed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR]: X11: something failed\n");
}
} // namespace
