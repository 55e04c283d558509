// Scene.h: the cube scene: fixed GL state, its shader program, its buffers and
// the drawing of one frame.
//
//     initGL();              // depth test, culling, clear values
//     initGLSL();            // program, locations, light constants
//     initVBO();             // one 1056-byte vertex buffer, 144-byte index buffer
//     toPerspective();       // Projection.h: after the texture, and on every resize
//     frame(frameTime);      // once per loop iteration; swaps the buffers itself
//
// All of it works on the shared state of App.h and needs the context current.
// The cube's geometry is Cube.h's. Shader build failures are written to
// standard output under a "===== ... Log =====" header; nothing throws.
#ifndef VIEWER_SCENE_H
#define VIEWER_SCENE_H

extern const char* vsSource;
extern const char* fsSource;

void initGL();
// Returns true when the program linked.
bool initGLSL();
// Creates each object only while its name is 0; a second call refills them.
void initVBO();

// Draws the cube and the overlay and swaps the buffers. With a framebuffer of
// no area it draws nothing and only swaps.
void frame(double frameTime);

#endif
