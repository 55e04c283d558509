// Projection: the orthographic projection that maps a window's units to clip space, built as a
// value from the window size. The viewer's overlay and the font's text both draw in it.
//
//     matrixProjection = orthoProjection(matrixProjection, windowWidth, windowHeight);
//
// Left 0, right width, bottom 0, top height, near -1, far 1; in column-major element order
// m[0] = 2 / width, m[5] = 2 / height, m[10] = -1, m[12] = m[13] = -1, m[15] = 1, all others 0,
// the divisions in float on the sizes converted to float. A negative size mirrors that axis. No
// OpenGL call is made; nothing fails.
#ifndef VIEWER_GLUTIL_PROJECTION_H
#define VIEWER_GLUTIL_PROJECTION_H

#include <viewer/math/Matrices.h>

namespace viewer
{

// The projection for a window of width x height units. A size of 0 in either axis has no finite
// projection: `previous` is given back unchanged, so that the next size with area restores it.
Matrix4 orthoProjection(const Matrix4& previous, int width, int height);

} // namespace viewer

#endif
