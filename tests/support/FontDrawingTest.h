// FontDrawingTest.h: the fixture of the tests that draw text on a real context: one hidden window
// for the whole suite, the font told to ask GLFW which context is current, and an offscreen target
// for each test.
//
//     class FontRender : public FontDrawingTest
//     {
//         void SetUp() override { openTarget(128, 64); }
//     };
//     TEST_F(FontRender, ...) { ... font.drawText(0, 0, "A"); target->readChannel(0) ... }
//
// A window that cannot be made fails every test of the suite in its SetUp, with the opener's line.
#ifndef VIEWER_TESTS_FONT_DRAWING_TEST_H
#define VIEWER_TESTS_FONT_DRAWING_TEST_H

#include <memory>

#include <gtest/gtest.h>

#include "HiddenWindow.h"
#include "OffscreenTarget.h"

class FontDrawingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // For SetUp: a width x height target, bound and cleared, the viewport on it and the unpack
    // alignment the viewer keeps (4).
    void openTarget(int width, int height);
    void TearDown() override { target.reset(); }

    static GLFWwindow* window;
    std::unique_ptr<OffscreenTarget> target;
};

// Every pixel of got equals want's, and want has ink: the message counts what matched, or says
// how many differ and where the first five are (x, y, GL's origin), or that nothing was drawn.
::testing::AssertionResult samePixels(const Picture& got, const Picture& want);

#endif
