// viewer::loadFontData without OpenGL: fonts of every format with their pages laid out, and
// refusals that leave the font as it was.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "FontFixtures.h"
#include "StbWrite.h"
#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>
#include <viewer/text/FontData.h>
#include <viewer/text/TextLayout.h>

using namespace viewer;

namespace
{

namespace fs = std::filesystem;

// Side of the square pages in pixels. Its square is 256, which lets level() give each pixel of a
// page its own value.
constexpr int PAGE = 16;

// Gives each test a temporary folder of its own, where it writes descriptors and page files side
// by side, since pages are looked up beside their descriptor.
class FontDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "text_font_data_XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string itself, so the string holds the real
        // folder name afterwards. If it fails, the fatal assertion makes GoogleTest skip the test
        // body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // A page file of `channels` bytes a pixel, from put(pixel, index); false when not written.
    bool writePage(const std::string& name, int channels,
                   const std::function<void(unsigned char*, int)>& put) const
    {
        std::vector<unsigned char> pixels(PAGE * PAGE * channels);
        for (int i = 0; i < PAGE * PAGE; ++i)
            put(&pixels[i * channels], i);
        const std::string path = (dir / name).string();
        const std::string extension = fs::path(name).extension().string();
        if (extension == ".png")
            return writePng(path, PAGE, PAGE, channels, pixels.data());
        if (extension == ".tga")
            return writeTga(path, PAGE, PAGE, channels, pixels.data());
        // Any extension other than .png and .tga ends up here and is written as BMP.
        if (channels == 4)
        {
            // 32 bits with alpha, through the encoder (Bmp::save keeps no alpha).
            Image::Picture picture;
            if (!picture.allocate(PAGE, PAGE))
                return false;
            std::copy(pixels.begin(), pixels.end(), picture.rgba());
            return Image::saveBmp(path.c_str(), picture, {Image::BmpFormat::Rgba32, true});
        }
        Image::Bmp writer;
        // As in the BMP format itself, the negative height stands for rows running from the top,
        // so that pixel 5 of the buffer is also texel 5 of the loaded page.
        return writer.save(path.c_str(), PAGE, -PAGE, channels, pixels.data());
    }

    std::vector<unsigned char> readFile(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    // Makes a font with one glyph per page: page 0 holds character 65 (A), page 1 holds 66 (B),
    // and so on. A glyph's x is 1 + page, so B starts at 2; y 2, width 5, height 6 and advance 6
    // are the same throughout. The tests' expected numbers follow from these.
    FontModel model(const std::vector<std::string>& pages) const
    {
        FontModel font;
        font.scaleW = font.scaleH = PAGE;
        font.pages = pages;
        for (int page = 0; page < static_cast<int>(pages.size()); ++page)
            font.glyphs.push_back({65 + page, 1 + page, 2, 5, 6, 0, 1, 6, page, 15});
        // The pair is present even when the font has a single page and therefore no glyph for 66.
        font.kernings = {{65, 66, -1}};
        return font;
    }

    fs::path dir;
};

// A pattern that tells pixels and channels apart. As 29 is odd, the 256 pixels of a page get 256
// different values, and the seed shifts them by 71: pixel 5 is 145 with seed 0 and (145 + 213) %
// 256 = 102 with seed 3. A shifted row or a swapped channel therefore changes the value read.
unsigned char level(int i, int seed)
{
    return static_cast<unsigned char>((i * 29 + seed * 71) % 256);
}

} // namespace

