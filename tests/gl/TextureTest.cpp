// The scene texture: what each kind of image uploads as.
#include <cstdio>
#include <string>

#include "SceneFixture.h"

namespace
{
// What OpenGL reports about one mipmap level of a texture.
struct Level
{
    GLint width, height, internalFormat;
};

// Reads a level's size and format through the 2D binding, which is left at 0 afterwards. A level
// without storage reports a width of 0, which the tests for empty textures rely on.
Level levelOf(GLuint id, int level)
{
    Level l = {};
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &l.internalFormat);
    glBindTexture(GL_TEXTURE_2D, 0);
    return l;
}

// Reads level 0 back as bytes. OpenGL writes the whole level whatever the vector's length, so size
// has to cover width times height times the channels of format.
std::vector<unsigned char> texels(GLuint id, GLenum format, size_t size)
{
    std::vector<unsigned char> out(size);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are packed without padding: three RGB texels take 9 bytes, where the default alignment
    // of 4 would stretch each row to 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// One upload and its expected outcome. The length of expected also sets how many bytes are read
// back, so it must hold the full level in readFormat.
struct Upload
{
    const char* name;
    int width, height, bitCount;
    std::vector<unsigned char> pixels; // exactly the image's bytes
    GLint internalFormat;
    GLenum readFormat;
    std::vector<unsigned char> expected; // texels read back, tightly packed
};

class TextureUpload : public SceneFixture, public testing::WithParamInterface<Upload>
{
};

// The fixtures' rows are 3, 9 or 2 bytes long, not a multiple of 4, and the
// arrays are exactly as long as the picture: a 4-aligned read would run past
// them, which the sanitizer build reports.
TEST_P(TextureUpload, GivesTheExpectedTexelsWithoutReadingPastThePixels)
{
    const Upload& u = GetParam();
    const GLuint id = createTexture(u.width, u.height, u.bitCount, u.pixels.data());
    ASSERT_NE(id, 0u);
    const Level level = levelOf(id, 0);
    EXPECT_EQ(level.width, u.width);
    EXPECT_EQ(level.height, u.height);
    EXPECT_EQ(level.internalFormat, u.internalFormat);
    EXPECT_EQ(texels(id, u.readFormat, u.expected.size()), u.expected);
    // The unpack alignment has to be back at OpenGL's default of 4, whatever the upload needed in
    // between.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    glDeleteTextures(1, &id);
}

// In the 16-bit case each channel's 5 bits are stretched to 8. The bytes 0x00 0x7C form 0x7C00,
// with red at 31 and so 255; 0x10 0x42 form 0x4210, with each channel at 16, and 16 * 255 / 31
// rounds to 132.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextureUpload,
    testing::Values(Upload{"Rgb24ThreeWide",
                           3,
                           2,
                           24,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
                           GL_RGB8,
                           GL_RGB,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
                    Upload{"Rgba32KeepsTheFourthByte",
                           1,
                           1,
                           32,
                           {10, 20, 30, 40},
                           GL_RGBA8,
                           GL_RGBA,
                           {10, 20, 30, 40}},
                    Upload{"Index8ThreeWide", 3, 1, 8, {0, 128, 255}, GL_R8, GL_RED, {0, 128, 255}},
                    // x-5-5-5 little-endian: red, green, blue, and a middle grey.
                    Upload{"Rgb16As555",
                           4,
                           1,
                           16,
                           {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42},
                           GL_RGB8,
                           GL_RGB,
                           {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132}}),
    [](const testing::TestParamInfo<Upload>& info) { return std::string(info.param.name); });

using TextureTest = SceneFixture;

TEST_F(TextureTest, UploadPutsTheCallersUnpackAlignmentBack)
{
    const unsigned char pixels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // An alignment of 8 is neither the default nor the 1 that tight rows need, so only saving and
    // restoring the caller's value can bring it back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    const GLuint id = createTexture(3, 1, 24, pixels);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The default returns before the checks, so later uploads are not affected by this test.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(texels(id, GL_RGB, 9), std::vector<unsigned char>(pixels, pixels + 9));
    glDeleteTextures(1, &id);
}

// An 8-bit image is stored in the red channel alone. The swizzle must copy red to green and blue
// and set alpha to one, or the texture would look red.
TEST_F(TextureTest, EightBitImageShowsAsGrey)
{
    const unsigned char pixels[] = {77};
    const GLuint id = createTexture(1, 1, 8, pixels);
    GLint swizzle[4] = {};
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(swizzle[0], GL_RED);
    EXPECT_EQ(swizzle[1], GL_RED);
    EXPECT_EQ(swizzle[2], GL_RED);
    EXPECT_EQ(swizzle[3], GL_ONE);

    // Drawn on the cube, a grey texel scales all three channels alike: the
    // face's colour keeps its proportions.
    glDeleteTextures(1, &texId);
    // The fixture now owns the texture: useTexture below deletes it before making the white one,
    // so this test does not delete id itself.
    texId = id;
    const Picture grey = draw();
    useTexture(1, 1, {255, 255, 255});
    const Picture white = draw();
    // Near the face's corner, where the specular highlight has faded.
    const Rgba g = grey.at(400 + 200, 300 + 200);
    const Rgba w = white.at(400 + 200, 300 + 200);
    // White leaves the lit colour as it is, so it serves as the reference. A channel of 200 there
    // should come out near 200 * 77 / 255, about 60, in the grey picture.
    EXPECT_NEAR(g.r, w.r * 77 / 255.0, 3);
    EXPECT_NEAR(g.g, w.g * 77 / 255.0, 3);
    EXPECT_NEAR(g.b, w.b * 77 / 255.0, 3);
}

// Input from which no picture can be uploaded; withPixels chooses between a real array and a null
// pointer.
struct Empty
{
    const char* name;
    int width, height, bitCount;
    bool withPixels;
};

class EmptyTexture : public SceneFixture, public testing::WithParamInterface<Empty>
{
};

TEST_P(EmptyTexture, HasNoStorage)
{
    const Empty& e = GetParam();
    const std::vector<unsigned char> pixels(64, 200);
    // Where withPixels is set there is data to read, so the refusal has to come from the size or
    // the bit count and not from a missing pointer.
    const GLuint id =
        createTexture(e.width, e.height, e.bitCount, e.withPixels ? pixels.data() : nullptr);
    // A texture name is still handed out and has to be deleted; only its storage is missing.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(levelOf(id, 0).width, 0);
    glDeleteTextures(1, &id);
}

// Apart from the failed read, where everything is zero, each case has a single thing wrong, so a
// failure points to the check concerned.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyTexture,
    testing::Values(Empty{"FailedRead", 0, 0, 0, false}, Empty{"NoPixels", 4, 4, 24, false},
                    Empty{"ZeroWidth", 0, 4, 24, true},
                    // Uploading 12 bits per pixel as 4 bytes would read past the array.
                    Empty{"TwelveBits", 4, 4, 12, true}, Empty{"NineBits", 4, 4, 9, true}),
    [](const testing::TestParamInfo<Empty>& info) { return std::string(info.param.name); });

