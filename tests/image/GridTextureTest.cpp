// The scene texture made at build time must read as an upright 512 x 512
// picture whose marked cell is at the top left.
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

#include "GridLayout.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::vector<unsigned char> pixelAt(const Image::Bmp& bmp, int x, int y)
{
    const unsigned char* p = bmp.getRgbData() + (size_t(y) * size_t(bmp.getWidth()) + x) * 3;
    return {p[0], p[1], p[2]};
}

std::vector<unsigned char> rgb(const GridColour& c)
{
    return {c.r, c.g, c.b};
}

TEST(GridTexture, IsAnUpright512By512PictureMarkedTopLeft)
{
    Image::Bmp bmp;
    ASSERT_TRUE(bmp.read(GRID_BMP_PATH)) << bmp.getErrorMessage();
    EXPECT_EQ(bmp.getWidth(), GRID_SIZE);
    EXPECT_EQ(bmp.getHeight(), GRID_SIZE);
    EXPECT_EQ(bmp.getBitCount(), 24);

    // Rows stored bottom-up, like ordinary files.
    const std::vector<unsigned char> file = []
    {
        std::vector<unsigned char> bytes(26);
        std::FILE* f = std::fopen(GRID_BMP_PATH, "rb");
        EXPECT_NE(f, nullptr);
        if (f)
        {
            EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        return bytes;
    }();
    EXPECT_LT(file[25], 0x80) << "height is negative: rows stored top-down";

    const std::vector<unsigned char> red = rgb(GRID_TOP_LEFT);
    const std::vector<unsigned char> green = rgb(GRID_TOP_SECOND);
    EXPECT_EQ(pixelAt(bmp, 30, 30), red);
    EXPECT_EQ(pixelAt(bmp, 94, 30), green);
    // Neither mark anywhere a flip or a mirror would put it.
    for (int x : {30, 94, 418, 481})
    {
        EXPECT_NE(pixelAt(bmp, x, 481), red);
        EXPECT_NE(pixelAt(bmp, x, 481), green);
    }
    EXPECT_NE(pixelAt(bmp, 481, 30), red);
    EXPECT_NE(pixelAt(bmp, 418, 30), green);
    // A light grid line crosses the picture.
    EXPECT_EQ(pixelAt(bmp, 300, 128), rgb(GRID_LINE));
    EXPECT_EQ(pixelAt(bmp, 300, 300), rgb(GRID_BACKGROUND));
}

} // namespace
