// BatchObjects: a TextBatch's OpenGL objects in one context (its programs, vertex array, vertex,
// index and colour buffers) and the draw of the batch's groups with them. Private to the font
// library.
//
// A vertex array is never shared between contexts, so each context a batch is drawn in gets a
// set of its own (TextBatch.cpp picks it by the context query). A set is made by its first draw
// and deleted only by drop(true), with its context current.
#ifndef VIEWER_FONT_BATCH_OBJECTS_H
#define VIEWER_FONT_BATCH_OBJECTS_H

#include <climits>
#include <cstddef>
#include <memory>

#include "TextBatch.h"
#include "shaders/DistanceFieldShader.h"
#include "shaders/PageShader.h"

namespace viewer
{

// Vertex numbers are 32-bit indices and draw offsets GLint: a batch stays below both.
constexpr std::size_t MAX_QUADS = (static_cast<std::size_t>(INT_MAX) + 1) / 4;

class TextBatch::Objects
{
public:
    explicit Objects(void* context) : context(context) {}
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    // Uploads the batch's vertices and colours and draws its groups, making the objects first
    // when needed; null, or why nothing was drawn.
    const char* draw(const TextBatch& batch);
    // Deletes the objects when `deleting` (their context current), forgets them either way.
    void drop(bool deleting);
    // Whether this set's context is current, by the context query, and they can be deleted.
    bool canDelete() const;
    // Gives back buffer storage beyond what keptQuads quads, or heldQuads and heldColors, need.
    void trim(std::size_t keptQuads, std::size_t heldQuads, std::size_t heldColors);
    std::size_t keptBytes() const; // the buffers' storage

    void* const context; // the context they belong to, as the query named it (null: none)

private:
    bool make();
    bool makeFieldProgram(); // false when the field program did not build
    bool makePageProgram();  // the same for the page program
    bool reserveIndices(std::size_t quads);
    bool uploadVertices(const TextBatch& batch);
    bool uploadColors(const TextBatch& batch);

    unsigned int programId = 0; // the coverage program; 0 until made
    unsigned int vaoId = 0;
    unsigned int vboId = 0;
    unsigned int eboId = 0;
    unsigned int colorBufferId = 0;  // the colour table, read through colorTextureId
    unsigned int colorTextureId = 0; // a buffer texture on unit 1
    std::size_t indexedQuads = 0;    // quads the index buffer holds
    std::size_t vertexBytes = 0;     // the vertex buffer's storage
    std::size_t colorBytes = 0;      // the colour buffer's
    std::size_t maxColors = 0;       // texels a buffer texture may hold here
    // The distance-field and page programs (DistanceFieldShader.h, PageShader.h), made by the
    // first draw with such a group; a program id of 0 in one: its build failed.
    std::unique_ptr<FieldProgram> fieldProgram;
    std::unique_ptr<PageProgram> pageProgram;
};

} // namespace viewer

#endif // VIEWER_FONT_BATCH_OBJECTS_H
