// TextBatch: the strings' glyph quads gathered per texture on the CPU, then one upload and one
// indexed draw per texture. Sections: constants and shaders; the layout sink; adding and
// clearing; drawing; OpenGL objects.
#include "TextBatch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>

#include <glad/gl.h>

#include <viewer/glutil/EntryPoints.h>
#include <viewer/glutil/ShaderProgram.h>

#include <viewer/text/TextLines.h>

#include "PixelSnap.h"
#include "TextLayout.h"
#include "pages/PageTextures.h"
#include "shaders/DistanceFieldShader.h"
#include "shaders/PageShader.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// Constants and shaders
// ---------------------------------------------------------------------------
namespace
{

constexpr std::size_t NO_GROUP = static_cast<std::size_t>(-1);
constexpr std::size_t VERTICES_PER_QUAD = 4;
constexpr std::size_t INDICES_PER_QUAD = 6;
// Vertex numbers are 32-bit indices and draw offsets GLint: the batch stays below both.
constexpr std::size_t MAX_QUADS = (static_cast<std::size_t>(INT_MAX) + 1) / VERTICES_PER_QUAD;

// Positions arrive in clip space (each line's transform is applied when it is added), so the
// program only samples. Coverage times colour, as the font's own program computes it; the colour
// is the same at every vertex of a quad, flat so that it is not interpolated at all.
const char* const coverageVertexSource = R"(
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

} // namespace

// ---------------------------------------------------------------------------
// The layout sink
// ---------------------------------------------------------------------------
class TextBatch::Sink final : public LineSink
{
public:
    Sink(TextBatch& batch, const BitmapFontData& font, float x, float y, const float* rgba)
        : batch(batch), font(font), x(x), y(y), rgba(rgba)
    {
        // As drawText builds its transform: rotated, then scaled; each line then moves it.
        turnAndScale.rotate(font.angle, 0, 0, 1);
        turnAndScale.scale(font.scale.x, font.scale.y, 1);
        field = font.getDistanceField().type != DistanceFieldType::None;
    }

    void beginLine(float originX, float originY) override
    {
        // The line's origin goes where the box's turn and scale take it, rounded there as
        // drawText rounds its (x, y); at angle 0 and scale 1 that is (x + originX, y + originY).
        const Vector4 origin = turnAndScale * Vector4(originX, originY, 0, 1);
        Matrix4 transform = turnAndScale;
        transform.translate(std::trunc(x + origin.x + 0.5f), std::trunc(y + origin.y + 0.5f), 0);
        matrix = font.matrixProjection * transform;
    }

