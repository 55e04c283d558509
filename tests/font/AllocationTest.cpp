// Drawing and measuring allocate nothing once every character and pair of the text has been met;
// the UTF-8 entries allocate nothing at all.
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

// Valid, missing and ill-formed characters, as UTF-8.
const char* const utf8Texts[] = {"Vertex Count: 24", "\xC3\x85\xC3\xA9 \x01\x7F\xE2\x82\xAC",
                                 "\xFF\xC3 \xF0\x9F\x98\x80\xED\xA0\x80"};

long utf8AllocationsDuring(BitmapFontData& font, bool draw)
{
    const long before = allocationCount();
    for (const char* text : utf8Texts)
    {
        if (draw)
            font.drawTextUtf8(1, 1, text);
        else
            font.getTextWidthUtf8(text);
    }
    return allocationCount() - before;
}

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

TEST(FontAllocation, MeasuringUtf8NeverAllocates)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    EXPECT_EQ(utf8AllocationsDuring(font, false), 0);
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
        // Once the driver has built what its first draws need, UTF-8 text allocates nothing,
        // met or not.
        EXPECT_EQ(utf8AllocationsDuring(font, true), 0);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
