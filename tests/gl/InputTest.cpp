// The mouse and keyboard callbacks, called as GLFW calls them.
#include "SceneFixture.h"

namespace
{
using InputTest = SceneFixture;

TEST_F(InputTest, DCyclesFillLinePointAndSetsTheMatchingState)
{
    struct Mode
    {
        int drawMode;
        GLint polygonMode;
        GLboolean depthTest, cullFace;
    };
    // The steps build on each other from draw mode 0. The third shows the wrap from 2 back to 0
    // with depth test and culling restored, the fourth that leaving fill switches them off again.
    const Mode cycle[] = {{1, GL_LINE, GL_FALSE, GL_FALSE},
                          {2, GL_POINT, GL_FALSE, GL_FALSE},
                          {0, GL_FILL, GL_TRUE, GL_TRUE},
                          {1, GL_LINE, GL_FALSE, GL_FALSE}};
    for (const Mode& mode : cycle)
    {
        keyCallback(window, GLFW_KEY_D, 0, GLFW_PRESS, 0);
        EXPECT_EQ(drawMode, mode.drawMode);
        // GL may write two values for this query, one each for front and back faces, so a single
        // GLint could be overrun.
        GLint polygonMode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], mode.polygonMode) << mode.drawMode;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), mode.depthTest) << mode.drawMode;
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), mode.cullFace) << mode.drawMode;
    }
}

TEST_F(InputTest, OnlyKeyPressesAct)
{
    for (int action : {GLFW_REPEAT, GLFW_RELEASE})
    {
        keyCallback(window, GLFW_KEY_D, 0, action, 0);
        keyCallback(window, GLFW_KEY_ESCAPE, 0, action, 0);
    }
    // A press of a key other than D and Escape must change nothing either.
    keyCallback(window, GLFW_KEY_A, 0, GLFW_PRESS, 0);
    EXPECT_EQ(drawMode, 0);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    // Escape zeroes this id when it acts, so a nonzero value shows that its repeat and release
    // released nothing.
    EXPECT_NE(vboId, 0u);
}

TEST_F(InputTest, EscapeReleasesTheSceneObjectsAndAsksToClose)
{
    // The callback zeroes the globals, so the old names are kept to ask GL whether the objects
    // themselves are gone.
    const GLuint vbo = vboId, ibo = iboId, vao = vaoId, tex = texId;
    keyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(glfwWindowShouldClose(window));
    EXPECT_EQ(vboId, 0u);
    EXPECT_EQ(iboId, 0u);
    EXPECT_EQ(vaoId, 0u);
    EXPECT_EQ(texId, 0u);
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsBuffer(ibo));
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsTexture(tex));
    // The shader program is expected to outlive Escape, unlike the buffers, vertex array and
    // texture.
    EXPECT_NE(glIsProgram(progId), GL_FALSE);
}

TEST_F(InputTest, ButtonsSetOnlyTheirOwnFlag)
{
    struct Event
    {
        int button, action;
        bool left, right;
    };
    // Each row expects the state left by all rows before it, so their order matters. The middle
    // button's release and the left button's repeat must leave both flags as they were.
    const Event events[] = {
        {GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, true, false},
        {GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, true, true},
        {GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, true, true},
        {GLFW_MOUSE_BUTTON_LEFT, GLFW_REPEAT, true, true},
        {GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, false, true},
        {GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, false, false},
    };
    for (const Event& e : events)
    {
        mouseButtonCallback(window, e.button, e.action, 0);
        EXPECT_EQ(mouseLeftDown, e.left) << e.button << " " << e.action;
        EXPECT_EQ(mouseRightDown, e.right) << e.button << " " << e.action;
    }
}

TEST_F(InputTest, PressStartsTheDragWhereTheCursorIs)
{
    // A stale position from an earlier drag must not make the new one jump.
    mouseX = -5000;
    mouseY = -5000;
    mouseButtonCallback(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    EXPECT_EQ(mouseX, x);
    EXPECT_EQ(mouseY, y);
    cursorPosCallback(window, x + 10, y);
    // Ten pixels to the right turn the camera by 10 from its starting angle of 0. Had the drag
    // kept the stale -5000, the step would have been thousands of pixels.
    EXPECT_FLOAT_EQ(cameraAngleY, 10);
}
} // namespace
