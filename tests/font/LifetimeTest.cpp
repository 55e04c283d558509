// When the font's destructor may call OpenGL: only while the context its objects were made in is
// current, as the application's context query tells, and the entry points exist. Each test owns
// the window system from start to end, since some of them end it before the font is destroyed.
// The deletion entry points are replaced by counting spies, so a call is seen even where it would
// do nothing.
#include <gtest/gtest.h>

#include "HiddenWindow.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{

struct DeleteCalls
{
    int textures = 0;
    int buffers = 0;
    int vertexArrays = 0;
    int programs = 0;
    int total() const { return textures + buffers + vertexArrays + programs; }
};

DeleteCalls calls;
bool forwarding = false;
PFNGLDELETETEXTURESPROC realDeleteTextures = nullptr;
PFNGLDELETEBUFFERSPROC realDeleteBuffers = nullptr;
PFNGLDELETEVERTEXARRAYSPROC realDeleteVertexArrays = nullptr;
PFNGLDELETEPROGRAMPROC realDeleteProgram = nullptr;

void GLAD_API_PTR spyDeleteTextures(GLsizei n, const GLuint* names)
{
    calls.textures += n;
    if (forwarding)
        realDeleteTextures(n, names);
}

void GLAD_API_PTR spyDeleteBuffers(GLsizei n, const GLuint* names)
{
    calls.buffers += n;
    if (forwarding)
        realDeleteBuffers(n, names);
}

void GLAD_API_PTR spyDeleteVertexArrays(GLsizei n, const GLuint* names)
{
    calls.vertexArrays += n;
    if (forwarding)
        realDeleteVertexArrays(n, names);
}

void GLAD_API_PTR spyDeleteProgram(GLuint name)
{
    ++calls.programs;
    if (forwarding)
        realDeleteProgram(name);
}

// Puts the spies in place of the loaded entry points for its lifetime; with forward set they
// pass each call on.
class DeleteSpy
{
public:
    explicit DeleteSpy(bool forward)
    {
        calls = DeleteCalls();
        forwarding = forward;
        realDeleteTextures = glad_glDeleteTextures;
        realDeleteBuffers = glad_glDeleteBuffers;
        realDeleteVertexArrays = glad_glDeleteVertexArrays;
        realDeleteProgram = glad_glDeleteProgram;
        glad_glDeleteTextures = spyDeleteTextures;
        glad_glDeleteBuffers = spyDeleteBuffers;
        glad_glDeleteVertexArrays = spyDeleteVertexArrays;
        glad_glDeleteProgram = spyDeleteProgram;
    }
    ~DeleteSpy()
    {
        glad_glDeleteTextures = realDeleteTextures;
        glad_glDeleteBuffers = realDeleteBuffers;
        glad_glDeleteVertexArrays = realDeleteVertexArrays;
        glad_glDeleteProgram = realDeleteProgram;
    }
};

class FontLifetime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        window = openHiddenWindow(64, 64, "font_lifetime_test");
        ASSERT_NE(window, nullptr);
        BitmapFontData::setContextQuery(currentGlfwContext);
    }
    void TearDown() override
    {
        BitmapFontData::setContextQuery(nullptr);
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
    }

    // A font with every object made, on the heap so that the test chooses when it dies.
    static BitmapFontData* loadedFont()
    {
        auto* font = new BitmapFontData;
        EXPECT_TRUE(font->loadFont(fontCourier20, bitmapCourier20));
        EXPECT_NE(font->progId, 0u);
        EXPECT_NE(font->vaoId, 0u);
        EXPECT_NE(font->vboId, 0u);
        EXPECT_EQ(font->textureIds.size(), 1u);
        return font;
    }

    GLFWwindow* window = nullptr;
};

TEST_F(FontLifetime, DestroyedWithItsContextCurrentDeletesEachObjectOnce)
{
    BitmapFontData* font = loadedFont();
    const GLuint textureId = font->textureIds[0], programId = font->progId;
    {
        DeleteSpy spy(true);
        delete font;
    }
    EXPECT_EQ(calls.textures, 1);
    EXPECT_EQ(calls.buffers, 1);
    EXPECT_EQ(calls.vertexArrays, 1);
    EXPECT_EQ(calls.programs, 1);
    EXPECT_FALSE(glIsTexture(textureId));
    EXPECT_FALSE(glIsProgram(programId));
}

TEST_F(FontLifetime, DestroyedAfterItsContextIsGoneMakesNoCall)
{
    // The application's case: its font is a global, destroyed at exit after glfwTerminate.
    BitmapFontData* font = loadedFont();
    glfwDestroyWindow(window);
    window = nullptr;
    BitmapFontData::setContextQuery(nullptr); // GLFW is not to be asked once terminated
    glfwTerminate();
    {
        DeleteSpy spy(false);
        delete font;
    }
    EXPECT_EQ(calls.total(), 0);
    ASSERT_EQ(glfwInit(), GLFW_TRUE); // for TearDown
}