// Writes one font in four descriptor formats over the same two pages and expects the same result
// from each, so a difference points at the reader of that format.
TEST_F(FontDataTest, EveryFormatLoadsWithEachPageDecodedAndNoGl)
{
    ASSERT_TRUE(writePage("a.png", 1, [](unsigned char* p, int i) { p[0] = level(i, 0); }));
    ASSERT_TRUE(writePage("b.bmp", 3,
                          [](unsigned char* p, int i)
                          { p[0] = level(i, 1), p[1] = level(i, 2), p[2] = level(i, 3); }));
    // The order of the names decides the page numbers: A lies on the grey PNG, B on the RGB BMP.
    const FontModel font = model({"a.png", "b.bmp"});
    const std::vector<unsigned char> binary = writeBinary(font);
    std::ofstream(dir / "f.fnt") << writeText(font);
    std::ofstream(dir / "f.xml") << writeXml(font);
    std::ofstream(dir / "f.json") << writeJson(font);
    std::ofstream(dir / "f.bin", std::ios::binary) << std::string(binary.begin(), binary.end());
    for (const char* name : {"f.fnt", "f.xml", "f.bin", "f.json"})
    {
        FontData data;
        std::string error;
        ASSERT_TRUE(loadFontData((dir / name).c_str(), data, error)) << name << ": " << error;
        // The string was empty before the call, so this also shows that a successful load writes
        // to it.
        EXPECT_EQ(error, "No error.");
        ASSERT_EQ(data.pages.size(), 2u) << name;
        EXPECT_EQ(data.pages[0].width, PAGE) << name;
        // Each page in the channels it holds: grey one byte a texel, RGB three.
        ASSERT_EQ(data.pages[0].layout, PageLayout::Grey) << name;
        ASSERT_EQ(data.pages[1].layout, PageLayout::Rgb) << name;
        EXPECT_EQ(data.pages[0].byteSize(), std::size_t(PAGE * PAGE)) << name;
        EXPECT_EQ(data.pages[0].pixels()[5], level(5, 0)) << name;
        // Three bytes a texel, so texel 5 starts at byte 15 and its third channel is byte 17,
        // written with seed 3.
        EXPECT_EQ(data.pages[1].pixels()[3 * 5 + 2], level(5, 3)) << name;
        EXPECT_EQ(data.folder, dir.string()) << name;
        const BitmapCharacter& b = data.characters.at(66);
        EXPECT_EQ(b.page, 1) << name;
        // B's x is 2, and its lower edge is y 2 + height 6 = 8; both are divided by the page size,
        // giving 0.125 and 0.5.
        EXPECT_EQ(b.uLeft, 2.0f / PAGE) << name;
        EXPECT_EQ(b.vBottom, 8.0f / PAGE) << name;

        std::vector<GlyphQuad> quads;
        const TextBounds bounds = layoutTextUtf8(data, "AB", TextStyle(), &quads);
        ASSERT_EQ(quads.size(), 2u) << name;
        EXPECT_EQ(quads[1].page, 1) << name;
        EXPECT_EQ(quads[1].x0, 6 - 1) << name; // after A's advance, kerned
        // A's advance 6, kerning -1 and B's advance 6 make 11.
        EXPECT_EQ(bounds.width, 11) << name;
        EXPECT_EQ(bounds.height, 20) << name;
    }
}

