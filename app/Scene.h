// Scene.h: the cube scene: fixed GL state, its shader program, its buffers, the
// perspective projection and the drawing of one frame.
//
//     initGL();              // depth test, culling, clear values
//     initGLSL();            // program, locations, light constants
//     initVBO();             // one 1056-byte vertex buffer, 144-byte index buffer
//     toPerspective();       // after the texture, and on every resize
//     frame(frameTime);      // once per loop iteration; swaps the buffers itself
//
// All of it works on the shared state of App.h and needs the context current.
// The cube is the unit cube at the origin, four vertices per face in the order
// front (+z), right, top, left (-x), bottom, back; every triangle is
// counter-clockwise seen from outside. Shader build failures are written to
// standard output under a "===== ... Log =====" header; nothing throws.
#ifndef VIEWER_SCENE_H
#define VIEWER_SCENE_H

#include <glad/gl.h>

constexpr int CUBE_VERTEX_COUNT = 24;
constexpr int CUBE_INDEX_COUNT = 36;

extern const float vertices[CUBE_VERTEX_COUNT * 3];
extern const float normals[CUBE_VERTEX_COUNT * 3];
extern const float colors[CUBE_VERTEX_COUNT * 3];
extern const float texCoords[CUBE_VERTEX_COUNT * 2];
extern const GLuint indices[CUBE_INDEX_COUNT];

extern const char* vsSource;
extern const char* fsSource;

void initGL();
// Returns true when the program linked.
bool initGLSL();
// Creates each object only while its name is 0; a second call refills them.
void initVBO();

// Reads the window and framebuffer sizes from GLFW, sets the viewport and
// loads the perspective projection (40 degrees vertically, near 0.1, far 100).
void toPerspective();

// Loads matrixProjection with the perspective projection for a window of
// width x height screen units. A window with no area (minimised) leaves the
// projection as it was, so no division by zero reaches it and the next resize
// restores it.
void setPerspective(int width, int height);

// Draws the cube and the overlay and swaps the buffers. With a framebuffer of
// no area it draws nothing and only swaps.
void frame(double frameTime);

#endif
