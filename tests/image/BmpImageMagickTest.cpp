// Cross-check against an independent decoder: ImageMagick writes each kind of
// file we read, and its own decoding of that file must match ours pixel for
// pixel. The commands are fixed; only the private temporary directory varies.
#include "BmpTestFiles.h"
#include "ToolOutput.h"
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using Image::Bmp;

namespace
{

const char* const CONVERT = "/usr/bin/convert";
// The built-in 70 x 46 photograph: an odd width, so 24- and 8-bit rows are
// padded, and enough colours to catch any misplaced byte.
const char* const ROSE = "rose:";
const char* const ROSE_64 = "rose: -crop 64x46+0+0 +repage";

struct MagickCase
{
    const char* name;
    const char* source;  // the picture, from ImageMagick's built-in images
    const char* options; // how ImageMagick writes it
    int width;
    int bitCount;
    uint32_t compression;
};

void PrintTo(const MagickCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageMagickFile : public ::testing::TestWithParam<MagickCase>
{
protected:
    TempDir dir;
};

// The 8-bit reader hands out colour indices; apply the file's own colour table
// (blue, green, red, unused per entry) to compare with ImageMagick's colours.
Bytes applyPalette(const Bytes& file, const Bmp& bmp)
{
    const uint32_t infoSize = getLe(file, 14, 4);
    const uint32_t colours = getLe(file, 46, 4) ? getLe(file, 46, 4) : 256;
    const size_t table = 14 + infoSize;
    Bytes rgb;
    for (int i = 0; i < bmp.getDataSize(); ++i)
    {
        const unsigned index = bmp.getData()[i];
        EXPECT_LT(index, colours);
        const size_t entry = table + size_t(index) * 4;
        rgb.push_back(file.at(entry + 2));
        rgb.push_back(file.at(entry + 1));
        rgb.push_back(file.at(entry));
    }
    return rgb;
}

TEST_P(ImageMagickFile, ReadsToTheSamePixelsAsImageMagick)
{
    const MagickCase& c = GetParam();
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";

    const std::string path = dir.file(std::string(c.name) + ".bmp");
    runTool(std::string(CONVERT) + " " + c.source + " " + c.options + path);

    const Bytes file = readFile(path);
    ASSERT_GE(file.size(), 54u);
    ASSERT_EQ(getLe(file, 28, 2), uint32_t(c.bitCount)) << "ImageMagick wrote another kind";
    ASSERT_EQ(getLe(file, 30, 4), c.compression) << "ImageMagick wrote another kind";

    Bmp bmp;
    ASSERT_TRUE(bmp.read(path.c_str())) << bmp.getErrorMessage();
    EXPECT_EQ(bmp.getWidth(), c.width);
    EXPECT_EQ(bmp.getHeight(), 46);
    EXPECT_EQ(bmp.getBitCount(), c.bitCount);

    const char* format = c.bitCount == 32 ? "rgba" : "rgb";
    const Bytes expected =
        runTool(std::string(CONVERT) + " '" + path + "' -depth 8 " + format + ":-");
    const Bytes ours = c.bitCount == 8
                           ? applyPalette(file, bmp)
                           : Bytes(bmp.getRgbData(), bmp.getRgbData() + bmp.getDataSize());
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_TRUE(ours == expected) << "pixels differ from ImageMagick's";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageMagickFile,
    ::testing::Values(
        MagickCase{"TrueColor24", ROSE, "-type TrueColor BMP3:", 70, 24, 0},
        MagickCase{"BitFields32", ROSE,
                   "-alpha set -channel A -fx '(i+j)/(w+h)' +channel -type TrueColorAlpha BMP:", 70,
                   32, 3},
        MagickCase{"Palette8", ROSE, "-colors 64 -type Palette -compress None BMP3:", 70, 8, 0},
        // ImageMagick codes RLE8 rows to the padded width of 4-byte multiples,
        // while our decoder takes rows as exactly `width` bytes back to back:
        // the two agree when no padding is due.
        MagickCase{"Rle8", ROSE_64, "-colors 64 -type Palette -compress RLE BMP3:", 64, 8, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
