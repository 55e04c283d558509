// decodeBmp against two independent decoders, on files that ImageMagick and
// Pillow write: OS/2 1.x, 40-byte and 124-byte headers, 1-, 4- and 8-bit
// colour tables, RLE8, 16-bit masks, 24 bits and 32 bits with alpha. Each
// file is decoded by the tools that decode it correctly and must match them
// pixel for pixel. The commands are fixed; only the private directory varies.
//
// Fault shown: any header kind, depth or compression that a real encoder
// writes and that we decode differently from the tools.
#include "BmpTestFiles.h"
#include "ToolOutput.h"
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Image::decodeBmp;
using Image::Picture;

namespace
{

const char* const CONVERT = "/usr/bin/convert";
const char* const PYTHON = "/usr/bin/python3"; // Debian's, which has python3-pil

// ImageMagick's built-in 70 x 46 photograph: an odd width, so rows of every
// depth are padded, and enough colours to catch any misplaced byte.
const char* const ROSE = "rose:";
// The same with an alpha ramp across it.
const char* const ROSE_ALPHA = "rose: -alpha set -channel A -fx '(i+j)/(w+h)' +channel";
// With alpha in two steps, for a 1-bit alpha mask.
const char* const ROSE_HALF = "rose: -alpha set -channel A -fx 'i>w/2' +channel";

// Pillow reads the rose from a PPM file that ImageMagick writes next to it.
const char* const PILLOW_SAVE = "import sys; from PIL import Image; "
                                "im = Image.open(sys.argv[1]); ";

enum Decoders
{
    MAGICK = 1,
    PILLOW = 2,
};

struct CrossCase
{
    const char* name;
    bool byPillow;       // written by Pillow, else by ImageMagick
    const char* source;  // ImageMagick: the picture; Pillow: unused
    const char* options; // ImageMagick: options and format; Pillow: the save code
    uint32_t infoSize;
    int bitCount;
    uint32_t compression;
    int decoders; // which tools decode this kind correctly
};

void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << c.name;
}

// ImageMagick and Pillow widen an n-bit channel by copying its top bits down
// (or shifting), where the format's rule is round(v * 255 / (2^n - 1)): the
// n-bit value they decoded is taken back and scaled by the rule.
void rescale(Bytes& rgba, const uint32_t masks[4])
{
    for (int channel = 0; channel < 4; ++channel)
    {
        const int n = __builtin_popcount(masks[channel]);
        if (n == 0 || n >= 8)
            continue;
        const unsigned top = (1u << n) - 1;
        for (size_t i = size_t(channel); i < rgba.size(); i += 4)
        {
            const unsigned v = rgba[i] >> (8 - n);
            rgba[i] = (unsigned char)((v * 255 * 2 + top) / (top * 2));
        }
    }
}

class CrossCheck : public ::testing::TestWithParam<CrossCase>
{
protected:
    TempDir dir;
};

