// BatchObjects: one context's programs and buffers for a TextBatch, the upload of its vertices
// and colours and the draw of its groups. Sections: shaders; drawing; making and dropping.
#include "BatchObjects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <glad/gl.h>

#include <viewer/glutil/EntryPoints.h>
#include <viewer/glutil/ShaderProgram.h>

namespace viewer
{

// ---------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------
namespace
{

constexpr std::size_t INDICES_PER_QUAD = 6;
constexpr GLint COLOR_UNIT = 1; // the colour table's texture unit; pages are on unit 0

// Positions arrive in clip space (each line's transform is applied when it is added), so the
// program only samples. Each vertex names its colour in the table, where it is kept as the float
// it was given: coverage times colour, as the font's own program computes it. The colour is the
// same at every vertex of a quad, flat so that it is not interpolated at all.
const char* const coverageVertexSource = R"(
#version 330
uniform samplerBuffer colors;
layout(location=0) in vec2 vertexPosition;
layout(location=1) in vec2 vertexTexCoord;
layout(location=2) in uint vertexColor;
out vec2 texCoord0;
flat out vec4 color0;
void main()
{
    texCoord0 = vertexTexCoord;
    color0 = texelFetch(colors, int(vertexColor));
    gl_Position = vec4(vertexPosition, 0.0, 1.0);
}
)";

const char* const coverageFragmentSource = R"(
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

// Every program of the batch reads its colours from the same unit.
void bindColorUnit(GLuint programId)
{
    glUseProgram(programId);
    glUniform1i(glGetUniformLocation(programId, "colors"), COLOR_UNIT);
    glUseProgram(0);
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
const char* TextBatch::Objects::draw(const TextBatch& batch)
{
    if (!make())
        return "The batch's program did not build: nothing was drawn.";
    if (batch.colors.size() > maxColors)
        return "More colours than a buffer texture holds here: the batch was not drawn.";
    std::size_t largest = 0;
    bool anyField = false, anyPage = false;
    for (std::size_t i = 0; i < batch.usedGroups; ++i)
    {
        const Group& group = batch.groups[i];
        largest = std::max(largest, group.vertices.size / 4);
        anyField = anyField || group.program == Program::Field;
        anyPage = anyPage || group.program == Program::Pages;
    }
    const bool fieldReady = anyField && makeFieldProgram();
    const bool pageReady = anyPage && makePageProgram();

    glUseProgram(programId);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vaoId);
    const char* failure = nullptr;
    if (!reserveIndices(largest) || !uploadColors(batch) || !uploadVertices(batch))
        failure = "Out of memory: the batch was not drawn.";
    glActiveTexture(GL_TEXTURE0 + COLOR_UNIT);
    glBindTexture(GL_TEXTURE_BUFFER, failure ? 0 : colorTextureId);
    glActiveTexture(GL_TEXTURE0);
    // Every group counts its vertices from its own start: one index list serves them all.
    GLint baseVertex = 0;
    Program inUse = Program::Coverage;
    const Group* styleSet = nullptr; // the group whose uniforms were set last
    for (std::size_t i = 0; i < batch.usedGroups && !failure; ++i)
    {
        const Group& group = batch.groups[i];
        const std::size_t n = group.vertices.size / 4;
        const GLint first = baseVertex;
        baseVertex += static_cast<GLint>(n * 4);
        if ((group.program == Program::Field && !fieldReady) ||
            (group.program == Program::Pages && !pageReady))
            continue; // no program to draw it with
        if (group.program != inUse)
        {
            glUseProgram(group.program == Program::Field   ? fieldProgram->programId
                         : group.program == Program::Pages ? pageProgram->programId
                                                           : programId);
            inUse = group.program;
            styleSet = nullptr;
        }
        if (group.program == Program::Field && (!styleSet || styleSet->style != group.style))
        {
            setFieldUniforms(*fieldProgram, group.style);
            styleSet = &group;
        }
        if (group.program == Program::Pages && (!styleSet || styleSet->page != group.page))
        {
            setPageUniforms(*pageProgram, group.page);
            styleSet = &group;
        }
        glBindTexture(GL_TEXTURE_2D, group.textureId);
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(n * INDICES_PER_QUAD),
                                 GL_UNSIGNED_INT, nullptr, first);
    }
    glActiveTexture(GL_TEXTURE0 + COLOR_UNIT);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glUseProgram(0);
    return failure;
}

