/*
 * Makes and binds textures, vertex arrays and buffers, leaving each bound so that the caller's
 * next OpenGL calls apply to it.
 */
#include "ObjectSetup.h"

namespace viewer
{

GLuint createClampedTexture(GLint minFilter, GLint magFilter)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

void bindVertexArrayAndBuffer(GLuint& vaoId, GLuint& vboId)
{
    if (vaoId == 0)
        glGenVertexArrays(1, &vaoId);
    // The vertex array is bound before the caller sets attribute pointers, because it is what
    // records them.
    glBindVertexArray(vaoId);
    if (vboId == 0)
        glGenBuffers(1, &vboId);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
}

} // namespace viewer
