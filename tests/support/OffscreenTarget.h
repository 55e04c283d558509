// OffscreenTarget.h: a framebuffer of a known size to draw into and read back, since a window's
// back buffer is undefined after a buffer swap (and a hidden window may have none worth reading).
//
//     OffscreenTarget target(800, 600); // bound while it lives, cleared to transparent black
//     glViewport(0, 0, 800, 600);       // the viewport is the caller's
//     frame(0.0);
//     const Picture picture = target.read();
//     EXPECT_GT(picture.at(400, 300).r, 0);
//
// Colour RGBA8 and a 24-bit depth, 8-bit stencil buffer. Picture coordinates are GL's: origin at
// the bottom-left, y up. Clearing leaves the clear colour, depth and stencil values as they were.
// Needs the context current for the whole life of the object.
#ifndef VIEWER_TESTS_OFFSCREEN_TARGET_H
#define VIEWER_TESTS_OFFSCREEN_TARGET_H

#include <cstddef>
#include <vector>

#include <glad/gl.h>

struct Rgba
{
    unsigned char r, g, b, a;
};

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels; // rows bottom-up

    const Rgba& at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

class OffscreenTarget
{
public:
    OffscreenTarget(int width = 800, int height = 600);
    ~OffscreenTarget(); // binds the default framebuffer again
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool complete() const { return isComplete; }
    // Colour to (0, 0, 0, 0), depth to 1, stencil to 0.
    void clear();
    Picture read() const;
    // One channel (0 red .. 3 alpha) of every pixel, rows bottom-up, width x height bytes.
    std::vector<unsigned char> readChannel(int channel) const;

    const int width;
    const int height;

private:
    GLuint framebufferId = 0, colorId = 0, depthStencilId = 0;
    bool isComplete = false;
};

#endif