    void addGlyph(const LaidGlyph& laid) override
    {
        if (failed)
            return;
        const BitmapCharacter& g = *laid.glyph;
        const unsigned int textureId = glyphTextureOf(font.textureIds, font.channelTextureIds, g);
        const std::size_t decode = decodeIndexOf(font, g);
        if (group == NO_GROUP || batch.groups[group].textureId != textureId || decode != decodeOf)
        {
            // The font's field and outline as they are now, for this page's channels.
            Program program = Program::Coverage;
            FieldStyle style;
            PageStyle page;
            if (field && fieldStyleOf(font, decode, style))
                program = Program::Field;
            else if (decode != NO_DECODE)
            {
                program = Program::Pages;
                page = pageStyleOf(font, decode);
            }
            group = batch.groupFor(textureId, program, style, page);
            decodeOf = decode;
        }
        if (group == NO_GROUP || batch.quads + added >= MAX_QUADS)
        {
            failed = true;
            return;
        }
        // drawGlyph's corners, in its order: the strip's two triangles are drawn as indexed ones.
        float left = laid.left;
        float top = laid.top;
        if (batch.groups[group].program != Program::Field)
        {
            const bool turned = font.angle != 0.0f;
            left = snappedToPixel(left, font.scale.x, turned);
            top = snappedToPixel(top, font.scale.y, turned);
        }
        const float right = left + g.width;
        const float bottom = top - g.height;
        const float* m = matrix.get();
        const float* color = laid.rgba ? laid.rgba : rgba;
        auto vertex = [&](float px, float py, float u, float v)
        {
            return Vertex{m[0] * px + m[4] * py + m[12],
                          m[1] * px + m[5] * py + m[13],
                          u,
                          v,
                          color[0],
                          color[1],
                          color[2],
                          color[3]};
        };
        std::vector<Vertex>& vertices = batch.groups[group].vertices;
        try
        {
            vertices.push_back(vertex(left, top, g.uLeft, g.vTop));
            vertices.push_back(vertex(left, bottom, g.uLeft, g.vBottom));
            vertices.push_back(vertex(right, top, g.uRight, g.vTop));
            vertices.push_back(vertex(right, bottom, g.uRight, g.vBottom));
            ++added;
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }

    void outOfMemory() override { failed = true; }

    bool failed = false;
    std::size_t added = 0;

private:
    TextBatch& batch;
    const BitmapFontData& font;
    const float x;
    const float y;
    const float* const rgba;
    Matrix4 turnAndScale;
    Matrix4 matrix; // the current line's: font pixels to clip space
    std::size_t group = NO_GROUP;
    std::size_t decodeOf = NO_DECODE; // the decode the current group was chosen for
    bool field = false;               // the font has a distance field
};

// ---------------------------------------------------------------------------
// Adding and clearing
// ---------------------------------------------------------------------------
TextBatch::TextBatch() = default;

TextBatch::~TextBatch()
{
    // As the font's objects: deleted only in the context they were made in, else left to it.
    dropObjects(canDeleteObjects());
}

void TextBatch::release()
{
    // The caller vouches for the context; without entry points nothing was ever made.
    dropObjects(glEntryPointsLoaded());
    clear();
}

void TextBatch::dropObjects(bool deleting)
{
    if (deleting)
    {
        if (programId != 0)
            glDeleteProgram(programId);
        if (vaoId != 0)
            glDeleteVertexArrays(1, &vaoId);
        if (vboId != 0)
            glDeleteBuffers(1, &vboId);
        if (eboId != 0)
            glDeleteBuffers(1, &eboId);
        if (fieldProgram && fieldProgram->programId != 0)
            glDeleteProgram(fieldProgram->programId);
        if (pageProgram && pageProgram->programId != 0)
            glDeleteProgram(pageProgram->programId);
    }
    fieldProgram.reset();
    pageProgram.reset();
    programId = 0;
    vaoId = 0;
    vboId = 0;
    eboId = 0;
    indexedQuads = 0;
    context = nullptr;
}

bool TextBatch::add(const BitmapFontData& font, float x, float y, const char* text,
                    const TextStyle& style, const float rgba[4], TextBounds* bounds)
{
    errorMessage = "No error.";
    if (!text || font.textureIds.empty() || !font.hasWindowArea)
    {
        if (bounds)
            *bounds = walkTextLines(layoutFontOf(font), text, style, nullptr);
        return true;
    }
    Sink sink(*this, font, x, y, rgba ? rgba : &font.color.x);
    const TextBounds laid = walkTextLines(layoutFontOf(font), text, style, &sink);
    if (bounds)
        *bounds = laid;
    if (sink.failed)
    {
        rollBack();
        errorMessage = "Out of memory: the text was not added to the batch.";
        return false;
    }
    for (std::size_t i = 0; i < usedGroups; ++i)
        groups[i].committed = groups[i].vertices.size();
    quads += sink.added;
    return true;
}

void TextBatch::clear()
{
    for (std::size_t i = 0; i < usedGroups; ++i)
    {
        groups[i].vertices.clear();
        groups[i].committed = 0;
    }
    usedGroups = 0;
    quads = 0;
}

std::size_t TextBatch::quadCount() const
{
    // Counted from what the groups hold, not from the running total, so that it shows what
    // draw() would draw.
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < usedGroups; ++i)
        vertices += groups[i].vertices.size();
    return vertices / VERTICES_PER_QUAD;
}

const char* TextBatch::getErrorMessage() const
{
    return errorMessage;
}

std::size_t TextBatch::groupFor(unsigned int textureId, Program program, const FieldStyle& style,
                                const PageStyle& page)
{
    for (std::size_t i = 0; i < usedGroups; ++i)
    {
        const Group& g = groups[i];
        if (g.textureId == textureId && g.program == program &&
            (program != Program::Field || g.style == style) &&
            (program != Program::Pages || g.page == page))
            return i;
    }
    if (usedGroups == groups.size())
    {
        try
        {
            groups.emplace_back();
        }
        catch (const std::bad_alloc&)
        {
            return NO_GROUP;
        }
    }
    // A group left from an earlier frame keeps its memory for whichever texture takes it.
    Group& group = groups[usedGroups++];
    group.textureId = textureId;
    group.program = program;
    group.style = style;
    group.page = page;
    group.vertices.clear();
    group.committed = 0;
    return usedGroups - 1;
}

