// SceneFixture.h: a test fixture that puts the viewer's scene in its start
// state on the shared test context, the way main does, with a texture of the
// test's choosing.
#ifndef VIEWER_TESTS_SCENE_FIXTURE_H
#define VIEWER_TESTS_SCENE_FIXTURE_H

#include <vector>

#include <gtest/gtest.h>

#include "App.h"
#include "GlContext.h"
#include "Input.h"
#include "Projection.h"
#include "Scene.h"
#include "Texture.h"

class SceneFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        initSharedMem();
        ASSERT_TRUE(initGraphics());
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        useTexture(2, 2, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});
        toPerspective();
    }

    void TearDown() override
    {
        clearSharedMem(); // the cube's buffers, vertex array and texture, as Escape drops them
        glDeleteProgram(progId);
        progId = 0;
    }

    // A 24-bit texture from rows top-down, replacing the scene's.
    void useTexture(int width, int height, const std::vector<unsigned char>& rgb)
    {
        glDeleteTextures(1, &texId);
        texId = createTexture(width, height, 24, rgb.data());
    }

    Picture draw()
    {
        OffscreenTarget target;
        EXPECT_TRUE(target.complete());
        frame(0.0);
        return target.read();
    }

    void drag(double dx, double dy)
    {
        mouseLeftDown = true;
        mouseX = 400;
        mouseY = 300;
        cursorPosCallback(window, 400 + dx, 300 + dy);
        mouseLeftDown = false;
    }
};

#endif
