// Drawing and measuring allocate nothing, missing characters and pairs included; nor do the
// UTF-8 entries.
// Counts every operator new of the program while a pass runs; the driver's own C allocations are
// not ours and are not counted.
#include <gtest/gtest.h>

#include "CountingNew.h"
#include "HiddenWindow.h"
#include "OffscreenTarget.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextLayout.h>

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

TEST(FontAllocation, MeasuringAllocatesNothingEvenForMissingCharactersAndPairs)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    EXPECT_EQ(allocationsDuring(font, false), 0); // nothing is added to the tables
    EXPECT_EQ(allocationsDuring(font, false), 0);
}

TEST(FontAllocation, MeasuringUtf8NeverAllocates)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    EXPECT_EQ(utf8AllocationsDuring(font, false), 0);
}

// Wrapped Latin and CJK text once the thread's line iterator is open, and Hebrew with Arabic
// (whose paragraph keeps its bidi levels in the thread's arrays, grown by the first pass and
// kept).
TEST(FontAllocation, MeasuringALayoutAllocatesNothingOnceItsArraysHaveGrown)
{
    BitmapFontData font;
    font.parseDescriptor(fontCourier20);
    viewer::TextStyle style;
    style.wrapWidth = 120;
    style.align = viewer::TextAlign::Justify;
    style.maxLines = 3;
    style.overflow = viewer::TextOverflow::Ellipsis;
    const char* const ltr[] = {"The quick brown fox jumps over the lazy dog, soft\xC2\xADhyphen",
                               "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xAD\xE6\x96\x87"};
    viewer::layoutTextUtf8(font, ltr[0], style); // opens the thread's line iterator
    long before = allocationCount();
    for (const char* text : ltr)
        viewer::layoutTextUtf8(font, text, style);
    EXPECT_EQ(allocationCount() - before, 0);

    const char* bidi = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 (x)";
    viewer::layoutTextUtf8(font, bidi, style);
    before = allocationCount();
    viewer::layoutTextUtf8(font, bidi, style);
    EXPECT_EQ(allocationCount() - before, 0);
}

TEST(FontAllocation, DrawingAllocatesNothingOnceTheDriverIsReadyAndAddsNoEntries)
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
        const std::size_t glyphs = font.characters.size();
        const std::size_t pairs = font.kernings.size();
        allocationsDuring(font, true); // the driver builds what its first draws need
        EXPECT_EQ(allocationsDuring(font, true), 0);
        EXPECT_EQ(font.characters.size(), glyphs); // the missing characters were not added
        EXPECT_EQ(font.kernings.size(), pairs);
        // Once the driver has built what its first draws need, UTF-8 text allocates nothing,
        // met or not.
        EXPECT_EQ(utf8AllocationsDuring(font, true), 0);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
