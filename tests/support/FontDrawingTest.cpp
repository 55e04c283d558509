/*
 * Opens one hidden GLFW window per suite, gives each test an offscreen target in its context, and
 * compares pictures pixel by pixel. The suite's setup has to run first, since openTarget needs the
 * shared window. The comparison uses no GL state.
 */
#include "FontDrawingTest.h"

#include <cstddef>
#include <string>

#include <viewer/font/BitmapFontData.h>

GLFWwindow* FontDrawingTest::window = nullptr;

void FontDrawingTest::SetUpTestSuite()
{
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    window = openHiddenWindow(64, 64, "font drawing test");
    BitmapFontData::setContextQuery(currentGlfwContext);
}

void FontDrawingTest::TearDownTestSuite()
{
    // Taken back before glfwTerminate, so the font no longer asks GLFW once it has shut down.
    BitmapFontData::setContextQuery(nullptr);
    if (window)
        glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

void FontDrawingTest::openTarget(int width, int height)
{
    ASSERT_NE(window, nullptr);
    target = std::make_unique<OffscreenTarget>(width, height);
    ASSERT_TRUE(target->complete());
    glViewport(0, 0, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

::testing::AssertionResult samePixels(const Picture& got, const Picture& want)
{
    // Must come first: the loop below indexes both pictures by want's pixel count.
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << "the pictures differ in size";
    int differing = 0, inked = 0;
    std::string where;
    const std::size_t width = static_cast<std::size_t>(want.width);
    for (std::size_t i = 0; i < want.pixels.size(); ++i)
    {
        const Rgba& a = got.pixels[i];
        const Rgba& b = want.pixels[i];
        inked += b.a != 0;
        // Only a differing pixel reaches the increment, and only the first five are listed: index
        // 130 at width 64 is (2, 2).
        if ((a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) && ++differing <= 5)
            where += " (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
    }
    // Two blank pictures would otherwise count as a match.
    if (inked == 0)
        return ::testing::AssertionFailure() << "nothing was drawn";
    if (differing == 0)
        return ::testing::AssertionSuccess() << inked << " inked pixels match";
    return ::testing::AssertionFailure() << differing << " pixels differ:" << where;
}