TEST_F(TextureTest, MissingFileIsReportedAndLeavesABlackCube)
{
    Image::Bmp image;
    glDeleteTextures(1, &texId);
    testing::internal::CaptureStdout();
    // Loading reports failure but is still expected to leave a texture name in texId, so the scene
    // can be drawn.
    EXPECT_FALSE(loadTexture(image, "no-such-dir/grid512.bmp"));
    // The described line, then the file looked for and why.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] Failed to load a texture\n"
              "[ERROR] Looked for the texture in 'no-such-dir/grid512.bmp': Failed to open a BMP "
              "file to read: No such file or directory.\n");
    EXPECT_NE(texId, 0u);
    EXPECT_EQ(levelOf(texId, 0).width, 0);

    // Incomplete, the texture samples black: only the specular highlight at
    // the centre is left.
    const Picture picture = draw();
    EXPECT_TRUE(isLit(picture.at(400, 300)));
    // The front face spans roughly x 125 to 675 and y 25 to 575, so (150, 50) is on the cube near
    // its bottom-left corner, far from the highlight, and not on the background.
    EXPECT_FALSE(isLit(picture.at(150, 50), 2));
}

TEST_F(TextureTest, GridFileBecomesAMipmappedRgbTextureOfItsPixels)
{
    Image::Bmp image;
    glDeleteTextures(1, &texId);
    testing::internal::CaptureStdout();
    const bool loaded = loadTexture(image, VIEWER_GRID_BMP);
    const std::string output = testing::internal::GetCapturedStdout();
    // The build makes the file before this program (add_dependencies).
    ASSERT_TRUE(loaded) << VIEWER_GRID_BMP << ": " << image.getErrorMessage();
    EXPECT_EQ(output, "Loaded a texture\n");
    // The byte comparison at the end assumes three bytes per pixel.
    ASSERT_EQ(image.getBitCount(), 24);
    const Level level = levelOf(texId, 0);
    EXPECT_EQ(level.width, image.getWidth());
    EXPECT_EQ(level.height, image.getHeight());
    EXPECT_EQ(level.internalFormat, GL_RGB8);
    // A full chain down to 1x1.
    int levels = 0;
    // Counts the halvings down to 1, which is also the index of the last level. A side of 512
    // takes 9 steps, so level 9 must be 1x1; the longer side decides how far the chain goes.
    for (int size = std::max(image.getWidth(), image.getHeight()); size > 1; size /= 2)
        ++levels;
    const Level last = levelOf(texId, levels);
    EXPECT_EQ(last.width, 1);
    EXPECT_EQ(last.height, 1);

    // The image's data size is used for both the expected bytes and the read-back, so the two
    // vectors have equal length and every texel is compared.
    const size_t size = static_cast<size_t>(image.getDataSize());
    const std::vector<unsigned char> expected(image.getRgbData(), image.getRgbData() + size);
    EXPECT_TRUE(texels(texId, GL_RGB, size) == expected);
}

