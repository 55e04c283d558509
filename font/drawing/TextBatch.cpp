// TextBatch: the strings' glyph quads gathered per texture on the CPU, then drawn by the objects
// of the context current (BatchObjects.cpp). Sections: constants; the layout sink; vertices;
// adding and clearing; drawing and contexts.
#include "TextBatch.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include <viewer/glutil/EntryPoints.h>

#include <viewer/text/TextLines.h>

#include "BatchObjects.h"
#include "PixelSnap.h"
#include "TextLayout.h"
#include "pages/PageTextures.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
namespace
{

constexpr std::size_t NO_GROUP = static_cast<std::size_t>(-1);
// Contexts whose objects a batch keeps; drawn in one more, it forgets the oldest one's.
constexpr std::size_t MAX_CONTEXTS = 4;
// Glyphs the layout may add beyond one per byte of the text: an ellipsis of three dots.
constexpr std::size_t EXTRA_GLYPHS = 3;

} // namespace

// ---------------------------------------------------------------------------
// The layout sink
// ---------------------------------------------------------------------------
class TextBatch::Sink final : public LineSink
{
public:
    Sink(TextBatch& batch, const BitmapFontData& font, float x, float y, const float* rgba,
         std::size_t glyphBound)
        : batch(batch), font(font), x(x), y(y), rgba(rgba), glyphBound(glyphBound)
    {
        // As drawText builds its transform: rotated, then scaled; each line then moves it. A
        // turn of 0 and a scale of 1 change no element, so they are skipped.
        turned = font.angle != 0;
        if (turned)
            turnAndScale.rotate(font.angle, 0, 0, 1);
        if (font.scale.x != 1 || font.scale.y != 1)
            turnAndScale.scale(font.scale.x, font.scale.y, 1);
        else
        {
            const float* p = font.matrixProjection.get();
            moveOnly = !turned && p[1] == 0 && p[4] == 0;
        }
        field = font.getDistanceField().type != DistanceFieldType::None;
    }

    void beginLine(float originX, float originY) override
    {
        // The line's origin goes where the box's turn and scale take it, rounded there as
        // drawText rounds its (x, y); at angle 0 and scale 1 that is (x + originX, y + originY).
        if (moveOnly)
        {
            // Projection times a translation by (tx, ty): the projection's own first columns,
            // and its last one moved, each element summed in the order the full product sums it
            // (the terms of zeros left in), so that it comes out to the bit.
            const float tx = std::trunc(x + originX + 0.5f);
            const float ty = std::trunc(y + originY + 0.5f);
            const float* p = font.matrixProjection.get();
            scaleX = p[0];
            scaleY = p[5];
            offsetX = ((p[0] * tx + p[4] * ty) + p[8] * 0.0f) + p[12];
            offsetY = ((p[1] * tx + p[5] * ty) + p[9] * 0.0f) + p[13];
            upright = true;
            return;
        }
        const Vector4 origin = turnAndScale * Vector4(originX, originY, 0, 1);
        Matrix4 transform = turnAndScale;
        transform.translate(std::trunc(x + origin.x + 0.5f), std::trunc(y + origin.y + 0.5f), 0);
        matrix = font.matrixProjection * transform;
        const float* m = matrix.get();
        // Not turned: x depends on x alone and y on y alone, and the terms dropped are zeros, so
        // each corner comes out as the full product gives it.
        upright = m[1] == 0 && m[4] == 0;
        scaleX = m[0];
        scaleY = m[5];
        offsetX = m[12];
        offsetY = m[13];
    }

    void addGlyph(const LaidGlyph& laid) override
    {
        if (failed)
            return;
        const BitmapCharacter& g = *laid.glyph;
        if (group == NO_GROUP || g.page != pageOf || g.chnl != channelsOf)
        {
            // The texture and decode follow from the page and channels alone.
            const unsigned int textureId =
                glyphTextureOf(font.textureIds, font.channelTextureIds, g);
            const std::size_t decode = decodeIndexOf(font, g);
            if (group == NO_GROUP || batch.groups[group].textureId != textureId ||
                decode != decodeOf)
            {
                chooseGroup(textureId, decode);
                if (failed)
                    return;
                snapped = batch.groups[group].program != Program::Field;
            }
            pageOf = g.page;
            channelsOf = g.chnl;
        }
        if (batch.quads + added >= MAX_QUADS)
        {
            failed = true;
            return;
        }
        const float* color = laid.rgba ? laid.rgba : rgba;
        if (color != colorOf && !chooseColor(color))
            return;
        Vertices& vertices = batch.groups[group].vertices;
        if (vertices.size + 4 > vertices.capacity && !vertices.reserve(vertices.size + 4))
        {
            failed = true;
            return;
        }
        // drawGlyph's corners, in its order: the strip's two triangles are drawn as indexed ones.
        float left = laid.left;
        float top = laid.top;
        if (snapped)
        {
            left = snappedToPixel(left, font.scale.x, turned);
            top = snappedToPixel(top, font.scale.y, turned);
        }
        const float right = left + g.width;
        const float bottom = top - g.height;
        Vertex* out = vertices.data.get() + vertices.size;
        if (upright)
        {
            const float xl = scaleX * left + offsetX, xr = scaleX * right + offsetX;
            const float yt = scaleY * top + offsetY, yb = scaleY * bottom + offsetY;
            out[0] = Vertex{xl, yt, g.uLeft, g.vTop, colorIndex};
            out[1] = Vertex{xl, yb, g.uLeft, g.vBottom, colorIndex};
            out[2] = Vertex{xr, yt, g.uRight, g.vTop, colorIndex};
            out[3] = Vertex{xr, yb, g.uRight, g.vBottom, colorIndex};
        }
        else
        {
            const float* m = matrix.get();
            auto at = [&](float px, float py, float u, float v) {
                return Vertex{m[0] * px + m[4] * py + m[12], m[1] * px + m[5] * py + m[13], u, v,
                              colorIndex};
            };
            out[0] = at(left, top, g.uLeft, g.vTop);
            out[1] = at(left, bottom, g.uLeft, g.vBottom);
            out[2] = at(right, top, g.uRight, g.vTop);
            out[3] = at(right, bottom, g.uRight, g.vBottom);
        }
        vertices.size += 4;
        ++added;
    }

