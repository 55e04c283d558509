// The making of the font's programs (FontProgramLink.h).
#include "FontProgramLink.h"

#include <glad/gl.h>

#include <viewer/glutil/ShaderProgram.h>

namespace viewer
{

unsigned int linkFontProgram(const char* vertexSource, const char* fragmentSource,
                             std::initializer_list<UniformSlot> uniforms)
{
    // Only the uniform slots depend on a good link: on failure the function returns before the
    // loop, so the callers' location variables keep the values they had.
    const ShaderBuild build = compileAndLinkProgram(vertexSource, fragmentSource);
    // The shader objects are not needed after the link attempt, so releasing them here covers both
    // return paths.
    deleteShaders(build);
    if (!checkLinkStatus(build.programId))
    {
        glDeleteProgram(build.programId);
        return 0;
    }
    const GLuint id = build.programId;
    for (const UniformSlot& slot : uniforms)
        *slot.location = glGetUniformLocation(id, slot.name);
    // glUniform1i writes to the program in use, hence the bind; afterwards program 0 is bound, not
    // whichever one the caller had.
    glUseProgram(id);
    glUniform1i(glGetUniformLocation(id, "map0"), 0);
    glUseProgram(0);
    return id;
}

} // namespace viewer
