// Start-up pieces beside main: loading the entry points, the size callback.
#include <cstring>

#include "SceneFixture.h"

namespace
{
using StartupTest = SceneFixture;

// Takes the place of glGetString and answers every query with a version below the 3.3 that the
// viewer asks for.
const GLubyte* GLAD_API_PTR oldVersionString(GLenum)
{
    return reinterpret_cast<const GLubyte*>("2.1 Mesa");
}

// Acts like a context in which no entry point can be found.
GLADapiproc nothingLoader(const char*)
{
    return nullptr;
}

// Resolves glGetString alone, so loading gets as far as reading the version and has to be refused
// because of it.
GLADapiproc oldContextLoader(const char* name)
{
    if (std::strcmp(name, "glGetString") == 0)
        return reinterpret_cast<GLADapiproc>(oldVersionString);
    return nullptr;
}

TEST_F(StartupTest, LoaderWithoutUsableEntryPointsIsRefused)
{
    for (GLADloadfunc loader : {nothingLoader, oldContextLoader})
    {
        // The capture ends before the real loader runs, so the text compared belongs to the
        // refused attempt alone.
        testing::internal::CaptureStdout();
        const bool loaded = initGLLoader(loader);
        const std::string output = testing::internal::GetCapturedStdout();
        // Put the real entry points back before anything can call through them.
        ASSERT_TRUE(initGLLoader(glfwGetProcAddress));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(output, "[ERROR] Failed to load OpenGL 3.3 functions\n");
    }
}

TEST_F(StartupTest, ResizeLineShowsTheSizesReadBackNotTheArguments)
{
    // Neither these ones nor the arguments 123 and 45 match the real size, so 800x600 can only
    // come from asking the window again.
    fbWidth = fbHeight = windowWidth = windowHeight = 1;
    testing::internal::CaptureStdout();
    framebufferSizeCallback(window, 123, 45);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Framebuffer resized: 800x600 (Window: 800x600)\n");
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

TEST_F(StartupTest, ProgramLinksWithFixedAttributeLocations)
{
    EXPECT_NE(progId, 0u);
    EXPECT_EQ(attribVertexPosition, 0);
    EXPECT_EQ(attribVertexNormal, 1);
    EXPECT_EQ(attribVertexColor, 2);
    EXPECT_EQ(attribVertexTexCoord, 3);
    // OpenGL reports -1 for a uniform that is missing or was optimised away, so zero or more means
    // the linked program really uses it.
    for (GLint location :
         {uniformMatrixModelView, uniformMatrixModelViewProjection, uniformMatrixNormal,
          uniformLightPosition, uniformLightAmbient, uniformLightDiffuse, uniformLightSpecular,
          uniformMap0, uniformTextureUsed})
        EXPECT_GE(location, 0);
    // Reads the value stored in the program itself, which works without making it current.
    GLfloat ambient[4] = {};
    glGetUniformfv(progId, uniformLightAmbient, ambient);
    EXPECT_FLOAT_EQ(ambient[0], 0.3f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
}
} // namespace