bool TextBatch::Objects::uploadVertices(const TextBatch& batch)
{
    const std::size_t bytes = batch.quads * 4 * sizeof(Vertex);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    if (bytes > vertexBytes)
    {
        // Doubled, so that a batch growing frame by frame reallocates rarely; no data is
        // written here, the map below writes it.
        const std::size_t grown =
            std::max(bytes, std::min(vertexBytes * 2, MAX_QUADS * 4 * sizeof(Vertex)));
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grown), nullptr, GL_STREAM_DRAW);
        vertexBytes = grown;
    }
    // The groups go straight into the buffer's storage, one after another; the old contents
    // are not needed, so the driver need not wait for draws that still read them.
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!mapped)
    {
        vertexBytes = 0; // the storage could not be had: asked for again next time
        return false;
    }
    unsigned char* out = static_cast<unsigned char*>(mapped);
    for (std::size_t i = 0; i < batch.usedGroups; ++i)
    {
        const Vertices& vertices = batch.groups[i].vertices;
        if (vertices.size == 0)
            continue;
        std::memcpy(out, vertices.data.get(), vertices.size * sizeof(Vertex));
        out += vertices.size * sizeof(Vertex);
    }
    // False: the storage was lost while mapped (a display change); the frame is not drawn.
    return glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

bool TextBatch::Objects::uploadColors(const TextBatch& batch)
{
    const std::size_t bytes = batch.colors.size() * sizeof(Color);
    glBindBuffer(GL_TEXTURE_BUFFER, colorBufferId);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes), batch.colors.data(),
                 GL_STREAM_DRAW);
    colorBytes = bytes;
    return true;
}

