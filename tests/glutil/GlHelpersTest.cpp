// The GL helpers on a real context: a program built with its logs, a texture and a vertex array
// set up, and the scoped unpack alignment.
#include <string>

#include <gtest/gtest.h>

#include "HiddenWindow.h"
#include <viewer/glutil/ObjectSetup.h>
#include <viewer/glutil/ScopedUnpackAlignment.h>
#include <viewer/glutil/ShaderProgram.h>

using namespace viewer;

namespace
{
const char* const GOOD_VERTEX = "#version 330\n"
                                "layout(location=0) in vec3 position;\n"
                                "void main() { gl_Position = vec4(position, 1.0); }\n";
const char* const GOOD_FRAGMENT = "#version 330\n"
                                  "out vec4 colour;\n"
                                  "void main() { colour = vec4(1.0); }\n";
// The version line is valid and the body is not, so the compile fails whichever stage this is
// passed as.
const char* const BROKEN = "#version 330\n"
                           "void main() { this is not GLSL }\n";

// One hidden window and its context serve the whole suite. The tests make GL calls without
// choosing a context, so they depend on openHiddenWindow leaving its own current, and state left
// bound by one test would be seen by the next.
class GlUtil : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A fatal assertion leaves just this function. window then stays null, and the check in
        // SetUp stops a test body from making GL calls without a context.
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        window = openHiddenWindow(64, 64, "glutil_gl_test");
    }
    static void TearDownTestSuite()
    {
        // The window goes before glfwTerminate, because glfwDestroyWindow needs the library still
        // initialised.
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
    }
    void SetUp() override { ASSERT_NE(window, nullptr); }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static GLFWwindow* window;
};

GLFWwindow* GlUtil::window = nullptr;

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare cuts the count to the text's length, so a text shorter than the prefix compares
    // unequal instead of throwing.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Builds the pair as the callers do and returns what was written; linked gets the result.
std::string build(const char* vertex, const char* fragment, bool& linked, GLuint& programId)
{
    // The capture spans all three helper calls, so compile and link logs land in one string in the
    // order written. It has to be ended by GetCapturedStdout before another capture starts.
    testing::internal::CaptureStdout();
    const ShaderBuild shaders = compileAndLinkProgram(vertex, fragment);
    // Deleting before the status check is allowed: the program is already linked, and GL keeps an
    // attached shader until it is detached or its program goes.
    deleteShaders(shaders);
    linked = checkLinkStatus(shaders.programId);
    // The caller owns the program and deletes it, also after a failed link.
    programId = shaders.programId;
    return testing::internal::GetCapturedStdout();
}

TEST_F(GlUtil, GoodPairLinksAndWritesNothing)
{
    bool linked = false;
    GLuint programId = 0;
    EXPECT_EQ(build(GOOD_VERTEX, GOOD_FRAGMENT, linked, programId), "");
    EXPECT_TRUE(linked);
    EXPECT_TRUE(glIsProgram(programId));
    // A query that fails writes nothing, so -1 would remain and fail the check.
    GLint attached = -1;
    glGetProgramiv(programId, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2); // deleted, but alive while attached
    glDeleteProgram(programId);
}

TEST_F(GlUtil, FailedCompileIsLoggedUnderItsHeaderAndTheLinkFails)
{
    struct Case
    {
        const char* vertex;
        const char* fragment;
        const char* header;
    };
    // Exactly one stage is broken in each case. Output that begins with that stage's header
    // therefore also shows that the good stage logged nothing before it.
    for (const Case& c : {Case{BROKEN, GOOD_FRAGMENT, "===== Vertex Shader Log =====\n"},
                          Case{GOOD_VERTEX, BROKEN, "===== Fragment Shader Log =====\n"}})
    {
        bool linked = true;
        GLuint programId = 0;
        const std::string output = build(c.vertex, c.fragment, linked, programId);
        EXPECT_FALSE(linked);
        // The compile log first, then the link's, each a header, the driver's text and a line end.
        EXPECT_TRUE(startsWith(output, c.header)) << output;
        const size_t link = output.find("===== GLSL Program Log =====\n");
        // This must stop the test: npos is the largest size_t and would pass the greater-than
        // check below.
        ASSERT_NE(link, std::string::npos) << output;
        EXPECT_GT(link, std::string(c.header).size()) << "the driver's compile log is missing";
        EXPECT_EQ(output.back(), '\n');
        glDeleteProgram(programId);
    }
}

TEST_F(GlUtil, BothBrokenAreLoggedVertexFirst)
{
    bool linked = true;
    GLuint programId = 0;
    const std::string output = build(BROKEN, BROKEN, linked, programId);
    const size_t vertex = output.find("===== Vertex Shader Log =====\n");
    const size_t fragment = output.find("===== Fragment Shader Log =====\n");
    const size_t program = output.find("===== GLSL Program Log =====\n");
    // A missing header gives npos, which fails here too, so no separate check is needed.
    EXPECT_EQ(vertex, 0u);
    ASSERT_NE(fragment, std::string::npos);
    // Without this, a missing program log would give npos and satisfy the comparison below.
    ASSERT_NE(program, std::string::npos);
    EXPECT_LT(fragment, program);
    glDeleteProgram(programId);
}

TEST_F(GlUtil, ClampedTextureIsBoundWithItsFiltersAndEdgeClamping)
{
    const GLuint id = createClampedTexture(GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST);
    GLint bound = 0, value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), id);
    EXPECT_TRUE(glIsTexture(id));
    // Each expected value differs from GL's default for a new texture (nearest-mipmap-linear,
    // linear, repeat, repeat), so a parameter that was not set shows up.
    const struct
    {
        GLenum name;
        GLint value;
    } parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR},
                      {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                      {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                      {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
    for (const auto& p : parameters)
    {
        // Reads whichever texture is bound to the target, so the unbinding has to wait until after
        // the loop.
        glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
        EXPECT_EQ(value, p.value) << p.name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &id);
}

TEST_F(GlUtil, VertexArrayAndBufferAreMadeOnceAndBoundEachTime)
{
    // Zero stands for not made yet; the second call gets the non-zero names and must keep them.
    GLuint vaoId = 0, vboId = 0;
    bindVertexArrayAndBuffer(vaoId, vboId);
    ASSERT_NE(vaoId, 0u);
    ASSERT_NE(vboId, 0u);
    const GLuint vao = vaoId, vbo = vboId;
    // Both bindings are cleared so that the checks below see what the second call bound, not what
    // the first one left.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    bindVertexArrayAndBuffer(vaoId, vboId);
    EXPECT_EQ(vaoId, vao);
    EXPECT_EQ(vboId, vbo);
    GLint boundArray = 0, boundBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
    EXPECT_EQ(static_cast<GLuint>(boundArray), vao);
    EXPECT_EQ(static_cast<GLuint>(boundBuffer), vbo);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vboId);
    glDeleteVertexArrays(1, &vaoId);
}

TEST_F(GlUtil, ScopedUnpackAlignmentPutsTheCallersValueBack)
{
    // These are the four alignments GL accepts.
    for (GLint callers : {1, 2, 4, 8})
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, callers);
        GLint inside = 0, after = 0;
        {
            // The object needs a name: an unnamed temporary would be destroyed at the semicolon,
            // before the query.
            ScopedUnpackAlignment tightRows(1);
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &inside);
        }
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
        EXPECT_EQ(inside, 1);
        EXPECT_EQ(after, callers);
    }
    // Back to GL's default of 4, as the context is shared with the other tests.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
} // namespace
