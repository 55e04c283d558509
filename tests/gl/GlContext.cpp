#include <iostream>

#include <gtest/gtest.h>

#include "GlContext.h"
#include <viewer/font/FontCourier20.h>

bool isLit(const Rgba& p, int threshold)
{
    return p.r > threshold || p.g > threshold || p.b > threshold;
}

Box sceneBox(const Picture& picture, int threshold)
{
    Box box;
    const int row = picture.height / 2, column = picture.width / 2 + 100;
    for (int x = 0; x < picture.width; ++x)
        if (isLit(picture.at(x, row), threshold))
        {
            box.left = box.right < box.left ? x : box.left;
            box.right = x;
        }
    for (int y = 0; y < picture.height; ++y)
        if (isLit(picture.at(column, y), threshold))
        {
            box.bottom = box.top < box.bottom ? y : box.bottom;
            box.top = y;
        }
    if (box.right < box.left || box.top < box.bottom)
        return Box();
    return box;
}

OffscreenTarget::OffscreenTarget(int width, int height) : width(width), height(height)
{
    glGenFramebuffers(1, &fboId);
    glBindFramebuffer(GL_FRAMEBUFFER, fboId);
    glGenRenderbuffers(1, &colorId);
    glBindRenderbuffer(GL_RENDERBUFFER, colorId);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorId);
    glGenRenderbuffers(1, &depthId);
    glBindRenderbuffer(GL_RENDERBUFFER, depthId);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthId);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
}

OffscreenTarget::~OffscreenTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depthId);
    glDeleteRenderbuffers(1, &colorId);
    glDeleteFramebuffers(1, &fboId);
}

Picture OffscreenTarget::read() const
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    return picture;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!glfwInit())
    {
        std::cout << "GL tests: GLFW failed to initialise (no display?)" << std::endl;
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(800, 600, "gl_tests", nullptr, nullptr);
    if (!window)
    {
        std::cout << "GL tests: no OpenGL 3.3 core context" << std::endl;
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (!initGLLoader(glfwGetProcAddress))
    {
        glfwTerminate();
        return 1;
    }
    // Once, as main does; frame draws the overlay with it.
    bmFont.loadFont(fontCourier20, bitmapCourier20);
    // No glfwTerminate: it unloads the GL driver, and the sanitizer build
    // could then no longer tell the driver's own allocations left at exit
    // (which scripts/lsan.supp names) from ours. The context stays current,
    // so bmFont deletes its objects when it is destroyed at exit.
    return RUN_ALL_TESTS();
}
