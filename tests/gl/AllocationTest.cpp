// The frame path, the overlay's text included, runs many times a second; it
// must not allocate.
#include "CountingNew.h"
#include "SceneFixture.h"

namespace
{
using AllocationTest = SceneFixture;

TEST_F(AllocationTest, FrameAndInputDoNotAllocate)
{
    OffscreenTarget target;
    // The driver (llvmpipe compiles with LLVM, in C++) builds its code for
    // each drawing mode and blend state on first use. The text leaves
    // blending on, so only from the second cycle on is the filled cube drawn
    // with it: two cycles let the driver meet every state.
    const auto cycle = []
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            mouseLeftDown = true;
            cursorPosCallback(window, 400 + mode, 300);
            frame(0.0);
            keyCallback(window, GLFW_KEY_D, 0, GLFW_PRESS, 0);
        }
        glFinish();
    };
    cycle();
    cycle();
    const long before = allocationCount();
    cycle();
    EXPECT_EQ(allocationCount() - before, 0);
}
} // namespace