bool TextBatch::Objects::reserveIndices(std::size_t quadsNeeded)
{
    if (quadsNeeded <= indexedQuads)
        return true;
    // Grown by doubling, so that a batch growing frame by frame rebuilds it rarely.
    std::size_t n = indexedQuads * 2 > quadsNeeded ? indexedQuads * 2 : quadsNeeded;
    n = n < MAX_QUADS ? n : MAX_QUADS;
    std::vector<GLuint> indices;
    try
    {
        indices.resize(n * INDICES_PER_QUAD);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    for (std::size_t q = 0; q < n; ++q)
    {
        const GLuint v = static_cast<GLuint>(q * 4);
        const GLuint quad[INDICES_PER_QUAD] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        std::copy(quad, quad + INDICES_PER_QUAD, indices.begin() + q * INDICES_PER_QUAD);
    }
    // The vertex array is bound: the element buffer is its own.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    indexedQuads = n;
    return true;
}

void TextBatch::Objects::trim(std::size_t keptQuads, std::size_t heldQuads, std::size_t heldColors)
{
    if (programId == 0)
        return;
    const std::size_t quads = std::max(keptQuads, heldQuads);
    // Storage of size 0: the driver lets the old go; the next draw asks for what it needs.
    if (vertexBytes > quads * 4 * sizeof(Vertex))
    {
        glBindBuffer(GL_ARRAY_BUFFER, vboId);
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        vertexBytes = 0;
    }
    if (indexedQuads > quads)
    {
        glBindVertexArray(vaoId);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        glBindVertexArray(0);
        indexedQuads = 0;
    }
    if (colorBytes > std::max(keptQuads, heldColors) * sizeof(Color))
    {
        glBindBuffer(GL_TEXTURE_BUFFER, colorBufferId);
        glBufferData(GL_TEXTURE_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        colorBytes = 0;
    }
}

std::size_t TextBatch::Objects::keptBytes() const
{
    return vertexBytes + indexedQuads * INDICES_PER_QUAD * sizeof(GLuint) + colorBytes;
}

// ---------------------------------------------------------------------------
// Making and dropping
// ---------------------------------------------------------------------------
bool TextBatch::Objects::make()
{
    if (programId != 0)
        return true;
    const ShaderBuild build = compileAndLinkProgram(coverageVertexSource, coverageFragmentSource);
    deleteShaders(build);
    if (!checkLinkStatus(build.programId))
    {
        glDeleteProgram(build.programId);
        return false;
    }
    programId = build.programId;
    glUseProgram(programId);
    glUniform1i(glGetUniformLocation(programId, "map0"), 0);
    glUseProgram(0);
    bindColorUnit(programId);
    GLint texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    maxColors = texels > 0 ? static_cast<std::size_t>(texels) : 0;

    glGenVertexArrays(1, &vaoId);
    glGenBuffers(1, &vboId);
    glGenBuffers(1, &eboId);
    glGenBuffers(1, &colorBufferId);
    glGenTextures(1, &colorTextureId);
    glBindVertexArray(vaoId);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eboId); // part of the vertex array's state
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, stride,
                           reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // The texture reads whatever storage the buffer has when drawn.
    glBindBuffer(GL_TEXTURE_BUFFER, colorBufferId);
    glActiveTexture(GL_TEXTURE0 + COLOR_UNIT);
    glBindTexture(GL_TEXTURE_BUFFER, colorTextureId);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, colorBufferId);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return true;
}

bool TextBatch::Objects::makeFieldProgram()
{
    if (!fieldProgram)
    {
        fieldProgram.reset(new (std::nothrow) FieldProgram);
        if (!fieldProgram)
            return false; // tried again at the next draw
        // The batch's own vertex stage: positions in clip space, colours from the table.
        if (buildFieldProgram(coverageVertexSource, *fieldProgram)) // a failure is logged once
            bindColorUnit(fieldProgram->programId);
    }
    return fieldProgram->programId != 0;
}

bool TextBatch::Objects::makePageProgram()
{
    if (!pageProgram)
    {
        pageProgram.reset(new (std::nothrow) PageProgram);
        if (!pageProgram)
            return false;
        if (buildPageProgram(coverageVertexSource, *pageProgram))
            bindColorUnit(pageProgram->programId);
    }
    return pageProgram->programId != 0;
}

void TextBatch::Objects::drop(bool deleting)
{
    if (deleting)
    {
        if (programId != 0)
            glDeleteProgram(programId);
        if (vaoId != 0)
            glDeleteVertexArrays(1, &vaoId);
        const GLuint buffers[] = {vboId, eboId, colorBufferId};
        for (GLuint id : buffers)
        {
            if (id != 0)
                glDeleteBuffers(1, &id);
        }
        if (colorTextureId != 0)
            glDeleteTextures(1, &colorTextureId);
        if (fieldProgram && fieldProgram->programId != 0)
            glDeleteProgram(fieldProgram->programId);
        if (pageProgram && pageProgram->programId != 0)
            glDeleteProgram(pageProgram->programId);
    }
    fieldProgram.reset();
    pageProgram.reset();
    programId = vaoId = vboId = eboId = colorBufferId = colorTextureId = 0;
    indexedQuads = vertexBytes = colorBytes = 0;
}

bool TextBatch::Objects::canDelete() const
{
    if (!glDeleteProgram || !glDeleteBuffers || !glDeleteVertexArrays || !glDeleteTextures)
        return false;
    const BitmapFontData::ContextQuery query = BitmapFontData::getContextQuery();
    return context != nullptr && query && query() == context;
}

} // namespace viewer
