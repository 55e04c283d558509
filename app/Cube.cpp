// The cube's geometry arrays.
#include "Cube.h"

// Faces front (+z), right (+x), top (+y), left (-x), bottom (-y), back (-z).
const float vertices[CUBE_VERTEX_COUNT * 3] = {
    .5f,  .5f,  .5f,  -.5f, .5f,  .5f,  -.5f, -.5f, .5f,  .5f,  -.5f, .5f,  // front
    .5f,  .5f,  .5f,  .5f,  -.5f, .5f,  .5f,  -.5f, -.5f, .5f,  .5f,  -.5f, // right
    .5f,  .5f,  .5f,  .5f,  .5f,  -.5f, -.5f, .5f,  -.5f, -.5f, .5f,  .5f,  // top
    -.5f, .5f,  .5f,  -.5f, .5f,  -.5f, -.5f, -.5f, -.5f, -.5f, -.5f, .5f,  // left
    -.5f, -.5f, -.5f, .5f,  -.5f, -.5f, .5f,  -.5f, .5f,  -.5f, -.5f, .5f,  // bottom
    .5f,  -.5f, -.5f, -.5f, -.5f, -.5f, -.5f, .5f,  -.5f, .5f,  .5f,  -.5f, // back
};

const float normals[CUBE_VERTEX_COUNT * 3] = {
    0,  0,  1,  0,  0,  1,  0,  0,  1,  0,  0,  1,  // front
    1,  0,  0,  1,  0,  0,  1,  0,  0,  1,  0,  0,  // right
    0,  1,  0,  0,  1,  0,  0,  1,  0,  0,  1,  0,  // top
    -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  // left
    0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  // bottom
    0,  0,  -1, 0,  0,  -1, 0,  0,  -1, 0,  0,  -1, // back
};

// Each colour is (z, y, x) of its corner shifted by 0.5: it belongs to the
// corner, not the face.
const float colors[CUBE_VERTEX_COUNT * 3] = {
    1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, // front
    1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, // right
    1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, // top
    1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, // left
    0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, // bottom
    0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, // back
};

// t = 0 is the image's top row, so the picture stands upright on the front.
const float texCoords[CUBE_VERTEX_COUNT * 2] = {
    1, 0, 0, 0, 0, 1, 1, 1, // front
    0, 0, 0, 1, 1, 1, 1, 0, // right
    1, 1, 1, 0, 0, 0, 0, 1, // top
    1, 0, 0, 0, 0, 1, 1, 1, // left
    0, 1, 1, 1, 1, 0, 0, 0, // bottom
    0, 1, 1, 1, 1, 0, 0, 0, // back
};

const GLuint indices[CUBE_INDEX_COUNT] = {
    0,  1,  2,  2,  3,  0,  // front
    4,  5,  6,  6,  7,  4,  // right
    8,  9,  10, 10, 11, 8,  // top
    12, 13, 14, 14, 15, 12, // left
    16, 17, 18, 18, 19, 16, // bottom
    20, 21, 22, 22, 23, 20, // back
};
