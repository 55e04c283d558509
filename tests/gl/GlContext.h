// GlContext.h: the real OpenGL context the GL tests draw in.
//
// The test main opens one hidden 800x600 window (tests/support) and stores it
// in the viewer's `window`, so the scene's own functions work on it. Frames go
// to an OffscreenTarget of the same size, since the buffer swap inside frame()
// would leave the window's back buffer undefined:
//
//     OffscreenTarget target;      // bound while it lives
//     frame(0.0);
//     Picture picture = target.read();
//     EXPECT_GT(picture.at(400, 300).r, 0);
//
// Picture coordinates are GL's: origin at the bottom-left, y up.
#ifndef VIEWER_TESTS_GL_CONTEXT_H
#define VIEWER_TESTS_GL_CONTEXT_H

#include "App.h"
#include "OffscreenTarget.h"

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

#endif
