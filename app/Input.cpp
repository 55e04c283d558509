// Mouse and keyboard: drags turn and move the camera, D cycles the polygon
// mode, Escape ends the run.
#include "Input.h"
#include "App.h"

namespace
{
constexpr double DISTANCE_PER_UNIT = 0.2; // right drag, per screen unit downwards
constexpr int DRAW_MODE_COUNT = 3;

void setDrawModeState(int mode)
{
    const GLenum polygonModes[DRAW_MODE_COUNT] = {GL_FILL, GL_LINE, GL_POINT};
    glPolygonMode(GL_FRONT_AND_BACK, polygonModes[mode]);
    // Hidden edges and back faces show in the line and point modes.
    if (mode == 0)
    {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
    }
    else
    {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
}
} // namespace

void keyCallback(GLFWwindow* eventWindow, int key, int, int action, int)
{
    if (action != GLFW_PRESS)
        return;
    switch (key)
    {
    case GLFW_KEY_ESCAPE:
        clearSharedMem();
        glfwSetWindowShouldClose(eventWindow, GLFW_TRUE);
        break;
    case GLFW_KEY_D:
        drawMode = (drawMode + 1) % DRAW_MODE_COUNT;
        setDrawModeState(drawMode);
        break;
    default:
        break;
    }
}

void mouseButtonCallback(GLFWwindow* eventWindow, int button, int action, int)
{
    // A drag measures from where the button went down, not from where the
    // cursor was last seen.
    glfwGetCursorPos(eventWindow, &mouseX, &mouseY);

    bool* flag = nullptr;
    if (button == GLFW_MOUSE_BUTTON_LEFT)
        flag = &mouseLeftDown;
    else if (button == GLFW_MOUSE_BUTTON_RIGHT)
        flag = &mouseRightDown;
    if (!flag)
        return;
    if (action == GLFW_PRESS)
        *flag = true;
    else if (action == GLFW_RELEASE)
        *flag = false;
}

void cursorPosCallback(GLFWwindow*, double x, double y)
{
    if (mouseLeftDown)
    {
        cameraAngleY += static_cast<float>(x - mouseX);
        cameraAngleX += static_cast<float>(y - mouseY);
        mouseX = x;
        mouseY = y;
    }
    // With both buttons held the turn above has already taken up the vertical
    // motion, so the distance stays.
    if (mouseRightDown)
    {
        cameraDistance -= static_cast<float>((y - mouseY) * DISTANCE_PER_UNIT);
        mouseY = y;
    }
}
