// ScopedUnpackAlignment: sets GL_UNPACK_ALIGNMENT for one upload and puts the caller's value back
// when it goes out of scope.
//
//     {
//         ScopedUnpackAlignment tightRows(1); // rows of any length, no padding
//         glTexImage2D(...);
//     }                                       // the previous alignment is back
//
// The previous value is read from GL when the object is made. Needs the context current for its
// whole life. Nothing fails.
#ifndef VIEWER_GLUTIL_SCOPED_UNPACK_ALIGNMENT_H
#define VIEWER_GLUTIL_SCOPED_UNPACK_ALIGNMENT_H

#include <glad/gl.h>

namespace viewer
{

class ScopedUnpackAlignment
{
public:
    explicit ScopedUnpackAlignment(GLint alignment);
    ~ScopedUnpackAlignment();
    ScopedUnpackAlignment(const ScopedUnpackAlignment&) = delete;
    ScopedUnpackAlignment& operator=(const ScopedUnpackAlignment&) = delete;

private:
    GLint previous = 4; // GL's initial value, should the query write nothing
};

} // namespace viewer

#endif
