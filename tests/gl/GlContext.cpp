/*
 * Runs the GL tests inside one window: GLFW starts first, the window is stored in the shared
 * variable before any test runs, and the window system ends after the last one, whether or not
 * tests failed. For those tests, sceneBox measures a picture along one row and one column.
 */
#include <iostream>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "HiddenWindow.h"

bool isLit(const Rgba& p, int threshold)
{
    return p.r > threshold || p.g > threshold || p.b > threshold;
}

Box sceneBox(const Picture& picture, int threshold)
{
    Box box;
    const int row = picture.height / 2, column = picture.width / 2 + 100;
    for (int x = 0; x < picture.width; ++x)
        if (isLit(picture.at(x, row), threshold))
        {
            // Right starts below left, so only the first lit pixel sets left; dark gaps further on
            // stay inside the box.
            box.left = box.right < box.left ? x : box.left;
            box.right = x;
        }
    for (int y = 0; y < picture.height; ++y)
        if (isLit(picture.at(column, y), threshold))
        {
            box.bottom = box.top < box.bottom ? y : box.bottom;
            box.top = y;
        }
    // One line without lit pixels makes the whole result empty.
    if (box.right < box.left || box.top < box.bottom)
        return Box();
    return box;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!glfwInit())
    {
        std::cout << "GL tests: GLFW failed to initialise (no display?)" << std::endl;
        return 1;
    }
    window = openHiddenWindow(800, 600, "gl_tests");
    if (!window)
    {
        glfwTerminate();
        return 1;
    }
    const int failed = RUN_ALL_TESTS();
    // As main ends; bmFont is destroyed at exit, when no context is left.
    terminateWindowSystem();
    return failed;
}
