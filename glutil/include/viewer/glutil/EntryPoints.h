// Whether the OpenGL functions that glutil and the font call have been loaded.
//
// Typical use, before the first OpenGL call of a library entry:
//     if (!viewer::glEntryPointsLoaded())
//         return fail(viewer::ENTRY_POINTS_MISSING);
//
// The font calls OpenGL through glad's function pointers (<glad/gl.h>), which are null until
// gladLoadGL runs. A program that loads OpenGL through another loader has its own pointers, not
// these: the check turns what would be a call through null into a refusal with a reason.
#ifndef VIEWER_GLUTIL_ENTRY_POINTS_H
#define VIEWER_GLUTIL_ENTRY_POINTS_H

namespace viewer
{

// What a refusal for missing entry points says.
constexpr const char* ENTRY_POINTS_MISSING =
    "OpenGL entry points are not loaded: call gladLoadGL(...) with the window system's loader "
    "first.";

// True when every function glutil and the font call is loaded. Safe with no context.
bool glEntryPointsLoaded();

} // namespace viewer

#endif
