/*
 * Builds a program from two shader sources and prints failure logs to standard output.
 * compileAndLinkProgram reports compile errors but not the link result, which the caller asks of
 * checkLinkStatus; deleteShaders then drops the shader objects.
 */
#include "ShaderProgram.h"

#include <iostream>

namespace viewer
{

namespace
{
constexpr GLsizei LOG_SIZE = 2048; // info-log buffer of a shader or a program

void printCompileLog(GLuint shaderId, const char* header)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shaderId, GL_COMPILE_STATUS, &status);
    if (status != GL_FALSE)
        return;
    // Zero-filled, so it prints as an empty string if nothing is written; a log longer than 2047
    // characters is cut short.
    GLchar log[LOG_SIZE] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shaderId, LOG_SIZE, &length, log);
    std::cout << header << log << std::endl;
}
} // namespace

// A failed compile does not stop the build: linking still runs, and the ids are returned either
// way for the caller to delete.
ShaderBuild compileAndLinkProgram(const char* vertexSource, const char* fragmentSource)
{
    ShaderBuild build;
    build.vertexShaderId = glCreateShader(GL_VERTEX_SHADER);
    build.fragmentShaderId = glCreateShader(GL_FRAGMENT_SHADER);
    build.programId = glCreateProgram();

    glShaderSource(build.vertexShaderId, 1, &vertexSource, nullptr);
    glShaderSource(build.fragmentShaderId, 1, &fragmentSource, nullptr);
    glCompileShader(build.vertexShaderId);
    glCompileShader(build.fragmentShaderId);
    printCompileLog(build.vertexShaderId, "===== Vertex Shader Log =====\n");
    printCompileLog(build.fragmentShaderId, "===== Fragment Shader Log =====\n");

    glAttachShader(build.programId, build.vertexShaderId);
    glAttachShader(build.programId, build.fragmentShaderId);
    glLinkProgram(build.programId);
    return build;
}

// OpenGL keeps a shader that is still attached until it is detached or its program is deleted, so
// a linked program goes on working.
void deleteShaders(const ShaderBuild& build)
{
    glDeleteShader(build.vertexShaderId);
    glDeleteShader(build.fragmentShaderId);
}

bool checkLinkStatus(GLuint programId)
{
    GLint linked = GL_FALSE;
    glGetProgramiv(programId, GL_LINK_STATUS, &linked);
    if (linked != GL_FALSE)
        return true;
    GLchar log[LOG_SIZE] = {};
    GLsizei length = 0;
    glGetProgramInfoLog(programId, LOG_SIZE, &length, log);
    std::cout << "===== GLSL Program Log =====\n" << log << std::endl;
    return false;
}

} // namespace viewer
