// TextBatch: many strings, in any fonts and colours, drawn with one buffer upload and one draw
// call per font page used, instead of drawText's upload and draw per glyph.
//
//     viewer::TextBatch labels;                  // no OpenGL call: may exist before a context
//     for (const Label& label : labels_of_this_frame)
//         labels.add(font, label.x, label.y, label.text, style, label.rgba);
//     labels.draw();                             // context current
//     labels.clear();                            // keeps its memory for the next frame
//
// Conventions:
// - Each string is laid out by layoutTextUtf8 (TextLayout.h) and placed as drawTextUtf8 places
//   text: (x, y) is the left end of the first line's baseline in window pixels; the font's scale,
//   angle and window size when the string is added apply to it, and each line's origin is
//   rounded as drawText rounds its (x, y). A null rgba takes the font's current colour. A font
//   whose window size has no area adds nothing, as drawText then draws nothing.
// - draw() sets its state once, uploads every quad in one buffer, then draws one call per
//   texture used (one per page; a packed font's channel counts as a page). Within a page the
//   glyphs are drawn in the order added, so overlapping strings blend exactly as drawn one by
//   one; pages are drawn in the order they were first used, so glyphs of different pages that
//   overlap are drawn page by page. Drawing does not clear the batch.
// - draw() leaves blending on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) and texture unit 0 active;
//   it restores texture, vertex array, array buffer and program to 0.
// - A font with a distance field is drawn as drawText draws it (BitmapFontData.h): its glyphs
//   go to groups of their own, keyed by the texture and the field and outline the font had when
//   the string was added, and are drawn by the distance-field program with the pages sampled
//   linearly; the state left is the same. Each string's own scale sets its edge, one screen
//   pixel wide. A batch of plain fonts only draws exactly as it always has.
// - The batch owns its program, vertex array and buffers and reuses them and its memory: after
//   a first frame of a given size, adding and drawing as much again allocate nothing. A batch
//   holds texture names, not fonts: draw it before a font it holds is reloaded or destroyed.
// - Its OpenGL objects are made by the first draw() and deleted by the destructor only while that
//   context is current, asked of BitmapFontData's context query (as the font's own objects), or
//   at once by release().
//
// Failure: add returns false only when memory runs out; the string is then not added at all and
// getErrorMessage() says so. Shader build failures are written to standard output, as the font's
// are. Nothing throws. Not copyable.
#ifndef VIEWER_FONT_TEXT_BATCH_H
#define VIEWER_FONT_TEXT_BATCH_H

#include <cstddef>
#include <memory>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/text/TextStyle.h>

namespace viewer
{

class TextBatch
{
public:
    TextBatch();
    ~TextBatch();
    TextBatch(const TextBatch&) = delete;
    TextBatch& operator=(const TextBatch&) = delete;

    // Adds text's glyphs; its layout bounds (font pixels) go to *bounds when given, laid out
    // even when nothing is added.
    bool add(const BitmapFontData& font, float x, float y, const char* text, const TextStyle& style,
             const float rgba[4], TextBounds* bounds = nullptr);
    void draw();  // needs the context current; nothing to draw makes no OpenGL call
    void clear(); // forgets the strings, keeps the memory
    // Deletes the batch's OpenGL objects now, with their context current, and forgets its
    // strings; the next draw() makes them again. For a program that ends its context itself.
    void release();

    std::size_t quadCount() const;       // glyph quads added since the last clear
    const char* getErrorMessage() const; // why the last add failed; "No error."

private:
    // One vertex of a glyph quad: clip-space position, texture coordinates, colour.
    struct Vertex
    {
        float x, y;
        float u, v;
        float r, g, b, a;
    };
    // The quads of one texture, in the order added.
    // The program a group is drawn with: the coverage program, the page program (a font from
    // files, with page) or the field program (with style).
    enum class Program
    {
        Coverage,
        Pages,
        Field
    };
    struct Group
    {
        unsigned int textureId = 0;
        Program program = Program::Coverage;
        FieldStyle style;
        PageStyle page;
        std::vector<Vertex> vertices;
        std::size_t committed = 0; // vertices before the add in progress
    };
    class Sink; // takes one string's glyphs from the layout

    // The group of a texture drawn with the program and style (only the program's own counts);
    // size_t(-1) when memory runs out.
    std::size_t groupFor(unsigned int textureId, Program program, const FieldStyle& style,
                         const PageStyle& page);
    void rollBack();
    bool initObjects();
    bool initFieldObjects(); // false when the field program did not build
    bool initPageObjects();  // the same for the page program
    bool reserveIndices(std::size_t quads);
    bool canDeleteObjects() const;
    void dropObjects(bool deleting); // deletes them when `deleting`, forgets them either way

    std::vector<Group> groups;
    std::size_t usedGroups = 0;
    std::size_t quads = 0;
    std::vector<Vertex> staging; // every group's vertices, one after another, for the upload
    const char* errorMessage = "No error.";

    // OpenGL names (0 = none). Plain fonts' glyphs are drawn by the coverage program.
    unsigned int programId = 0;
    unsigned int vaoId = 0;
    unsigned int vboId = 0;
    unsigned int eboId = 0;
    std::size_t indexedQuads = 0; // quads the index buffer holds
    // The distance-field program (DistanceFieldShader.h), made by the first draw with a field
    // group; a program id of 0 in it: the build failed.
    std::unique_ptr<FieldProgram> fieldProgram;
    std::unique_ptr<PageProgram> pageProgram; // the same, for fonts from files (PageShader.h)
    void* context = nullptr;                  // the context the objects were made in
};

} // namespace viewer

#endif // VIEWER_FONT_TEXT_BATCH_H
