// Drawing and measuring allocate nothing once every character and pair of the text has been met.
// Counts every operator new of the program while a pass runs; the driver's own C allocations are
// not ours and are not counted.
#include <gtest/gtest.h>

#include "CountingNew.h"
#include "HiddenWindow.h"
#include "OffscreenTarget.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

const char* const texts[] = {"Vertex Count: 24", " Index Count: 36",
                             "Press D key to change drawing mode.", "\xC5\xE9 \x01\x7F\x80"};

long allocationsDuring(BitmapFontData& font, bool draw)
{
    const long before = allocationCount();
    for (const char* text : texts)
    {
        if (draw)
            font.drawText(1, 1, text);
        else
            font.getTextWidth(text);
    }
    return allocationCount() - before;
}

TEST(FontAllocation, MeasuringAllocatesNothingOnceTheTextWasMet)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    EXPECT_GT(allocationsDuring(font, false), 0); // the pairs and missing glyphs are added
    EXPECT_EQ(allocationsDuring(font, false), 0);
}

TEST(FontAllocation, DrawingAllocatesNothingOnceTheTextWasMet)
{
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    GLFWwindow* window = openHiddenWindow(64, 64, "font_allocation_test");
    ASSERT_NE(window, nullptr);
    {
        OffscreenTarget target(256, 64);
        glViewport(0, 0, 256, 64);
        BitmapFontData font;
        ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
        font.setWindowSize(256, 64);
        EXPECT_GT(allocationsDuring(font, true), 0);
        EXPECT_EQ(allocationsDuring(font, true), 0);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
