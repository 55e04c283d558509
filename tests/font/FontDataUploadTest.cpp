// A font loaded without OpenGL (loadFontData) and then uploaded (BitmapFontData::loadFont of the
// FontData) on a real context: the same font, pixel for pixel, as loadFontFile makes of the same
// files, with or without options, by the copying and by the moving form; what each leaves of
// the FontData; and the FontData that does not hold what it says, refused.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FontDirTest.h"
#include "FontFixtures.h"
#include "StbWrite.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/text/FontData.h>

namespace
{

namespace fs = std::filesystem;

// By the glyph table "AB" at 1x reaches x 30 (3 start, 16 advance, -2 kerning, 1 offset, 12
// width), well inside this width.
constexpr int TARGET_WIDTH = 96;
constexpr int TARGET_HEIGHT = 40;
// The refusal messages below spell these sizes out: 32 x 24 is 768 texels, so 768 bytes for the
// grey page and 3072 for the four-channel one. Whoever changes a size must change those strings
// too, and keep the glyph rectangles of SetUp inside the page.
constexpr int PAGE_WIDTH = 32;
constexpr int PAGE_HEIGHT = 24;

using Row = std::tuple<int, int, int, int, int, int, int, int, int, float, float, float, float>;

// Everything a load sets that drawing reads, to compare two loads of the same font.
auto stateOf(const BitmapFontData& font)
{
    std::vector<Row> glyphs;
    for (const auto& [id, g] : font.characters)
        glyphs.emplace_back(id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance,
                            g.page, g.uLeft, g.vTop, g.uRight, g.vBottom);
    // These two lists are flattened to ints and tuples, so that comparing and printing them needs
    // only the standard operators.
    std::vector<int> layouts;
    for (viewer::PageLayout layout : font.pageLayouts)
        layouts.push_back(static_cast<int>(layout));
    std::vector<std::tuple<int, float, bool, int, bool>> decodes;
    for (const viewer::ChannelDecode& d : font.pageDecodes)
        decodes.emplace_back(d.glyph, d.glyphConstant, d.glyphAndOutline, d.outline, d.ownColour);
    const viewer::DistanceField field = font.getDistanceField();
    // Textures count by number only: OpenGL names each texture anew, so two equal fonts alive at
    // once hold different ids.
    return std::make_tuple(glyphs, font.kernings, font.lineHeight, font.base, font.scaleW,
                           font.scaleH, font.characterCount, font.textureIds.size(), layouts,
                           decodes, static_cast<int>(field.type), field.range, font.minifiedSamples,
                           font.pagesInColour, font.info.face);
}

// Gives each test a freshly written font whose two pages differ in bytes per texel, so that a
// mistake in page order or row size shows. loaded() reads it into a FontData, drawn() turns an
// uploaded font into bytes, and stateOf compares what pixels alone might hide.
class FontDataUpload : public FontDirTest
{
protected:
    void SetUp() override
    {
        // Comes first, since it makes the directory that the pages and the font file below are
        // written to.
        openTargetAndDir(TARGET_WIDTH, TARGET_HEIGHT, "font_data_upload_test_XXXXXX");
        // 'A' on a grey page, 'B' on an RGBA page in its own colours (packed 0, every channel
        // the glyph), kerned.
        model.scaleW = PAGE_WIDTH;
        model.scaleH = PAGE_HEIGHT;
        model.redChnl = model.greenChnl = model.blueChnl = model.alphaChnl = 0;
        // A name's position is its page id, which the glyphs' page column refers to: 'A' is on
        // page 0, 'B' on page 1.
        model.pages = {"grey.png", "colour.png"};
        //              id  x  y  w   h  xoff yoff adv page chnl
        model.glyphs = {{65, 1, 1, 14, 20, 0, 0, 16, 0, 15}, {66, 17, 2, 12, 19, 1, 1, 14, 1, 15}};
        model.kernings = {{65, 66, -2}};
        std::vector<unsigned char> grey(PAGE_WIDTH * PAGE_HEIGHT);
        std::vector<unsigned char> colour(PAGE_WIDTH * PAGE_HEIGHT * 4);
        for (int i = 0; i < PAGE_WIDTH * PAGE_HEIGHT; ++i)
        {
            // 37 shares no factor with 256, so the values repeat only after 256 texels, which is 8
            // rows: a shifted row or column changes the picture. Texels 0, 1 and 7 get 0, 37 and
            // 3.
            grey[i] = static_cast<unsigned char>((i * 37) % 256);
            // The steps of 90 give a texel four different channels (the first is 0, 90, 180, 14),
            // so swapped channels show up as well.
            for (int c = 0; c < 4; ++c)
                colour[i * 4 + c] = static_cast<unsigned char>((i * 53 + c * 90) % 256);
        }
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its pages.
        ASSERT_TRUE(writePng((dir / "grey.png").string(), PAGE_WIDTH, PAGE_HEIGHT, 1, grey.data()));
        ASSERT_TRUE(
            writePng((dir / "colour.png").string(), PAGE_WIDTH, PAGE_HEIGHT, 4, colour.data()));
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a test loads it.
        std::ofstream(dir / "font.fnt", std::ios::binary) << writeText(model);
        path = (dir / "font.fnt").string();
    }

