/*
 * Prepares a hidden window in a fixed order: the hints before the creation they shape, the current
 * context before the entry points loaded through it, and the driver search last, once a context
 * has brought the driver in. A failed creation or load prints a line and returns null.
 */
#include "HiddenWindow.h"

#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace
{
// Pins one loaded Mesa DRI driver (a library in a "/dri/" directory).
int pinDriver(struct dl_phdr_info* info, size_t, void*)
{
    // RTLD_NOLOAD loads nothing new: it finds the library already in memory, and RTLD_NODELETE
    // marks it to stay there.
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero tells dl_iterate_phdr to carry on with the next library.
    return 0;
}
} // namespace

GLFWwindow* openHiddenWindow(int width, int height, const char* title, GLFWwindow* share)
{
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, share);
    if (!window)
    {
        std::printf("%s: no OpenGL 3.3 core window could be made\n", title);
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0)
    {
        std::printf("%s: the OpenGL entry points could not be loaded\n", title);
        glfwDestroyWindow(window);
        return nullptr;
    }
    static bool pinned = false; // once is enough: a pinned driver stays
    if (!pinned)
    {
        dl_iterate_phdr(pinDriver, nullptr);
        pinned = true;
    }
    return window;
}

void* currentGlfwContext()
{
    return glfwGetCurrentContext();
}
