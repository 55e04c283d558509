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
// - The batch owns its programs, vertex arrays and buffers and reuses them and its memory: after
//   a first frame of a given size, adding and drawing as much again allocate nothing. A batch
//   holds texture names, not fonts: draw it before a font it holds is reloaded or destroyed.
//   trim() gives memory back; drawTextBox keeps its batch trimmed to a few thousand glyphs.
// - A vertex is 20 bytes: clip-space position and texture coordinates as floats, and the index
//   of its colour in a table the batch uploads beside the vertices (a texture buffer on unit 1,
//   unbound again after), so that colours stay exact floats and pixels are drawTextUtf8's.
//   The vertices are written straight into the mapped vertex buffer, one group after another.
// - Contexts: a vertex array belongs to the context it was made in (even among contexts that
//   share objects), so the batch makes its objects in each context it is drawn in, told apart by
//   BitmapFontData's context query, and keeps them for up to four contexts (a fifth forgets the
//   oldest one's, left to die with it). Without a query every context counts as the same one:
//   a program that draws a batch in two contexts sets the query. The font's textures must be
//   visible in the context drawn in (the same context, or one that shares with it).
// - Its objects are made by the first draw() in a context and deleted by the destructor only
//   while that context is current, asked of the context query (as the font's own objects); the
//   others are left to die with their contexts. release() deletes the current context's at once.
//
// Failure: add returns false only when memory runs out; the string is then not added at all and
// getErrorMessage() says so; a draw that cannot get memory or buffer storage, or holds more
// colour runs than a buffer texture holds (GL_MAX_TEXTURE_BUFFER_SIZE, at least 65,536), draws
// nothing and says so there too. Shader build failures are written to standard output, as the
// font's are. Nothing throws. Not copyable.
#ifndef VIEWER_FONT_TEXT_BATCH_H
#define VIEWER_FONT_TEXT_BATCH_H

#include <cstddef>
#include <cstdint>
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
    // Deletes the batch's OpenGL objects in the current context now (with no context query,
    // its only ones) and forgets its strings; the next draw() makes them again. For a program
    // that ends its context itself.
    void release();
    // Gives back the memory kept beyond what `quads` glyph quads need (or the strings held, when
    // they need more): the batch's own arrays and, in the current context (which must be
    // current), its buffers' storage, leaving the vertex array and buffer bindings at 0.
    // Allocates nothing and makes no OpenGL call when there is nothing to give back.
    void trim(std::size_t quads);

    std::size_t quadCount() const;       // glyph quads added since the last clear
    std::size_t keptBytes() const;       // its arrays' capacity and its buffers' storage, in bytes
    const char* getErrorMessage() const; // why the last add or draw failed; "No error."

private:
    // One vertex of a glyph quad: clip-space position, texture coordinates, colour table index.
    struct Vertex
    {
        float x, y;
        float u, v;
        std::uint32_t color;
    };
    struct Color
    {
        float rgba[4];
    };
    // Vertices kept without initialising the capacity beyond them, grown without throwing.
    struct Vertices
    {
        struct Free
        {
            void operator()(Vertex* p) const;
        };
        std::unique_ptr<Vertex, Free> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
        bool reserve(std::size_t n);            // false when memory runs out; keeps what it holds
        void shrinkTo(std::size_t n);           // capacity n (at least size), or none for 0
        static Vertex* allocate(std::size_t n); // null when memory runs out
    };
    // The program a group is drawn with: the coverage program, the page program (a font from
    // files, with page) or the field program (with style).
    enum class Program
    {
        Coverage,
        Pages,
        Field
    };
    // The quads of one texture and program, in the order added.
    struct Group
    {
        unsigned int textureId = 0;
        Program program = Program::Coverage;
        FieldStyle style;
        PageStyle page;
        Vertices vertices;
        std::size_t committed = 0; // vertices before the add in progress
    };
    class Sink;    // takes one string's glyphs from the layout
    class Objects; // the OpenGL objects of one context (BatchObjects.h)

    // The group of a texture drawn with the program and style (only the program's own counts);
    // size_t(-1) when memory runs out.
    std::size_t groupFor(unsigned int textureId, Program program, const FieldStyle& style,
                         const PageStyle& page);
    void rollBack();
    Objects* objectsOfCurrentContext(); // found or made; null when memory runs out

    std::vector<Group> groups;
    std::size_t usedGroups = 0;
    std::size_t quads = 0;
    std::vector<Color> colors;       // the vertices' colours, a run of equal ones kept once
    std::size_t committedColors = 0; // colours before the add in progress
    const char* errorMessage = "No error.";
    std::vector<std::unique_ptr<Objects>> contexts; // the oldest first
};

} // namespace viewer

#endif // VIEWER_FONT_TEXT_BATCH_H
