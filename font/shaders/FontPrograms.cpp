// BitmapFontData's programs: its own shader (a plain page's coverage times the colour) and the
// distance-field and page programs it builds on first use.
#include "BitmapFontData.h"

#include <new>

#include <glad/gl.h>

#include <viewer/glutil/ShaderProgram.h>

#include "shaders/DistanceFieldShader.h"
#include "shaders/PageShader.h"

namespace viewer
{

// The layout qualifiers fix position at attribute 0 and texture coordinate at 1, so vertex arrays
// can be set up without asking the program for attribute locations.
const char* BitmapFontData::vsSource = R"(
// GLSL version (OpenGL 3.3)
#version 330
// uniforms
uniform mat4 matrixModelViewProjection;
// vertex attribs (input)
layout(location=0) in vec3 vertexPosition;
layout(location=1) in vec2 vertexTexCoord;
// varyings (output)
out vec2 texCoord0;
void main()
{
    texCoord0 = vertexTexCoord;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// All four channels are multiplied, alpha included: a texel alpha of 0.5 under a diffuse alpha of
// 0.5 comes out as 0.25.
const char* BitmapFontData::fsSource = R"(
// GLSL version (OpenGL 3.3)
#version 330
// uniforms
uniform vec4 materialDiffuse;           // material diffuse color
uniform sampler2D map0;                 // texture map #1
// varyings (input)
in vec2 texCoord0;
// output
out vec4 fragColor;
void main()
{
    fragColor = texture(map0, texCoord0) * materialDiffuse;
}
)";

bool BitmapFontData::initShader()
{
    if (progId != 0)
        return true;
    rememberContext();

    const ShaderBuild build = compileAndLinkProgram(vsSource, fsSource);
    progId = build.programId;

    glUseProgram(progId);
    uniformMatrixModelViewProjection = glGetUniformLocation(progId, "matrixModelViewProjection");
    uniformMaterialDiffuse = glGetUniformLocation(progId, "materialDiffuse");
    // The sampler's location is only looked up here. A sampler uniform is 0 after linking, so map0
    // reads texture unit 0 until another value is set.
    uniformMap0 = glGetUniformLocation(progId, "map0");
    glUseProgram(0);

    deleteShaders(build);
    return checkLinkStatus(progId);
}

bool BitmapFontData::initFieldProgram()
{
    // A null pointer means no attempt was made yet. An object whose programId is 0 records a
    // failed build and is kept, so later calls return false without compiling again.
    if (!fieldProgram)
    {
        fieldProgram.reset(new (std::nothrow) viewer::FieldProgram);
        if (!fieldProgram)
            return false;                                    // tried again at the next draw
        buildFieldProgram(fieldVertexSource, *fieldProgram); // a failure is logged once
    }
    return fieldProgram->programId != 0;
}

bool BitmapFontData::initPageProgram()
{
    if (!pageProgram)
    {
        // The nothrow form yields null when memory runs out, which leaves pageProgram null and the
        // next call free to try again.
        pageProgram.reset(new (std::nothrow) viewer::PageProgram);
        if (!pageProgram)
            return false;
        // The returned bool can be ignored because programId holds the same answer and is tested
        // below.
        buildPageProgram(fieldVertexSource, *pageProgram);
    }
    return pageProgram->programId != 0;
}

} // namespace viewer
