// The cube scene: fixed GL state, the shader program, the cube's buffers and
// one frame.
#include "Scene.h"

#include "App.h"
#include "Cube.h"
#include "Overlay.h"
#include <viewer/glutil/ObjectSetup.h>
#include <viewer/glutil/ShaderProgram.h>

namespace
{
// The four arrays sit one after another in the vertex buffer, not interleaved.
constexpr GLsizeiptr POSITIONS_OFFSET = 0;
// Each offset is the previous one plus that array's size in bytes: 24 vertices of three floats
// take 288, so normals start at 288, colours at 576 and texture coordinates at 864. Their 192
// bytes end the buffer at 1056.
constexpr GLsizeiptr NORMALS_OFFSET = POSITIONS_OFFSET + sizeof(vertices);
constexpr GLsizeiptr COLORS_OFFSET = NORMALS_OFFSET + sizeof(normals);
constexpr GLsizeiptr TEX_COORDS_OFFSET = COLORS_OFFSET + sizeof(colors);
constexpr GLsizeiptr VERTEX_BUFFER_SIZE = TEX_COORDS_OFFSET + sizeof(texCoords);
static_assert(VERTEX_BUFFER_SIZE == 1056, "vertex buffer layout");

// The shader uses this vector without transforming it, so the light stays with the eye and the
// shading shifts over the cube as it turns.
const GLfloat LIGHT_POSITION[] = {0.0f, 0.0f, 1.0f, 0.0f}; // w = 0: directional, from the eye
const GLfloat LIGHT_AMBIENT[] = {0.3f, 0.3f, 0.3f, 1.0f};
const GLfloat LIGHT_DIFFUSE[] = {0.7f, 0.7f, 0.7f, 1.0f};
const GLfloat LIGHT_SPECULAR[] = {1.0f, 1.0f, 1.0f, 1.0f};

// With a buffer bound, GL reads these pointer parameters as byte offsets into it, so the result is
// a number in pointer form and must not be dereferenced.
const void* bufferOffset(GLsizeiptr offset)
{
    return reinterpret_cast<const void*>(offset);
}
} // namespace

// The uniform and input names must match the strings looked up in initGLSL(). A name that is not
// found gives location -1, and GL silently ignores uniform writes to -1.
const char* vsSource = R"(
// GLSL version (OpenGL 3.3)
#version 330
// uniforms
uniform mat4 matrixModelView;
uniform mat4 matrixNormal;
uniform mat4 matrixModelViewProjection;
// vertex attribs (input)
layout(location=0) in vec3 vertexPosition;
layout(location=1) in vec3 vertexNormal;
layout(location=2) in vec3 vertexColor;
layout(location=3) in vec2 vertexTexCoord;
// varyings (output)
out vec3 esVertex;
out vec3 esNormal;
out vec4 color;
out vec2 texCoord0;
void main()
{
    esVertex = vec3(matrixModelView * vec4(vertexPosition, 1.0));
    esNormal = vec3(matrixNormal * vec4(vertexNormal, 1.0));
    color = vec4(vertexColor, 1.0);
    texCoord0 = vertexTexCoord;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// Lighting is worked out in eye space, where the eye is the origin, hence view = -esVertex. A
// surface facing the light gets 0.3 ambient plus 0.7 diffuse, its full colour. The highlight is
// added after the texture, so dark texels do not dim it.
const char* fsSource = R"(
// GLSL version (OpenGL 3.3)
#version 330
// uniforms
uniform vec4 lightPosition;             // should be in the eye space
uniform vec4 lightAmbient;              // light ambient color
uniform vec4 lightDiffuse;              // light diffuse color
uniform vec4 lightSpecular;             // light specular color
uniform sampler2D map0;                 // texture map #1
uniform bool textureUsed;               // flag for texture
// varyings (input)
in vec3 esVertex;
in vec3 esNormal;
in vec4 color;
in vec2 texCoord0;
// output
out vec4 fragColor;
void main()
{
    vec3 normal = normalize(esNormal);
    vec3 light;
    if(lightPosition.w == 0.0)
    {
        light = normalize(lightPosition.xyz);
    }
    else
    {
        light = normalize(lightPosition.xyz - esVertex);
    }
    vec3 view = normalize(-esVertex);
    vec3 reflectVec = reflect(-light, normal);  // 2 * N * (N dot L) - L

    fragColor = lightAmbient * color;                       // begin with ambient
    float dotNL = max(dot(normal, light), 0.0);
    fragColor += lightDiffuse * color * dotNL;              // add diffuse
    if(textureUsed)
        fragColor *= texture(map0, texCoord0);              // modulate texture map
    float dotVR = max(dot(view, reflectVec), 0.0);
    fragColor += pow(dotVR, 128.0) * lightSpecular * color; // add specular
    fragColor.a = color.a;                                  // keep alpha as diffuse
}
)";

