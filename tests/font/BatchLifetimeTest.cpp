// TextBatch across contexts and over time: drawn in a second context (sharing objects with the
// first or not) it draws there as drawTextUtf8 does, and the memory it keeps, and drawTextBox's
// after a long text, is given back.
#include <malloc.h>

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "FontDrawingTest.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextBatch.h>

namespace
{

using viewer::TextBatch;
using viewer::TextStyle;

constexpr int TARGET_WIDTH = 200;
constexpr int TARGET_HEIGHT = 60;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool OWN_ALLOCATOR = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool OWN_ALLOCATOR = true;
#else
constexpr bool OWN_ALLOCATOR = false;
#endif
#else
constexpr bool OWN_ALLOCATOR = false;
#endif

class BatchLifetime : public FontDrawingTest
{
protected:
    void SetUp() override
    {
        openTarget(TARGET_WIDTH, TARGET_HEIGHT);
        ASSERT_TRUE(loadCourier(font));
    }

    static bool loadCourier(BitmapFontData& into)
    {
        if (!into.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20))
            return false;
        into.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
        return true;
    }

    BitmapFontData font;
};

// Two labels of font drawn by the batch, then one by one by the reference's drawTextUtf8 on the
// cleared target: the same pixels, and no OpenGL error on the way.
::testing::AssertionResult drawsAsOneByOne(TextBatch& batch, BitmapFontData& font,
                                           BitmapFontData& reference, OffscreenTarget& target)
{
    const float rgba[4] = {0.9f, 0.6f, 0.3f, 0.8f};
    target.clear();
    batch.clear();
    batch.add(font, 10, 40, "In this context", TextStyle(), rgba);
    batch.add(font, 30, 15, "and 2 labels", TextStyle(), rgba);
    batch.draw();
    glFinish();
    const Picture batched = target.read();
    const GLenum error = glGetError();

    target.clear();
    reference.setColor(rgba);
    reference.drawTextUtf8(10, 40, "In this context");
    reference.drawTextUtf8(30, 15, "and 2 labels");
    glFinish();
    if (error != GL_NO_ERROR)
        return ::testing::AssertionFailure() << "the batch's draw left OpenGL error " << error;
    return samePixels(batched, target.read());
}

// ---------------------------------------------------------------------------
// Contexts
// ---------------------------------------------------------------------------
TEST_F(BatchLifetime, ABatchDrawsInEachContextItIsDrawnInSharingObjectsOrNot)
{
    for (bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "sharing" : "not sharing");
        TextBatch batch;
        EXPECT_TRUE(drawsAsOneByOne(batch, font, font, *target)); // its objects made here
        GLFWwindow* second = openHiddenWindow(64, 64, "second context", shared ? window : nullptr);
        ASSERT_NE(second, nullptr);
        {
            OffscreenTarget there(TARGET_WIDTH, TARGET_HEIGHT);
            glViewport(0, 0, TARGET_WIDTH, TARGET_HEIGHT);
            // A font's own vertex array is its first context's too: the one drawTextUtf8 draws
            // with there is loaded there. Sharing, the batch draws the first font's textures.
            BitmapFontData own;
            ASSERT_TRUE(loadCourier(own));
            BitmapFontData& batched = shared ? font : own;
            EXPECT_TRUE(drawsAsOneByOne(batch, batched, own, there));

            glfwMakeContextCurrent(window); // back and forth: each keeps its own objects
            EXPECT_TRUE(drawsAsOneByOne(batch, font, font, *target));
            glfwMakeContextCurrent(second);
            EXPECT_TRUE(drawsAsOneByOne(batch, batched, own, there));

            batch.release(); // the second context's, now; made again by the next draw
            EXPECT_TRUE(drawsAsOneByOne(batch, batched, own, there));
        }
        glfwDestroyWindow(second);
        glfwMakeContextCurrent(window);
        EXPECT_TRUE(drawsAsOneByOne(batch, font, font, *target));
    }
}

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------
std::string longText(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text;
}

TEST_F(BatchLifetime, TrimGivesBackWhatTheBatchKeptAndTheNextFrameDrawsAsBefore)
{
    TextBatch batch;
    const float white[4] = {1, 1, 1, 1};
    const std::string text = longText(20000);
    const TextStyle style;
    batch.add(font, 0, 30, text.c_str(), style, white);
    batch.draw();
    const std::size_t quads = batch.quadCount();
    // Each quad's four vertices of 20 bytes in the batch, again in the vertex buffer, and its
    // six indices.
    EXPECT_GE(batch.keptBytes(), quads * (80 + 80 + 24));

    batch.trim(0); // the strings stay: what they need is kept
    target->clear();
    batch.draw();
    glFinish();
    const Picture held = target->read();
    batch.clear();
    batch.trim(0);
    EXPECT_LT(batch.keptBytes(), 4096u);

    target->clear();
    batch.add(font, 0, 30, text.c_str(), style, white);
    batch.draw();
    glFinish();
    EXPECT_TRUE(samePixels(target->read(), held));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BatchLifetime, TrimWithinWhatTheBatchKeepsAllocatesNothing)
{
    TextBatch batch;
    const float white[4] = {1, 1, 1, 1};
    batch.add(font, 0, 30, "a short label", TextStyle(), white);
    batch.draw();
    const std::size_t kept = batch.keptBytes();
    batch.clear();
    batch.trim(4096);
    EXPECT_EQ(batch.keptBytes(), kept);
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // the arenas' blocks in use and the mapped ones
}

// 200,000 bytes of prose wrapped at 300 pixels: about 160,000 glyphs, which once kept about
// 440 bytes each for the font's life. The driver holds the buffer of the last draw until the
// next one (Mesa does), so the next frame's box comes before the count.
TEST_F(BatchLifetime, ALongTextInABoxLeavesAtMostAScreenfulBehindForTheFontsLife)
{
    if (OWN_ALLOCATOR)
        GTEST_SKIP() << "the sanitizer's allocator keeps its own accounts, not malloc's";
    TextStyle wrapped;
    wrapped.wrapWidth = 300;
    const std::string text = longText(200000);
    const char* const label = "A first box makes the batch and its objects";
    font.drawTextBox(10, 50, label, wrapped);
    glFinish();
    const std::size_t before = heapInUse();
    font.drawTextBox(10, 50, text.c_str(), wrapped);
    font.drawTextBox(10, 50, label, wrapped);
    glFinish();
    const std::size_t after = heapInUse();
    EXPECT_LT(after, before + 4 * 1024 * 1024) << "kept " << (after - before) << " bytes";
}

} // namespace
