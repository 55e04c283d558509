// Layout and batches when memory runs out, without OpenGL: this program's operator new fails on
// request, and neither layoutTextUtf8 nor TextBatch::add may throw or keep half a text.
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/font/TextBatch.h>
#include <viewer/font/TextLayout.h>

namespace
{
bool failing = false; // while set, every throwing allocation fails
} // namespace

void* operator new(std::size_t size)
{
    if (!failing)
    {
        if (void* p = std::malloc(size ? size : 1))
            return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

class OutOfMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font.parseDescriptor("common lineHeight=10 base=8 scaleW=64 scaleH=64\n"
                             "char id=65 x=0 y=0 width=5 height=8 xadvance=6 page=0\n");
        font.textureIds.assign(1, 1u); // a made-up name: nothing here calls OpenGL
    }
    void TearDown() override { failing = false; }

    BitmapFontData font;
};

TEST_F(OutOfMemory, LayoutLeavesTheQuadsAsTheyWereAndStillGivesTheBounds)
{
    std::vector<viewer::GlyphQuad> quads;
    viewer::layoutTextUtf8(font, "A", viewer::TextStyle(), &quads);
    quads.shrink_to_fit();
    ASSERT_EQ(quads.size(), 1u);
    const float left = quads[0].x0;

    failing = true;
    const viewer::TextBounds bounds =
        viewer::layoutTextUtf8(font, "AAAA\nAA", viewer::TextStyle(), &quads);
    failing = false;
    EXPECT_EQ(bounds.lineCount, 2);
    EXPECT_EQ(bounds.width, 24);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].x0, left);
}

TEST_F(OutOfMemory, ABatchRefusesTheWholeStringAndTakesTheNextOne)
{
    const float white[4] = {1, 1, 1, 1};
    viewer::TextBatch batch;
    // Room for 16 quads kept from a first frame, so that the refused string fits partly.
    ASSERT_TRUE(batch.add(font, 0, 0, "AAAAAAAAAAAAAAAA", viewer::TextStyle(), white));
    batch.clear();
    ASSERT_TRUE(batch.add(font, 0, 0, "A", viewer::TextStyle(), white));

    failing = true;
    viewer::TextBounds bounds;
    EXPECT_FALSE(
        batch.add(font, 0, 0, "AAAAAAAAAAAAAAAAAAAA", viewer::TextStyle(), white, &bounds));
    failing = false;
    EXPECT_STRNE(batch.getErrorMessage(), "No error.");
    EXPECT_EQ(bounds.width, 120); // laid out all the same
    EXPECT_EQ(batch.quadCount(), 1u);

    EXPECT_TRUE(batch.add(font, 0, 0, "AA", viewer::TextStyle(), white));
    EXPECT_STREQ(batch.getErrorMessage(), "No error.");
    EXPECT_EQ(batch.quadCount(), 3u);
}

TEST_F(OutOfMemory, AFirstStringRefusedLeavesAnEmptyBatch)
{
    const float white[4] = {1, 1, 1, 1};
    viewer::TextBatch batch;
    failing = true;
    EXPECT_FALSE(batch.add(font, 0, 0, "AAA", viewer::TextStyle(), white));
    failing = false;
    EXPECT_EQ(batch.quadCount(), 0u);
    EXPECT_TRUE(batch.add(font, 0, 0, "A", viewer::TextStyle(), white));
    EXPECT_EQ(batch.quadCount(), 1u);
}

} // namespace
