/*
 * Tells whether glad's function pointers have been filled in, by gathering the ones in use into a
 * table and looking for a null among them. It only reads pointers and makes no OpenGL call, so it
 * can run before a context exists. The table is kept by hand: a new OpenGL call in glutil or the
 * font needs its own entry here, or a null pointer for it would go unnoticed.
 */
#include "EntryPoints.h"

#include <glad/gl.h>

namespace viewer
{

// Each name in the table stands for a glad pointer variable, and the cast to const void* lets
// functions of different signatures share one array. The array must stay a plain local: made
// static, it would keep the nulls of a first call made before loading.
bool glEntryPointsLoaded()
{
    // Every function called by glutil and the font, as glad holds them; read at each call,
    // since gladLoadGL fills them in at run time.
    const void* const used[] = {
        reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glAttachShader),
        reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBindTexture),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glBlendFunc),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glDeleteBuffers),
        reinterpret_cast<const void*>(glDeleteProgram),
        reinterpret_cast<const void*>(glDeleteShader),
        reinterpret_cast<const void*>(glDeleteTextures),
        reinterpret_cast<const void*>(glDeleteVertexArrays),
        reinterpret_cast<const void*>(glDrawArrays),
        reinterpret_cast<const void*>(glDrawElementsBaseVertex),
        reinterpret_cast<const void*>(glEnable),
        reinterpret_cast<const void*>(glEnableVertexAttribArray),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glGenTextures),
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glGetError),
        reinterpret_cast<const void*>(glGetIntegerv),
        reinterpret_cast<const void*>(glGetProgramInfoLog),
        reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glGetShaderiv),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glMapBufferRange),
        reinterpret_cast<const void*>(glPixelStorei),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glTexBuffer),
        reinterpret_cast<const void*>(glTexImage2D),
        reinterpret_cast<const void*>(glTexParameteri),
        reinterpret_cast<const void*>(glTexParameteriv),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform4fv),
        reinterpret_cast<const void*>(glUniformMatrix4fv),
        reinterpret_cast<const void*>(glUnmapBuffer),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glVertexAttribIPointer),
        reinterpret_cast<const void*>(glVertexAttribPointer),
    };
    // One null is enough for a refusal. If a loaded context is too old to offer
    // glDrawElementsBaseVertex, for example, the answer is false even though the other pointers
    // are set.
    for (const void* function : used)
    {
        if (!function)
            return false;
    }
    return true;
}

} // namespace viewer
