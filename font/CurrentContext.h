// CurrentContext: which OpenGL context, if any, is current on the calling thread, asked of the
// window system's context API rather than of OpenGL, so that it is safe to ask when no context
// exists and no OpenGL entry point was ever loaded.
//
//     void* made = getCurrentContext();      // when creating objects
//     ...
//     if (made && getCurrentContext() == made)
//         glDeleteTextures(1, &texId);       // the objects' context is still current
//
// On X11 the answer is the current GLX context (the API GLFW creates contexts with there); a
// context made through another API reads as none. Null means none. Nothing fails.
#ifndef CURRENT_CONTEXT_H
#define CURRENT_CONTEXT_H

void* getCurrentContext();

#endif // CURRENT_CONTEXT_H