TEST_P(CrossCheck, DecodesAsTheToolsThatAreRight)
{
    const CrossCase& c = GetParam();
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0)
        << "Pillow is not installed (Debian package python3-pil)";

    const std::string path = dir.file(std::string(c.name) + ".bmp");
    if (c.byPillow)
    {
        const std::string ppm = dir.file("rose.ppm");
        runTool(std::string(CONVERT) + " rose: " + ppm);
        runTool(std::string(PYTHON) + " -c \"" + PILLOW_SAVE + c.options + "\" '" + ppm + "' '" +
                path + "'");
    }
    else
    {
        runTool(std::string(CONVERT) + " " + c.source + " " + c.options + path);
    }

    const Bytes file = readFile(path);
    ASSERT_GE(file.size(), 26u);
    const uint32_t infoSize = getLe(file, 14, 4);
    ASSERT_EQ(infoSize, c.infoSize) << "the tool wrote another kind";
    ASSERT_EQ(getLe(file, infoSize == 12 ? 24 : 28, 2), uint32_t(c.bitCount))
        << "the tool wrote another kind";
    if (infoSize > 12)
    {
        ASSERT_EQ(getLe(file, 30, 4), c.compression) << "the tool wrote another kind";
    }
    uint32_t masks[4] = {};
    for (int i = 0; c.compression == 3 && infoSize >= 56 && i < 4; ++i)
        masks[i] = getLe(file, 54 + 4 * size_t(i), 4);

    Picture picture;
    std::string error;
    ASSERT_TRUE(decodeBmp(path.c_str(), picture, &error)) << error;
    EXPECT_EQ(picture.width, 70);
    EXPECT_EQ(picture.height, 46);
    const Bytes ours(picture.rgba(), picture.rgba() + picture.byteSize());

    int compared = 0;
    for (int decoder : {MAGICK, PILLOW})
    {
        if (!(c.decoders & decoder))
            continue;
        Bytes theirs = decoder == MAGICK ? magickRgba(path) : pillowRgba(path);
        rescale(theirs, masks);
        const char* tool = decoder == MAGICK ? "ImageMagick" : "Pillow";
        ASSERT_EQ(theirs.size(), ours.size()) << tool;
        EXPECT_TRUE(theirs == ours) << "pixels differ from " << tool << "'s";
        bool transparent = false;
        for (size_t i = 3; i < theirs.size(); i += 4)
            transparent = transparent || theirs[i] != 255;
        EXPECT_EQ(picture.hasAlpha, transparent) << tool;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

const CrossCase CROSS_CASES[] = {
    // ImageMagick's three kinds of header: BMP2 (OS/2 1.x), BMP3 (40 bytes),
    // BMP (124 bytes).
    {"MagickCore24", false, ROSE, "-type TrueColor BMP2:", 12, 24, 0, MAGICK | PILLOW},
    {"MagickCore1", false, ROSE, "-monochrome BMP2:", 12, 1, 0, MAGICK | PILLOW},
    {"MagickCore4", false, ROSE, "-colors 16 -type Palette BMP2:", 12, 4, 0, MAGICK | PILLOW},
    {"MagickCore8", false, ROSE, "-colors 200 -type Palette BMP2:", 12, 8, 0, MAGICK | PILLOW},
    {"MagickInfo1", false, ROSE, "-monochrome BMP3:", 40, 1, 0, MAGICK | PILLOW},
    {"MagickInfo4", false, ROSE, "-colors 5 -type Palette BMP3:", 40, 4, 0, MAGICK | PILLOW},
    {"MagickInfo8", false, ROSE, "-colors 64 -type Palette -compress None BMP3:", 40, 8, 0,
     MAGICK | PILLOW},
    // Rows of 70 pixels coded to their full width and ended by end of line.
    {"MagickInfoRle8", false, ROSE, "-colors 100 -type Palette -compress RLE BMP3:", 40, 8, 1,
     MAGICK | PILLOW},
    {"MagickInfo24", false, ROSE, "-type TrueColor BMP3:", 40, 24, 0, MAGICK | PILLOW},
    {"MagickV5Rle8", false, ROSE, "-colors 64 -type Palette BMP:", 124, 8, 1, MAGICK | PILLOW},
    {"MagickV5Alpha32", false, ROSE_ALPHA, "-type TrueColorAlpha BMP:", 124, 32, 3,
     MAGICK | PILLOW},
    {"MagickV5Rgb565", false, ROSE, "-define bmp:subtype=RGB565 BMP:", 124, 16, 3, MAGICK | PILLOW},
    {"MagickV5Rgb555", false, ROSE, "-define bmp:subtype=RGB555 BMP:", 124, 16, 3, MAGICK | PILLOW},
    // Pillow reads neither 4-bit channels nor a 1-bit alpha mask.
    {"MagickV5Argb4444", false, ROSE_ALPHA, "-define bmp:subtype=ARGB4444 BMP:", 124, 16, 3,
     MAGICK},
    {"MagickV5Argb1555", false, ROSE_HALF, "-define bmp:subtype=ARGB1555 BMP:", 124, 16, 3, MAGICK},
    // Pillow's kinds, all with a 40-byte header.
    {"Pillow1", true, "", "im.convert('1').save(sys.argv[2])", 40, 1, 0, MAGICK | PILLOW},
    {"PillowGrey", true, "", "im.convert('L').save(sys.argv[2])", 40, 8, 0, MAGICK | PILLOW},
    {"PillowPalette16", true, "",
     "im.convert('P', palette=Image.ADAPTIVE, colors=16).save(sys.argv[2])", 40, 8, 0,
     MAGICK | PILLOW},
    {"PillowRgb", true, "", "im.save(sys.argv[2])", 40, 24, 0, MAGICK | PILLOW},
    // A 32-bit BI_RGB file with a 40-byte header is opaque whatever its fourth
    // byte says, as Pillow reads it; ImageMagick takes that byte as alpha.
    {"PillowRgba32IsOpaque", true, "",
     "a = im.convert('RGBA'); a.putalpha(Image.linear_gradient('L').resize(im.size)); "
     "a.save(sys.argv[2])",
     40, 32, 0, PILLOW},
};

INSTANTIATE_TEST_SUITE_P(Files, CrossCheck, ::testing::ValuesIn(CROSS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