void TextBatch::rollBack()
{
    for (std::size_t i = 0; i < usedGroups; ++i)
        groups[i].vertices.resize(groups[i].committed); // shrinking allocates nothing
    // Groups are taken in order and keep at least one quad once committed: the ones the failed
    // add took are the empty ones at the end.
    while (usedGroups > 0 && groups[usedGroups - 1].committed == 0)
        --usedGroups;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
void TextBatch::draw()
{
    if (quads == 0)
        return;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < usedGroups; ++i)
    {
        const std::size_t n = groups[i].vertices.size() / VERTICES_PER_QUAD;
        largest = n > largest ? n : largest;
    }
    try
    {
        staging.resize(quads * VERTICES_PER_QUAD);
    }
    catch (const std::bad_alloc&)
    {
        return; // nothing can be uploaded
    }
    Vertex* out = staging.data();
    for (std::size_t i = 0; i < usedGroups; ++i)
        out = std::copy(groups[i].vertices.begin(), groups[i].vertices.end(), out);

    if (!initObjects())
        return;
    bool anyField = false, anyPage = false;
    for (std::size_t i = 0; i < usedGroups; ++i)
    {
        anyField = anyField || groups[i].program == Program::Field;
        anyPage = anyPage || groups[i].program == Program::Pages;
    }
    const bool fieldReady = anyField && initFieldObjects();
    const bool pageReady = anyPage && initPageObjects();
    glUseProgram(programId);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vaoId);
    if (reserveIndices(largest))
    {
        glBindBuffer(GL_ARRAY_BUFFER, vboId);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size() * sizeof(Vertex)),
                     staging.data(), GL_STREAM_DRAW);
        // Every group counts its vertices from its own start: one index list serves them all.
        GLint baseVertex = 0;
        Program inUse = Program::Coverage;
        const Group* styleSet = nullptr; // the group whose uniforms were set last
        for (std::size_t i = 0; i < usedGroups; ++i)
        {
            const Group& group = groups[i];
            const std::size_t n = group.vertices.size() / VERTICES_PER_QUAD;
            const GLint first = baseVertex;
            baseVertex += static_cast<GLint>(n * VERTICES_PER_QUAD);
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
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------
bool TextBatch::initObjects()
{
    if (programId != 0)
        return true;
    const BitmapFontData::ContextQuery query = BitmapFontData::getContextQuery();
    context = query ? query() : nullptr;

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

    glGenVertexArrays(1, &vaoId);
    glGenBuffers(1, &vboId);
    glGenBuffers(1, &eboId);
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
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

bool TextBatch::initFieldObjects()
{
    if (!fieldProgram)
    {
        fieldProgram.reset(new (std::nothrow) FieldProgram);
        if (!fieldProgram)
            return false; // tried again at the next draw
        // The batch's own vertex stage: positions in clip space, a colour per vertex.
        buildFieldProgram(coverageVertexSource, *fieldProgram); // a failure is logged once
    }
    return fieldProgram->programId != 0;
}

bool TextBatch::initPageObjects()
{
    if (!pageProgram)
    {
        pageProgram.reset(new (std::nothrow) PageProgram);
        if (!pageProgram)
            return false;
        buildPageProgram(coverageVertexSource, *pageProgram);
    }
    return pageProgram->programId != 0;
}

bool TextBatch::reserveIndices(std::size_t quadsNeeded)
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
        const GLuint v = static_cast<GLuint>(q * VERTICES_PER_QUAD);
        const GLuint quad[INDICES_PER_QUAD] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        std::copy(quad, quad + INDICES_PER_QUAD, indices.begin() + q * INDICES_PER_QUAD);
    }
    // The vertex array is bound: the element buffer is its own.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    indexedQuads = n;
    return true;
}

bool TextBatch::canDeleteObjects() const
{
    if (!glDeleteProgram || !glDeleteBuffers || !glDeleteVertexArrays)
        return false;
    const BitmapFontData::ContextQuery query = BitmapFontData::getContextQuery();
    return context != nullptr && query && query() == context;
}

} // namespace viewer