    void outOfMemory() override { failed = true; }

    bool failed = false;
    std::size_t added = 0;

private:
    void chooseGroup(unsigned int textureId, std::size_t decode)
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
        if (group == NO_GROUP)
        {
            failed = true;
            return;
        }
        // The string's vertices at once in the first group it reaches (a string rarely spans
        // pages): at most one glyph a byte and an ellipsis, so the rest of it goes in without
        // growing the array again.
        if (!reserved)
        {
            reserved = true;
            const std::size_t glyphs = glyphBound < MAX_QUADS ? glyphBound : MAX_QUADS;
            Vertices& vertices = batch.groups[group].vertices;
            if (!vertices.reserve(vertices.size + glyphs * 4))
                failed = true;
        }
    }

    bool chooseColor(const float* color)
    {
        // A run of glyphs in one colour shares its entry; compared as bits, exactly.
        std::vector<Color>& colors = batch.colors;
        if (colors.empty() || std::memcmp(colors.back().rgba, color, sizeof(Color)) != 0)
        {
            try
            {
                colors.push_back(Color{{color[0], color[1], color[2], color[3]}});
            }
            catch (const std::bad_alloc&)
            {
                failed = true;
                return false;
            }
        }
        colorOf = color;
        colorIndex = static_cast<std::uint32_t>(colors.size() - 1);
        return true;
    }

    TextBatch& batch;
    const BitmapFontData& font;
    const float x;
    const float y;
    const float* const rgba;
    const std::size_t glyphBound; // glyphs the string can add at most
    Matrix4 turnAndScale;
    Matrix4 matrix; // the current line's: font pixels to clip space (unless moveOnly)
    // Of an upright line: x and y in clip space are scale times the font pixel plus offset.
    float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
    bool upright = true;   // the current line's matrix neither turns nor shears
    bool moveOnly = false; // neither turned nor scaled, under a projection without a turn
    bool turned = false;
    bool snapped = false; // the current group's glyphs go to whole pixels
    int pageOf = -1;      // the page and channels the current group was found for
    short channelsOf = 0;
    std::size_t group = NO_GROUP;
    std::size_t decodeOf = NO_DECODE; // the decode the current group was chosen for
    const float* colorOf = nullptr;   // the colour colorIndex holds
    std::uint32_t colorIndex = 0;
    bool field = false;    // the font has a distance field
    bool reserved = false; // the string's vertices are reserved
};

// ---------------------------------------------------------------------------
// Vertices
// ---------------------------------------------------------------------------
void TextBatch::Vertices::Free::operator()(Vertex* p) const
{
    ::operator delete(p);
}

bool TextBatch::Vertices::reserve(std::size_t n)
{
    if (n <= capacity)
        return true;
    if (n > MAX_QUADS * 4)
        return false; // past what a batch can draw
    // Doubled at least, so that strings added one by one copy each vertex a bounded number of
    // times.
    std::size_t grown = capacity * 2 > n ? capacity * 2 : n;
    grown = grown < MAX_QUADS * 4 ? grown : MAX_QUADS * 4;
    std::unique_ptr<Vertex, Free> more(allocate(grown));
    if (!more)
        return false;
    if (size > 0)
        std::memcpy(more.get(), data.get(), size * sizeof(Vertex));
    data = std::move(more);
    capacity = grown;
    return true;
}

void TextBatch::Vertices::shrinkTo(std::size_t n)
{
    n = n < size ? size : n;
    if (n >= capacity)
        return;
    if (n == 0)
    {
        data.reset();
        capacity = 0;
        return;
    }
    std::unique_ptr<Vertex, Free> less(allocate(n));
    if (!less)
        return; // kept as it is: nothing is lost
    std::memcpy(less.get(), data.get(), size * sizeof(Vertex));
    data = std::move(less);
    capacity = n;
}