    // Reads the files anew at each call, so a caller may spoil or move from the result without
    // affecting another. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    viewer::FontData loaded(const viewer::FontLoadOptions& options = viewer::FontLoadOptions())
    {
        viewer::FontData data;
        std::string error;
        EXPECT_TRUE(viewer::loadFontData(path.c_str(), options, data, error)) << error;
        return data;
    }

    // "AB" in a tint, at 1x and at a quarter of the size (where mipmaps and supersampling
    // matter), every channel of every pixel.
    std::vector<unsigned char> drawn(BitmapFontData& font)
    {
        std::vector<unsigned char> out;
        for (float scale : {1.0f, 0.25f})
        {
            // Without this the smaller text would be drawn over the larger, and the second picture
            // would depend on the first.
            target->clear();
            font.setWindowSize(TARGET_WIDTH, TARGET_HEIGHT);
            // Red, green and blue are tinted differently, so a mix-up of channels cannot cancel
            // out.
            font.setColor(0.8f, 0.6f, 1.0f, 1.0f);
            font.setScale(scale, scale);
            font.drawTextUtf8(3.0f, 6.0f, "AB");
            for (const Rgba& p : target->read().pixels)
                out.insert(out.end(), {p.r, p.g, p.b, p.a});
        }
        return out;
    }

    FontModel model;
    std::string path;
};

} // namespace

TEST_F(FontDataUpload, AnUploadedFontDataIsTheFontLoadFontFileMakesOfTheSameFiles)
{
    viewer::FontLoadOptions noMipmaps;
    noMipmaps.mipmaps = false;
    viewer::FontLoadOptions field;
    field.distanceField = {viewer::DistanceFieldType::Msdf, 4};
    const struct
    {
        const char* name;
        viewer::FontLoadOptions options;
    } cases[] = {{"default options", {}}, {"mipmaps off", noMipmaps}, {"a field", field}};
    for (const auto& c : cases)
    {
        BitmapFontData fromFile;
        ASSERT_TRUE(fromFile.loadFontFile(path.c_str(), c.options)) << fromFile.getErrorMessage();
        const std::vector<unsigned char> want = drawn(fromFile);
        // Guards the comparisons below: if nothing were drawn on a zeroed target, all the pictures
        // would be equal and prove nothing.
        ASSERT_NE(want, std::vector<unsigned char>(want.size(), 0)) << c.name;

        // The options given to loadFontData, the copying upload.
        const viewer::FontData data = loaded(c.options);
        BitmapFontData copied;
        ASSERT_TRUE(copied.loadFont(data, c.options)) << c.name << copied.getErrorMessage();
        EXPECT_EQ(copied.getErrorMessage(), "No error.") << c.name;
        EXPECT_EQ(stateOf(copied), stateOf(fromFile)) << c.name;
        EXPECT_EQ(drawn(copied), want) << c.name;
        // The copying form must leave its source whole: both pages, the 768 bytes of the grey one,
        // and both glyphs.
        ASSERT_EQ(data.pages.size(), 2u) << c.name;
        EXPECT_EQ(data.pages[0].byteSize(), std::size_t(PAGE_WIDTH * PAGE_HEIGHT)) << c.name;
        EXPECT_EQ(data.characters.size(), 2u) << c.name;

        // The options given to the moving upload alone.
        viewer::FontData taken = loaded();
        BitmapFontData moved;
        ASSERT_TRUE(moved.loadFont(std::move(taken), c.options)) << c.name;
        EXPECT_EQ(stateOf(moved), stateOf(fromFile)) << c.name;
        EXPECT_EQ(drawn(moved), want) << c.name;
        // std::move is only a cast, so this reads what loadFont left behind. Pages may remain in
        // the list, but without pixels; an emptied list passes too.
        for (const viewer::FontPage& page : taken.pages)
            EXPECT_EQ(page.byteSize(), 0u) << c.name << ": a page's pixels are still held";
    }
}

