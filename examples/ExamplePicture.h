// What the examples share around their drawing: a hidden OpenGL 3.3 window, a framebuffer of
// their own to draw into and read back, and the picture saved as a BMP.
//
//     GLFWwindow* window = openExampleWindow(WIDTH, HEIGHT, "name");  // after glfwInit
//     ExampleFramebuffer target = openExampleFramebuffer(WIDTH, HEIGHT);
//     ... draw, glReadPixels into rgb ...
//     closeExampleWindow(window, target);  // then glfwTerminate
//     return savePicture("name", out, WIDTH, HEIGHT, rgb);
#ifndef EXAMPLES_EXAMPLE_PICTURE_H
#define EXAMPLES_EXAMPLE_PICTURE_H

#include <cstdio>
#include <vector>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <viewer/font/BitmapFontData.h>
#include <viewer/image/Bmp.h>

inline void* exampleCurrentContext()
{
    return glfwGetCurrentContext();
}

// A hidden window whose context is current, with GL loaded and the font library told how to
// find the context; null when no such window could be made.
inline GLFWwindow* openExampleWindow(int width, int height, const char* title)
{
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!window)
        return nullptr;
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
    viewer::BitmapFontData::setContextQuery(exampleCurrentContext);
    return window;
}

struct ExampleFramebuffer
{
    GLuint framebufferId = 0, colorId = 0;
};

// A framebuffer of our own: a hidden window's may not be there to read back.
inline ExampleFramebuffer openExampleFramebuffer(int width, int height)
{
    ExampleFramebuffer target;
    glGenFramebuffers(1, &target.framebufferId);
    glGenRenderbuffers(1, &target.colorId);
    glBindRenderbuffer(GL_RENDERBUFFER, target.colorId);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebufferId);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              target.colorId);
    glViewport(0, 0, width, height);
    return target;
}

// Undoes openExampleFramebuffer and openExampleWindow; glfwTerminate is left to the caller.
inline void closeExampleWindow(GLFWwindow* window, ExampleFramebuffer& target)
{
    glDeleteFramebuffers(1, &target.framebufferId);
    glDeleteRenderbuffers(1, &target.colorId);
    viewer::BitmapFontData::setContextQuery(nullptr);
    glfwDestroyWindow(window);
}

// Saves rgb as read back (rows bottom first, which a positive height says) and prints the one
// line saying so or why not; the program's exit status.
inline int savePicture(const char* program, const char* out, int width, int height,
                       const std::vector<unsigned char>& rgb)
{
    Image::Bmp bmp;
    if (!bmp.save(out, width, height, 3, rgb.data()))
    {
        std::printf("%s: %s\n", program, bmp.getErrorMessage().c_str());
        return 1;
    }
    std::printf("%s: wrote %s (%d x %d)\n", program, out, width, height);
    return 0;
}

#endif // EXAMPLES_EXAMPLE_PICTURE_H