// Depth testing and culling start out as drawMode 0 wants them. The D key switches both later, and
// frame() sets neither itself.
void initGL()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
}

// Must run before initVBO(), which reads the attribute locations stored here. A failed build does
// not stop the function early; the link status is read at the end and returned.
bool initGLSL()
{
    const viewer::ShaderBuild build = viewer::compileAndLinkProgram(vsSource, fsSource);
    progId = build.programId;
    // glUniform calls write to the program in use, so it stays bound until the constants are set.
    // The program keeps their values, which leaves only the three matrices for frame() to send.
    glUseProgram(progId);

    uniformMatrixModelView = glGetUniformLocation(progId, "matrixModelView");
    uniformMatrixModelViewProjection = glGetUniformLocation(progId, "matrixModelViewProjection");
    uniformMatrixNormal = glGetUniformLocation(progId, "matrixNormal");
    uniformLightPosition = glGetUniformLocation(progId, "lightPosition");
    uniformLightAmbient = glGetUniformLocation(progId, "lightAmbient");
    uniformLightDiffuse = glGetUniformLocation(progId, "lightDiffuse");
    uniformLightSpecular = glGetUniformLocation(progId, "lightSpecular");
    uniformMap0 = glGetUniformLocation(progId, "map0");
    uniformTextureUsed = glGetUniformLocation(progId, "textureUsed");
    attribVertexPosition = glGetAttribLocation(progId, "vertexPosition");
    attribVertexNormal = glGetAttribLocation(progId, "vertexNormal");
    attribVertexColor = glGetAttribLocation(progId, "vertexColor");
    attribVertexTexCoord = glGetAttribLocation(progId, "vertexTexCoord");

    glUniform4fv(uniformLightPosition, 1, LIGHT_POSITION);
    glUniform4fv(uniformLightAmbient, 1, LIGHT_AMBIENT);
    glUniform4fv(uniformLightDiffuse, 1, LIGHT_DIFFUSE);
    glUniform4fv(uniformLightSpecular, 1, LIGHT_SPECULAR);
    // Unit 0 is the one frame() binds texId to.
    glUniform1i(uniformMap0, 0);
    // Texturing stays on even if the image failed to load. Sampling (0, 0, 0, 1) then blacks out
    // the ambient and diffuse parts, and only the highlight shows.
    glUniform1i(uniformTextureUsed, 1);

    glUseProgram(0);
    // Still attached, the shaders live on with the program.
    viewer::deleteShaders(build);
    return viewer::checkLinkStatus(progId);
}

