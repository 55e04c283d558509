// ShaderProgram: builds a program from one vertex and one fragment shader text and writes the
// driver's logs of a failed build to standard output, the way the viewer and its font both do.
//
//     const ShaderBuild build = compileAndLinkProgram(vsSource, fsSource);
//     progId = build.programId;
//     glUseProgram(progId);
//     ... look up the locations, set the constant uniforms ...
//     glUseProgram(0);
//     deleteShaders(build);             // still attached, they live on with the program
//     const bool linked = checkLinkStatus(progId);
//
// The calls split where they do so that each caller keeps its own order of GL calls between the
// link and the link-status query. A failed compile is written under "===== Vertex Shader Log
// =====\n" or "===== Fragment Shader Log =====\n", a failed link under "===== GLSL Program Log
// =====\n", each followed by the log (at most 2047 characters) and a flushed line end. Nothing
// else is written and nothing throws. Needs the context current.
#ifndef VIEWER_GLUTIL_SHADER_PROGRAM_H
#define VIEWER_GLUTIL_SHADER_PROGRAM_H

#include <glad/gl.h>

namespace viewer
{

struct ShaderBuild
{
    GLuint vertexShaderId = 0;
    GLuint fragmentShaderId = 0;
    GLuint programId = 0;
};

// Creates the vertex shader, the fragment shader and the program, in that order; gives each
// shader its one text (read to its NUL) and compiles the vertex shader, then the fragment shader;
// writes the log of each failed compile, the vertex shader's first; attaches both and links. A
// failed compile does not stop the build: the link then fails.
ShaderBuild compileAndLinkProgram(const char* vertexSource, const char* fragmentSource);

// Deletes both shader objects of the build (the program keeps them while they are attached).
void deleteShaders(const ShaderBuild& build);

// Returns true when the program linked; otherwise writes its log and returns false.
bool checkLinkStatus(GLuint programId);

} // namespace viewer

#endif
