// Cube.h: the cube's geometry: the unit cube at the origin, four vertices per
// face in the order front (+z), right, top, left (-x), bottom, back, every
// triangle counter-clockwise seen from outside.
//
//     glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
//     glDrawElements(GL_TRIANGLES, CUBE_INDEX_COUNT, GL_UNSIGNED_INT, nullptr);
//
// Positions, normals and colours are three floats per vertex, texture
// coordinates two (t = 0 is the image's top row); each colour is its corner's
// (z, y, x) shifted by 0.5. Constant data: nothing to fail.
#ifndef VIEWER_CUBE_H
#define VIEWER_CUBE_H

#include <glad/gl.h>

constexpr int CUBE_VERTEX_COUNT = 24;
constexpr int CUBE_INDEX_COUNT = 36;

extern const float vertices[CUBE_VERTEX_COUNT * 3];
extern const float normals[CUBE_VERTEX_COUNT * 3];
extern const float colors[CUBE_VERTEX_COUNT * 3];
extern const float texCoords[CUBE_VERTEX_COUNT * 2];
extern const GLuint indices[CUBE_INDEX_COUNT];

#endif
