#include "GLContext.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace
{

// Pins every loaded Mesa DRI driver (a library in a "/dri/" directory) in memory. glfwTerminate
// closes the display and with it unloads the driver, after which a sanitizer build's leak check
// finds the driver's allocations left at exit without a module name to suppress them by
// (scripts/lsan.supp names the driver). Pinned, they stay attributable.
int pinDriver(struct dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

GLFWwindow* openHiddenWindow()
{
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "font test", nullptr, nullptr);
    if (!window)
    {
        std::printf("no OpenGL 3.3 core window could be made\n");
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0)
    {
        std::printf("the OpenGL entry points could not be loaded\n");
        glfwDestroyWindow(window);
        return nullptr;
    }
    dl_iterate_phdr(pinDriver, nullptr);
    return window;
}

void closeWindow(GLFWwindow* window)
{
    if (window)
        glfwDestroyWindow(window);
}

OffscreenTarget::OffscreenTarget(int width, int height) : width(width), height(height)
{
    glGenRenderbuffers(1, &renderbufferId);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbufferId);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebufferId);
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferId);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbufferId);
    glViewport(0, 0, width, height);
    clear();
}

OffscreenTarget::~OffscreenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebufferId);
    glDeleteRenderbuffers(1, &renderbufferId);
}

void OffscreenTarget::clear()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<unsigned char> OffscreenTarget::readChannel(int channel) const
{
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width * height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<unsigned char> out(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = rgba[i * 4 + static_cast<std::size_t>(channel)];
    return out;
}