// Loads a good font once, then tries each bad file on the same object. The messages are compared
// in full, so a change of wording in the loader has to be made here too.
TEST_F(FontDataTest, AFailedLoadSaysWhyAndLeavesTheFontAsItWas)
{
    ASSERT_TRUE(writePage("a.png", 1, [](unsigned char* p, int i) { p[0] = level(i, 0); }));
    std::ofstream(dir / "good.fnt") << writeText(model({"a.png"}));
    // The first page exists, so the refusal comes at page 1, after a page that was in order.
    std::ofstream(dir / "missing.fnt") << writeText(model({"a.png", "gone.png"}));
    std::ofstream(dir / "nothing.fnt") << "common scaleW=16 scaleH=16\n";
    // The second common line replaces scaleW and leaves scaleH at 16, hence the 8 x 16 in the
    // expected message.
    std::ofstream(dir / "wrong.fnt") << writeText(model({"a.png"})) << "common scaleW=8\n";
    const std::string missing = (dir / "nowhere.fnt").string();
    const struct
    {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"a page that is missing", (dir / "missing.fnt").string(),
         "Page 1 (gone.png): Page file 'gone.png' cannot be found beside the descriptor."},
        {"no glyphs", (dir / "nothing.fnt").string(), "The descriptor holds no glyphs."},
        {"a page of another size", (dir / "wrong.fnt").string(),
         "Page 0 (a.png): The page is 16 x 16 pixels, not 8 x 16 as the descriptor says."},
        {"a page given as the descriptor", (dir / "a.png").string(),
         "'" + (dir / "a.png").string() +
             "' is not a font descriptor: it starts like a PNG "
             "image."},
        {"no file", missing, "Cannot open '" + missing + "': No such file or directory."},
    };
    // Shared by the cases below on purpose: a fresh object for each could not show that a failed
    // load keeps the old contents.
    FontData data;
    std::string error;
    ASSERT_TRUE(loadFontData((dir / "good.fnt").c_str(), data, error)) << error;
    for (const auto& c : cases)
    {
        EXPECT_FALSE(loadFontData(c.path.c_str(), data, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        // The good font has one page and one glyph, while missing.fnt describes two of each, so a
        // half-finished load would show up as a count of 2.
        EXPECT_EQ(data.pages.size(), 1u) << c.name;
        EXPECT_EQ(data.characters.size(), 1u) << c.name;
    }
    EXPECT_FALSE(loadFontData(nullptr, data, error));
    EXPECT_EQ(error, "No file name was given.");
}

// Checks which distance field wins when the file, the options or both name one, and that an option
// without a usable range counts as no field.
TEST_F(FontDataTest, TheOptionsFieldIsUsedWhereTheFileStatesNone)
{
    ASSERT_TRUE(writePage("a.png", 1, [](unsigned char* p, int i) { p[0] = level(i, 0); }));
    FontModel stated = model({"a.png"});
    stated.fieldType = "sdf";
    stated.distanceRange = "8";
    std::ofstream(dir / "plain.fnt") << writeText(model({"a.png"}));
    std::ofstream(dir / "stated.fnt") << writeText(stated);
    // The two fields differ in both type and range, so a result mixing the file's type with the
    // option's range would match neither. The second repeats what stated.fnt says.
    const DistanceField msdf{DistanceFieldType::Msdf, 4};
    const DistanceField sdf{DistanceFieldType::Sdf, 8};
    const struct
    {
        const char* name;
        const char* file;
        DistanceField option;
        DistanceField kept;
    } cases[] = {
        {"no option, no field", "plain.fnt", {}, {}},
        {"the option where the file says nothing", "plain.fnt", msdf, msdf},
        {"the file's field over the option", "stated.fnt", msdf, sdf},
        {"an option without a range is none", "plain.fnt", {DistanceFieldType::Msdf, 0}, {}},
        {"an option of no finite range is none",
         "plain.fnt",
         {DistanceFieldType::Sdf, std::numeric_limits<float>::infinity()},
         {}},
    };
    for (const auto& c : cases)
    {
        // Options and font are new for each case, so no field can carry over from the one before.
        FontLoadOptions options;
        options.distanceField = c.option;
        FontData data;
        std::string error;
        ASSERT_TRUE(loadFontData((dir / c.file).c_str(), options, data, error)) << c.name;
        EXPECT_EQ(data.distanceField, c.kept) << c.name;
        EXPECT_EQ(data.pages.size(), 1u) << c.name;
    }
}

// The page rules are loadFontFile's, its refusal of channels that hold nothing included.
TEST_F(FontDataTest, APageWhoseChannelsHoldNeitherGlyphNorOutlineIsRefused)
{
    ASSERT_TRUE(writePage("a.png", 1, [](unsigned char* p, int i) { p[0] = level(i, 0); }));
    FontModel font = model({"a.png"});
    font.alphaChnl = font.redChnl = font.greenChnl = font.blueChnl = 3;
    std::ofstream(dir / "zero.fnt") << writeText(font);
    FontData data;
    std::string error;
    EXPECT_FALSE(loadFontData((dir / "zero.fnt").c_str(), data, error));
    EXPECT_EQ(error, "Page 0 (a.png): The descriptor's channels (alphaChnl=3 redChnl=3 "
                     "greenChnl=3 blueChnl=3) hold neither the glyph nor an outline of a grey "
                     "page.");
    // The font was empty before the call and has to stay so, although the page file itself is
    // readable.
    EXPECT_TRUE(data.pages.empty());
}
