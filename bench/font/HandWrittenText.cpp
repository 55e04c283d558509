// HandWrittenText: the quads laid out once, then per frame written, uploaded and drawn.
#include "HandWrittenText.h"

#include <cmath>
#include <cstddef>

#include <glad/gl.h>

#include <viewer/font/TextLayout.h>
#include <viewer/glutil/ShaderProgram.h>

namespace
{

// Positions arrive already in clip space, so no matrix is needed. The colour is flat because the
// four corners of a quad carry the same value and nothing has to be interpolated.
const char* const vertexSource = R"(
#version 330
layout(location=0) in vec2 vertexPosition;
layout(location=1) in vec2 vertexTexCoord;
layout(location=2) in vec4 vertexColor;
out vec2 texCoord0;
flat out vec4 color0;
void main()
{
    texCoord0 = vertexTexCoord;
    color0 = vertexColor;
    gl_Position = vec4(vertexPosition, 0.0, 1.0);
}
)";

const char* const fragmentSource = R"(
#version 330
uniform sampler2D map0;
in vec2 texCoord0;
flat in vec4 color0;
out vec4 fragColor;
void main()
{
    fragColor = texture(map0, texCoord0) * color0;
}
)";

std::uint8_t toByte(float c)
{
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 128.0 and so 128, 1.0 gives 255.5
    // and so 255. The input must lie in 0 to 1, as there is no clamp.
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

} // namespace

HandWrittenText::HandWrittenText()
{
    const viewer::ShaderBuild build = viewer::compileAndLinkProgram(vertexSource, fragmentSource);
    viewer::deleteShaders(build);
    programId = build.programId;
    glUseProgram(programId);
    // Unit 0 matches the GL_TEXTURE0 that draw makes active. glUniform1i acts on the program in
    // use, hence the glUseProgram before it.
    glUniform1i(glGetUniformLocation(programId, "map0"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &vaoId);
    glGenBuffers(1, &vboId);
    glGenBuffers(1, &eboId);
    glBindVertexArray(vaoId);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    // The vertex array records this element buffer binding, so draw gets the indices back by
    // binding vaoId alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eboId);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const GLsizei stride = sizeof(Vertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    // Normalised, so byte 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

HandWrittenText::~HandWrittenText()
{
    // The context that made these objects must be current here.
    glDeleteProgram(programId);
    glDeleteVertexArrays(1, &vaoId);
    glDeleteBuffers(1, &vboId);
    glDeleteBuffers(1, &eboId);
}

void HandWrittenText::lay(const BitmapFontData& font, const std::vector<PlacedText>& strings)
{
    // The scale is taken from the viewport current at this call. After a viewport change lay must
    // run again, or draw places the quads by the old size.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    toClipX = 2.0f / static_cast<float>(viewport[2]);
    toClipY = 2.0f / static_cast<float>(viewport[3]);
    textureId = font.textureIds.empty() ? 0 : font.textureIds[0];

    layQuads(font, strings);
    // Sized here because draw writes four vertices per quad through a raw pointer and never grows
    // the array.
    vertices.resize(quads.size() * 4);

    std::vector<GLuint> indices(quads.size() * 6);
    for (std::size_t q = 0; q < quads.size(); ++q)
    {
        const GLuint v = static_cast<GLuint>(q * 4);
        // Corners come in the order left top, left bottom, right top, right bottom, and the two
        // triangles share the middle pair. Quad 1 gets 4, 5, 6, 6, 5, 7.
        const GLuint quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        for (int k = 0; k < 6; ++k)
            indices[q * 6 + static_cast<std::size_t>(k)] = quad[k];
    }
    glBindVertexArray(vaoId);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void HandWrittenText::layQuads(const BitmapFontData& font, const std::vector<PlacedText>& strings)
{
    quads.clear();
    for (const PlacedText& s : strings)
    {
        laid.clear();
        viewer::layoutTextUtf8(font, s.text.c_str(), viewer::TextStyle(), &laid);
        // Snaps the origin to whole pixels: 10.4 becomes 10 and 10.5 becomes 11.
        const float x = std::trunc(s.x + 0.5f);
        const float y = std::trunc(s.y + 0.5f);
        for (const viewer::GlyphQuad& q : laid)
            quads.push_back({x + q.x0, y + q.y0, x + q.x1, y + q.y1, q.u0, q.v0, q.u1, q.v1});
    }
}

// Needs an earlier lay that gave at least as many quads, since the vertex array, the indices, the
// texture and the scale all stay as lay left them.
void HandWrittenText::layAndDraw(const BitmapFontData& font, const std::vector<PlacedText>& strings,
                                 const float rgba[4])
{
    layQuads(font, strings); // the arrays keep their size: nothing is allocated
    draw(rgba);
}

void HandWrittenText::draw(const float rgba[4])
{
    const Vertex colour{
        0, 0, 0, 0, {toByte(rgba[0]), toByte(rgba[1]), toByte(rgba[2]), toByte(rgba[3])}};
    Vertex* out = vertices.data();
    for (const Quad& q : quads)
    {
        // Pixels to clip space: in a viewport 800 wide toClipX is 0.0025, so x 0 gives -1, 400
        // gives 0 and 800 gives 1.
        const float left = q.x0 * toClipX - 1, right = q.x1 * toClipX - 1;
        const float bottom = q.y0 * toClipY - 1, top = q.y1 * toClipY - 1;
        const Vertex corners[4] = {{left, top, q.u0, q.v1, {}},
                                   {left, bottom, q.u0, q.v0, {}},
                                   {right, top, q.u1, q.v1, {}},
                                   {right, bottom, q.u1, q.v0, {}}};
        for (const Vertex& c : corners)
        {
            *out = c;
            for (int k = 0; k < 4; ++k)
                out->rgba[k] = colour.rgba[k];
            ++out;
        }
    }
    glUseProgram(programId);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vaoId);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_2D, textureId);
    // With an element buffer bound, the null pointer is offset 0 into it.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads.size() * 6), GL_UNSIGNED_INT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}