TEST_F(TextureTest, GridFileStandsUprightOnTheFrontFace)
{
    Image::Bmp image;
    ASSERT_TRUE(image.read(VIEWER_GRID_BMP)) << VIEWER_GRID_BMP << ": " << image.getErrorMessage();
    ASSERT_EQ(image.getBitCount(), 24);
    // The file marks its top-left cell (an eighth of the picture) red; ask
    // the image itself, so that this test notices if it stops doing so.
    const auto isRed = [](int r, int g, int b) { return r > 2 * g && r > 2 * b && r > 60; };
    const unsigned char* rgb = image.getRgbData();
    // A sixteenth of each side is the middle of a cell one eighth wide. For a 512x512 picture that
    // is row 32, column 32, at byte (32 * 512 + 32) * 3 = 49248.
    const size_t marked =
        (static_cast<size_t>(image.getHeight() / 16) * image.getWidth() + image.getWidth() / 16) *
        3;
    ASSERT_TRUE(isRed(rgb[marked], rgb[marked + 1], rgb[marked + 2]));

    glDeleteTextures(1, &texId);
    texId = createTexture(image.getWidth(), image.getHeight(), 24, rgb);
    const Picture picture = draw();
    const Box box = sceneBox(picture);
    ASSERT_FALSE(box.empty());
    // The same sixteenth on the drawn face: a box 549 pixels wide gives 34, again about the middle
    // of the corner cell and clear of its borders.
    const int inset = box.width() / 16;
    struct Corner
    {
        const char* name;
        int x, y;
        bool red;
    };
    // Rows in the picture count upwards, so the top corners subtract the inset from box.top. With
    // red allowed in one corner only, a flipped, mirrored or turned picture fails.
    const Corner corners[] = {
        {"top-left", box.left + inset, box.top - inset, true},
        {"top-right", box.right - inset, box.top - inset, false},
        {"bottom-left", box.left + inset, box.bottom + inset, false},
        {"bottom-right", box.right - inset, box.bottom + inset, false},
    };
    for (const Corner& c : corners)
    {
        const Rgba p = picture.at(c.x, c.y);
        EXPECT_EQ(isRed(p.r, p.g, p.b), c.red) << c.name;
    }
}

} // namespace
