/*
 * Sets the pixel unpack alignment for an object's lifetime; the destructor restores the value read
 * at construction.
 */
#include "ScopedUnpackAlignment.h"

namespace viewer
{

ScopedUnpackAlignment::ScopedUnpackAlignment(GLint alignment)
{
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

ScopedUnpackAlignment::~ScopedUnpackAlignment()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, previous);
}

} // namespace viewer
