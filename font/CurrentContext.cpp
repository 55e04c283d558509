#include "CurrentContext.h"

// Only the GLX header: it must not meet glad's <glad/gl.h> in one unit.
#include <GL/glx.h>

void* getCurrentContext()
{
    return static_cast<void*>(glXGetCurrentContext());
}