void initVBO()
{
    viewer::bindVertexArrayAndBuffer(vaoId, vboId);
    // Allocates the whole buffer without data; the four calls below fill it piece by piece.
    glBufferData(GL_ARRAY_BUFFER, VERTEX_BUFFER_SIZE, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, POSITIONS_OFFSET, sizeof(vertices), vertices);
    glBufferSubData(GL_ARRAY_BUFFER, NORMALS_OFFSET, sizeof(normals), normals);
    glBufferSubData(GL_ARRAY_BUFFER, COLORS_OFFSET, sizeof(colors), colors);
    glBufferSubData(GL_ARRAY_BUFFER, TEX_COORDS_OFFSET, sizeof(texCoords), texCoords);

    if (iboId == 0)
        glGenBuffers(1, &iboId);
    // This binding is recorded in the bound vertex array, so frame() gets the indices by binding
    // vaoId alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, iboId);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);

    // A location of -1 (the attribute optimised away, or a failed link) is
    // not a valid index for these calls.
    struct Attrib
    {
        GLint location;
        GLint size;
        GLsizeiptr offset;
    };
    const Attrib attribs[] = {
        {attribVertexPosition, 3, POSITIONS_OFFSET},
        {attribVertexNormal, 3, NORMALS_OFFSET},
        {attribVertexColor, 3, COLORS_OFFSET},
        {attribVertexTexCoord, 2, TEX_COORDS_OFFSET},
    };
    for (const Attrib& attrib : attribs)
    {
        if (attrib.location < 0)
            continue;
        glEnableVertexAttribArray(static_cast<GLuint>(attrib.location));
        // Stride 0 means tightly packed, which holds because each array is contiguous. The call
        // also records the buffer now bound to GL_ARRAY_BUFFER, so vboId can be unbound
        // afterwards.
        glVertexAttribPointer(static_cast<GLuint>(attrib.location), attrib.size, GL_FLOAT, GL_FALSE,
                              0, bufferOffset(attrib.offset));
    }

    // The vertex array first, so that it keeps its index buffer.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The elapsed time is unused: the cube moves only through the camera values the input callbacks
// change. Escape zeroes the object names during event polling, but it also sets the close flag, so
// main's loop ends before another frame.
void frame(double)
{
    // This early return skips showInfo() and its size refresh, so the framebuffer callback has to
    // bring in the new size when the window is restored.
    if (fbWidth <= 0 || fbHeight <= 0)
    {
        // Minimised: nothing to draw into, but the swap keeps the loop paced.
        glfwSwapBuffers(window);
        return;
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The turns come before the move back, so the cube spins about its own centre instead of
    // swinging around the eye. At the starting distance of 2 its front face lies at z = -1.5, well
    // beyond the near plane.
    Matrix4 matrixView;
    matrixView.rotateY(cameraAngleY);
    matrixView.rotateX(cameraAngleX);
    matrixView.translate(0, 0, -cameraDistance);
    const Matrix4 matrixModel;
    matrixModelView = matrixView * matrixModel;

    glUseProgram(progId);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texId);

    // Relies on the perspective matrix being loaded, which toPerspective() does at start-up and
    // showInfo() does again after each overlay.
    const Matrix4 matrixModelViewProjection = matrixProjection * matrixModelView;
    // The model-view holds only rotations and a translation, so its rotation
    // part serves as the normal transform.
    Matrix4 matrixNormal = matrixModelView;
    // Elements 12 to 14 are the translation. The vertex shader multiplies normals with w = 1, so
    // it would be added to them: unturned at distance 2, the front normal (0, 0, 1) would become
    // (0, 0, -1).
    matrixNormal[12] = 0.0f;
    matrixNormal[13] = 0.0f;
    matrixNormal[14] = 0.0f;
    matrixNormal[15] = 1.0f;

    glUniformMatrix4fv(uniformMatrixModelView, 1, GL_FALSE, matrixModelView.get());
    glUniformMatrix4fv(uniformMatrixModelViewProjection, 1, GL_FALSE,
                       matrixModelViewProjection.get());
    glUniformMatrix4fv(uniformMatrixNormal, 1, GL_FALSE, matrixNormal.get());

    glBindVertexArray(vaoId);
    // Draws 12 triangles from 36 indices, starting at byte 0 of the index buffer held by the
    // vertex array.
    glDrawElements(GL_TRIANGLES, CUBE_INDEX_COUNT, GL_UNSIGNED_INT, bufferOffset(0));

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);

    // Comes after the cube so that the text lands on top, and before the swap so that both appear
    // in the same image.
    showInfo();

    glfwSwapBuffers(window);
}
