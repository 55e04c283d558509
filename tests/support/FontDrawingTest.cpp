#include "FontDrawingTest.h"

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
