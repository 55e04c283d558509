// A program that loads OpenGL through a loader of its own never fills in glad's entry points,
// which the font calls through. This program has none loaded (and no context at all): every load
// must be refused with the reason, and nothing may call through a null pointer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

const std::string MISSING = "OpenGL entry points are not loaded: call gladLoadGL(...) with the "
                            "window system's loader first.";

TEST(FontWithoutLoader, EveryLoadIsRefusedWithTheReasonAndNothingDraws)
{
    char path[] = "/tmp/font_without_loader_XXXXXX.fnt";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    FILE* file = fdopen(fd, "w");
    std::fputs("common lineHeight=20 base=15 scaleW=256 scaleH=80\n", file);
    std::fclose(file);

    viewer::BitmapFontData font;
    EXPECT_FALSE(font.loadFont(fontCourier20, bitmapCourier20));
    EXPECT_EQ(font.getErrorMessage(), MISSING);
    EXPECT_FALSE(font.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20));
    EXPECT_FALSE(font.loadFontFile(path));
    EXPECT_EQ(font.getErrorMessage(), MISSING);
    std::remove(path);

    EXPECT_TRUE(font.textureIds.empty());
    EXPECT_EQ(font.progId, 0u);
    font.setWindowSize(800, 600);
    EXPECT_EQ(font.drawText(10, 10, "AB"), 0);
    EXPECT_EQ(font.drawTextUtf8(10, 10, "AB"), 0);
    font.release();
}

} // namespace
