// HiddenWindow.h: the window the GL tests and benchmarks draw with: hidden, with an OpenGL 3.3
// core context (the viewer's own hints), made current, its entry points loaded through glad.
//
//     if (glfwInit() != GLFW_TRUE) ...
//     GLFWwindow* window = openHiddenWindow(800, 600, "gl_tests"); // null, with a line, on failure
//     ...
//     glfwDestroyWindow(window);
//     glfwTerminate();
//
// The first window also pins the GL driver in memory: glfwTerminate closes the display and with
// it unloads the driver, after which a sanitizer build's leak check finds the driver's
// allocations left at exit without a module name to suppress them by (scripts/lsan.supp names
// the driver). Pinned, they stay attributable, so a program may terminate GLFW as the viewer does.
#ifndef VIEWER_TESTS_HIDDEN_WINDOW_H
#define VIEWER_TESTS_HIDDEN_WINDOW_H

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// Needs glfwInit() to have succeeded. On failure writes "<title>: ..." to standard output, leaves
// no window behind and returns null. A window given as `share` shares its context's objects with
// the new one (textures, buffers, programs; never vertex arrays or framebuffers).
GLFWwindow* openHiddenWindow(int width, int height, const char* title, GLFWwindow* share = nullptr);

// GLFW's current context, as the font's context query (BitmapFontData::setContextQuery) takes it.
void* currentGlfwContext();

#endif
