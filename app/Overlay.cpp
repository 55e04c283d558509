// The overlay pass of every frame and its orthographic projection.
//
// The text itself arrives with the font: showInfo will give bmFont the window
// size and colour and have it draw its three lines between the two projection
// switches below.
#include "Overlay.h"
#include "App.h"
#include "Scene.h"

void showInfo()
{
    toOrtho();
    toPerspective();
}

void toOrtho()
{
    glfwGetWindowSize(window, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    glViewport(0, 0, fbWidth, fbHeight);
    setOrtho(windowWidth, windowHeight);
}

void setOrtho(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    for (int i = 0; i < 16; ++i)
        matrixProjection[i] = 0.0f;
    matrixProjection[0] = 2.0f / static_cast<float>(width);
    matrixProjection[5] = 2.0f / static_cast<float>(height);
    matrixProjection[10] = -1.0f;
    matrixProjection[12] = -1.0f;
    matrixProjection[13] = -1.0f;
    matrixProjection[15] = 1.0f;
}
