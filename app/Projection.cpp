// The projection switches and the scene's perspective.
#include "Projection.h"

#include <cmath>

#include "App.h"
#include <viewer/glutil/Projection.h>

namespace
{
constexpr float FOV_Y = 40.0f; // degrees
constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_PLANE = 100.0f;

// The sizes stored here are read elsewhere too: frame() tests the framebuffer size before drawing,
// and showInfo() passes the window size to the overlay right after toOrtho().
void refreshSizesAndViewport()
{
    glfwGetWindowSize(window, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    glViewport(0, 0, fbWidth, fbHeight);
}
} // namespace

void toPerspective()
{
    refreshSizesAndViewport();
    // Passing the current matrix in as `previous` is what lets a window without area keep its
    // projection.
    matrixProjection = perspectiveProjection(matrixProjection, windowWidth, windowHeight);
}

void toOrtho()
{
    refreshSizesAndViewport();
    matrixProjection = viewer::orthoProjection(matrixProjection, windowWidth, windowHeight);
}

Matrix4 perspectiveProjection(const Matrix4& previous, int width, int height)
{
    if (width <= 0 || height <= 0)
        return previous;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // Half the vertical angle gives the top edge: tan(20 degrees) is about 0.364, so top is about
    // 0.0364. At 800x600 the aspect is 1.333 and right is about 0.0485.
    const float top = NEAR_PLANE * std::tan(FOV_Y / 2 * DEG_TO_RAD);
    const float right = top * aspect;
    // Matrix4's constructor takes its elements column by column.
    return Matrix4(NEAR_PLANE / right, 0, 0, 0, //
                   0, NEAR_PLANE / top, 0, 0,   //
                   0, 0, -(FAR_PLANE + NEAR_PLANE) / (FAR_PLANE - NEAR_PLANE), -1, 0, 0,
                   -(2.0f * FAR_PLANE * NEAR_PLANE) / (FAR_PLANE - NEAR_PLANE), 0);
}
