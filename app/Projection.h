// Projection.h: the two projection switches of the shared state, and the
// scene's perspective projection built as a value.
//
//     toPerspective();   // at start-up, on every resize and after the overlay
//     toOrtho();         // before the overlay's text, in window units
//
// Both read the window and framebuffer sizes back from GLFW into the shared
// size variables, set the viewport to the framebuffer and load
// matrixProjection. The projections take the window size, not the framebuffer
// size, so the scene and the text keep their size in screen units where the
// framebuffer is larger than the window. A window with no area (minimised)
// keeps the projection it had, so no division by zero reaches it and the next
// resize restores it. Needs the context current; nothing fails.
#ifndef VIEWER_PROJECTION_H
#define VIEWER_PROJECTION_H

#include <viewer/math/Matrices.h>

void toPerspective();
void toOrtho();

// The scene's symmetric frustum for a window of width x height screen units:
// 40 degrees vertically, near 0.1, far 100, the aspect the window's. A window
// with no area (either size 0 or less) gives `previous` back.
Matrix4 perspectiveProjection(const Matrix4& previous, int width, int height);

#endif
