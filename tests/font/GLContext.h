// Test helpers for drawing on a real context: a hidden GLFW window whose OpenGL 3.3 core context
// is current with the entry points loaded, and an offscreen colour target of a known size that
// the tests draw into and read back.
//
//     GLFWwindow* window = openHiddenWindow(); // null, with a message, when no display works
//     OffscreenTarget target(64, 32);          // bound, viewport set, cleared to transparent black
//     ... draw ...
//     std::vector<unsigned char> red = target.readChannel(0); // bottom row first
//
// Both need glfwInit() to have succeeded; closeWindow() destroys the window.
#ifndef FONT_TEST_GL_CONTEXT_H
#define FONT_TEST_GL_CONTEXT_H

#include <vector>

#include <glad/gl.h>

#include <GLFW/glfw3.h>

GLFWwindow* openHiddenWindow();
void closeWindow(GLFWwindow* window);

class OffscreenTarget
{
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    void clear();
    // One channel (0 red .. 3 alpha) of every pixel, rows bottom-up, width x height bytes.
    std::vector<unsigned char> readChannel(int channel) const;

    const int width;
    const int height;

private:
    GLuint framebufferId = 0;
    GLuint renderbufferId = 0;
};

#endif // FONT_TEST_GL_CONTEXT_H