TEST_F(FontDataUpload, AFieldTheFontStatesWinsOverTheUploadsOption)
{
    viewer::FontLoadOptions sdf;
    sdf.distanceField = {viewer::DistanceFieldType::Sdf, 8};
    viewer::FontLoadOptions msdf;
    msdf.distanceField = {viewer::DistanceFieldType::Msdf, 4};
    BitmapFontData font;
    // The data carries Sdf with range 8 and the call asks for Msdf with range 4; the data's field
    // has to win.
    ASSERT_TRUE(font.loadFont(loaded(sdf), msdf));
    EXPECT_EQ(font.getDistanceField(), sdf.distanceField);
    EXPECT_FALSE(font.pagesInColour);
    // The same object is loaded again, without a field: the one from the load before must not
    // linger.
    ASSERT_TRUE(font.loadFont(loaded()));
    EXPECT_EQ(font.getDistanceField(), viewer::DistanceField());
}

TEST_F(FontDataUpload, AFontDataThatDoesNotHoldWhatItSaysIsRefusedAndChangesNothing)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // One past the limit is the smallest width that has to be refused: 16385 where the limit is
    // 16384.
    const int wide = largest + 1;
    const struct
    {
        const char* name;
        std::function<void(viewer::FontData&)> spoil;
        std::string message;
    } cases[] = {
        {"no pages", [](viewer::FontData& f) { f.pages.clear(); }, "The font has no pages."},
        {"no atlas size", [](viewer::FontData& f) { f.scaleH = 0; },
         "The font gives no usable atlas size (scaleW and scaleH from 1 to 32767)."},
        {"a page short of its texels", [](viewer::FontData& f) { f.pages[0].texels.resize(10); },
         "Page 0 does not hold the atlas's 32 x 24 texels of 1 byte: it is 32 x 24 in 10 bytes."},
        {"a page of another width", [](viewer::FontData& f) { f.pages[1].width = 16; },
         "Page 1 does not hold the atlas's 32 x 24 texels of 4 bytes: it is 16 x 24 in 3072 "
         "bytes."},
        {"a page whose pixels were given back",
         [](viewer::FontData& f) { f.pages[1].releasePixels(); },
         "Page 1 does not hold the atlas's 32 x 24 texels of 4 bytes: it is 32 x 24 in 0 bytes."},
        {"a layout of more channels than the texels",
         [](viewer::FontData& f) { f.pages[0].layout = viewer::PageLayout::Rgb; },
         "Page 0 does not hold the atlas's 32 x 24 texels of 3 bytes: it is 32 x 24 in 768 "
         "bytes."},
        {"an atlas wider than this OpenGL's largest texture",
         [wide](viewer::FontData& f)
         {
             // Everything else is kept consistent (one page, its width and byte count matching the
             // new atlas), so that the texture limit is what refuses it and not the check of the
             // page's texels. The cast comes before the multiplication so that the product is
             // computed in size_t.
             f.scaleW = wide;
             f.pages.resize(1);
             f.pages[0].width = wide;
             f.pages[0].texels.assign(static_cast<std::size_t>(wide) * PAGE_HEIGHT, 0);
         },
         "The atlas of " + std::to_string(wide) + " x 24 pixels is larger than this OpenGL's " +
             "largest texture (" + std::to_string(largest) + " pixels a side)."},
    };
    // Loaded once and kept through all the cases, so each refusal is tried on a font in use, and
    // damage from one would show in the next.
    BitmapFontData font;
    ASSERT_TRUE(font.loadFontFile(path.c_str()));
    const auto before = stateOf(font);
    for (const auto& c : cases)
    {
        // With a limit of 32768, wide is 32769, more than scaleW may be, so the refusal would
        // carry the message about the atlas size instead.
        if (wide > 32767 && c.message.find("largest texture") != std::string::npos)
            continue; // this OpenGL holds every atlas a font can give
        for (bool moving : {false, true})
        {
            // Fresh for each form, since spoil alters it.
            viewer::FontData data = loaded();
            c.spoil(data);
            const bool ok = moving ? font.loadFont(std::move(data)) : font.loadFont(data);
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(font.getErrorMessage(), c.message) << c.name;
            EXPECT_EQ(stateOf(font), before) << c.name;
            // Holds after the moving form too: a refused upload must not have taken anything out
            // of the tables.
            EXPECT_EQ(data.characters.size(), 2u) << c.name << ": the tables were taken";
        }
    }
}