TextBatch::Vertex* TextBatch::Vertices::allocate(std::size_t n)
{
    // The program's own operator new (which it may replace, to count or to fail), its bad_alloc
    // turned into null; the vertices are plain data, each written before it is read.
    try
    {
        return static_cast<Vertex*>(::operator new(n * sizeof(Vertex)));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Adding and clearing
// ---------------------------------------------------------------------------
TextBatch::TextBatch() = default;

TextBatch::~TextBatch()
{
    // As the font's objects: each set deleted only in the context it was made in, else left to it.
    for (const std::unique_ptr<Objects>& objects : contexts)
        objects->drop(objects->canDelete());
}

void TextBatch::release()
{
    // The caller vouches for the context; without entry points nothing was ever made. Without a
    // query there is one set, and it is the caller's.
    const BitmapFontData::ContextQuery query = BitmapFontData::getContextQuery();
    void* const current = query ? query() : nullptr;
    for (std::size_t i = 0; i < contexts.size(); ++i)
    {
        if (query && contexts[i]->context != current)
            continue;
        contexts[i]->drop(glEntryPointsLoaded());
        contexts.erase(contexts.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    clear();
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
    Sink sink(*this, font, x, y, rgba ? rgba : &font.color.x, std::strlen(text) + EXTRA_GLYPHS);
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
        groups[i].committed = groups[i].vertices.size;
    committedColors = colors.size();
    quads += sink.added;
    return true;
}

void TextBatch::clear()
{
    for (std::size_t i = 0; i < usedGroups; ++i)
    {
        groups[i].vertices.size = 0;
        groups[i].committed = 0;
    }
    usedGroups = 0;
    quads = 0;
    colors.clear();
    committedColors = 0;
}

void TextBatch::trim(std::size_t keptQuads)
{
    const std::size_t keptVertices = keptQuads * 4;
    for (std::size_t i = 0; i < groups.size(); ++i)
    {
        Vertices& vertices = groups[i].vertices;
        if (vertices.capacity > keptVertices)
            vertices.shrinkTo(i < usedGroups ? vertices.size : 0);
    }
    if (colors.capacity() > keptQuads && colors.capacity() > colors.size())
    {
        // shrink_to_fit may throw; a copy that cannot be made keeps the old array.
        try
        {
            std::vector<Color>(colors).swap(colors);
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    const BitmapFontData::ContextQuery query = BitmapFontData::getContextQuery();
    void* const current = query ? query() : nullptr;
    for (const std::unique_ptr<Objects>& objects : contexts)
    {
        if (objects->context == current)
            objects->trim(keptQuads, quads, colors.size());
    }
}

std::size_t TextBatch::quadCount() const
{
    // Counted from what the groups hold, not from the running total, so that it shows what
    // draw() would draw.
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < usedGroups; ++i)
        vertices += groups[i].vertices.size;
    return vertices / 4;
}

std::size_t TextBatch::keptBytes() const
{
    std::size_t bytes = groups.capacity() * sizeof(Group) + colors.capacity() * sizeof(Color);
    for (const Group& group : groups)
        bytes += group.vertices.capacity * sizeof(Vertex);
    for (const std::unique_ptr<Objects>& objects : contexts)
        bytes += objects->keptBytes();
    return bytes;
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
    group.vertices.size = 0;
    group.committed = 0;
    return usedGroups - 1;
}

void TextBatch::rollBack()
{
    for (std::size_t i = 0; i < usedGroups; ++i)
        groups[i].vertices.size = groups[i].committed;
    // Groups are taken in order and keep at least one quad once committed: the ones the failed
    // add took are the empty ones at the end.
    while (usedGroups > 0 && groups[usedGroups - 1].committed == 0)
        --usedGroups;
    colors.resize(committedColors); // shrinking allocates nothing
}

// ---------------------------------------------------------------------------
// Drawing and contexts
// ---------------------------------------------------------------------------
void TextBatch::draw()
{
    if (quads == 0)
        return;
    errorMessage = "No error.";
    Objects* objects = objectsOfCurrentContext();
    if (!objects)
    {
        errorMessage = "Out of memory: the batch was not drawn.";
        return;
    }
    const char* failure = objects->draw(*this);
    if (failure)
        errorMessage = failure;
}

TextBatch::Objects* TextBatch::objectsOfCurrentContext()
{
    const BitmapFontData::ContextQuery query = BitmapFontData::getContextQuery();
    void* const current = query ? query() : nullptr;
    for (const std::unique_ptr<Objects>& objects : contexts)
    {
        if (objects->context == current)
            return objects.get();
    }
    std::unique_ptr<Objects> made(new (std::nothrow) Objects(current));
    if (!made)
        return nullptr;
    try
    {
        contexts.push_back(std::move(made));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    if (contexts.size() > MAX_CONTEXTS)
    {
        // Not current: its objects cannot be deleted from here, and die with their context.
        contexts.front()->drop(false);
        contexts.erase(contexts.begin());
    }
    return contexts.back().get();
}

} // namespace viewer
