// GlContext.h: the real OpenGL context the GL tests draw in.
//
// The test main opens one hidden 800x600 GLFW window with a 3.3 core context,
// makes it current, loads glad and stores it in the viewer's `window`, so the
// scene's own functions work on it. Frames go to an offscreen framebuffer of
// the same size, since the buffer swap inside frame() would leave the
// window's back buffer undefined:
//
//     OffscreenTarget target;      // bound while it lives
//     frame(0.0);
//     Picture picture = target.read();
//     EXPECT_GT(picture.at(400, 300).r, 0);
//
// Picture coordinates are GL's: origin at the bottom-left, y up.
#ifndef VIEWER_TESTS_GL_CONTEXT_H
#define VIEWER_TESTS_GL_CONTEXT_H

#include <vector>

#include "App.h"

struct Rgba
{
    unsigned char r, g, b, a;
};

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The scene's extent: the first and last lit pixels of the middle row and of
// the column 100 pixels right of the middle. Those lines stay clear of the
// overlay text in the top-left and bottom-left corners.
struct Box
{
    int left = 0, bottom = 0, right = -1, top = -1; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
    bool empty() const { return right < left; }
};

bool isLit(const Rgba& p, int threshold = 24);
Box sceneBox(const Picture& picture, int threshold = 24);

class OffscreenTarget
{
public:
    OffscreenTarget(int width = 800, int height = 600);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    Picture read() const;

private:
    int width, height;
    GLuint fboId = 0, colorId = 0, depthId = 0;
};

#endif
