// ObjectSetup: the first steps of making a texture and a vertex array with its buffer, the same
// for the viewer's scene and its font.
//
//     GLuint textureId = createClampedTexture(GL_LINEAR, GL_NEAREST); // bound to GL_TEXTURE_2D
//     ... swizzle, upload ...
//     bindVertexArrayAndBuffer(vaoId, vboId); // made on the first call, bound on every call
//     ... buffer data, attribute pointers ...
//
// Needs the context current. Nothing fails, nothing is unbound.
#ifndef VIEWER_GLUTIL_OBJECT_SETUP_H
#define VIEWER_GLUTIL_OBJECT_SETUP_H

#include <glad/gl.h>

namespace viewer
{

// Generates one 2D texture and binds it, then sets its minification and magnification filters,
// in that order, and clamps s and t to the edge. Returns its name, still bound.
GLuint createClampedTexture(GLint minFilter, GLint magFilter);

// Generates a vertex array into vaoId while it is 0 and binds it, then a buffer into vboId while
// it is 0 and binds it as GL_ARRAY_BUFFER.
void bindVertexArrayAndBuffer(GLuint& vaoId, GLuint& vboId);

} // namespace viewer

#endif