TEST_F(FontLifetime, DestroyedWithNoContextCurrentMakesNoCallAndLeavesTheObjects)
{
    BitmapFontData* font = loadedFont();
    const GLuint textureId = font->textureIds[0], programId = font->progId;
    glfwMakeContextCurrent(nullptr);
    {
        DeleteSpy spy(false);
        delete font;
    }
    EXPECT_EQ(calls.total(), 0);
    glfwMakeContextCurrent(window);
    EXPECT_TRUE(glIsTexture(textureId));
    EXPECT_TRUE(glIsProgram(programId));
}

TEST_F(FontLifetime, DestroyedWhileAnotherContextIsCurrentLeavesBoth)
{
    BitmapFontData* font = loadedFont();
    const GLuint textureId = font->textureIds[0];
    GLFWwindow* other = openHiddenWindow(64, 64, "other"); // no sharing: other objects, same names
    ASSERT_NE(other, nullptr);
    {
        DeleteSpy spy(false);
        delete font;
    }
    EXPECT_EQ(calls.total(), 0);
    glfwDestroyWindow(other);
    glfwMakeContextCurrent(window);
    EXPECT_TRUE(glIsTexture(textureId));
}

TEST_F(FontLifetime, DestroyedWithoutEntryPointsMakesNoCall)
{
    // As after a failed window creation, when the loader never ran: null entry points.
    BitmapFontData* font = loadedFont();
    const GLuint textureId = font->textureIds[0];
    {
        DeleteSpy spy(false);
        glad_glDeleteTextures = nullptr;
        glad_glDeleteBuffers = nullptr;
        glad_glDeleteVertexArrays = nullptr;
        glad_glDeleteProgram = nullptr;
        delete font;
    }
    EXPECT_TRUE(glIsTexture(textureId));
}

TEST_F(FontLifetime, WithoutAContextQueryNoContextCountsAsCurrent)
{
    // A window system the application does not tell the font about (say, an EGL context where
    // only GLX would be asked): the objects are left, never deleted in a context not known.
    BitmapFontData::setContextQuery(nullptr);
    BitmapFontData* font = loadedFont();
    const GLuint textureId = font->textureIds[0], programId = font->progId;
    {
        DeleteSpy spy(false);
        delete font;
    }
    EXPECT_EQ(calls.total(), 0);
    EXPECT_TRUE(glIsTexture(textureId));
    EXPECT_TRUE(glIsProgram(programId));
}

TEST_F(FontLifetime, QuerySetAfterTheLoadDoesNotLicenseTheDeletion)
{
    // The context is remembered at load time: made while nothing could be asked, the objects
    // belong to no known context, even if the query later names the current one.
    BitmapFontData::setContextQuery(nullptr);
    BitmapFontData* font = loadedFont();
    BitmapFontData::setContextQuery(currentGlfwContext);
    {
        DeleteSpy spy(false);
        delete font;
    }
    EXPECT_EQ(calls.total(), 0);
}

TEST_F(FontLifetime, ReleaseDeletesEachObjectNowEvenWithoutAQueryAndTheFontLoadsAgain)
{
    // A program that owns its context and tells the font nothing about it.
    BitmapFontData::setContextQuery(nullptr);
    BitmapFontData* font = loadedFont();
    const GLuint textureId = font->textureIds[0], programId = font->progId;
    // drawTextBox's batch has a program, a vertex array, three buffers (vertices, indices,
    // colours) and the buffer texture its colours are read through.
    font->setWindowSize(64, 64);
    font->drawTextBox(0, 0, "AB", viewer::TextStyle());
    {
        DeleteSpy spy(true);
        font->release();
        EXPECT_EQ(calls.textures, 2);
        EXPECT_EQ(calls.buffers, 4);
        EXPECT_EQ(calls.vertexArrays, 2);
        EXPECT_EQ(calls.programs, 2);
    }
    EXPECT_FALSE(glIsTexture(textureId));
    EXPECT_FALSE(glIsProgram(programId));
    EXPECT_TRUE(font->textureIds.empty());
    EXPECT_EQ(font->getTextWidth("AB"), 0);
    {
        // Released, the font has nothing left to delete when it dies.
        DeleteSpy spy(false);
        font->release();
        EXPECT_EQ(calls.total(), 0);
    }

    EXPECT_TRUE(font->loadFont(fontCourier20, bitmapCourier20));
    EXPECT_EQ(font->getTextWidth("AB"), 20);
    EXPECT_NE(font->progId, 0u);
    EXPECT_TRUE(glIsTexture(font->textureIds[0]));
    font->release();
    delete font;
}

} // namespace
