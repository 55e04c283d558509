// TextLayout: the public layout functions, over the walk (TextLines.cpp): quads and character
// boxes collected from it.
#include "TextLayout.h"

#include <algorithm>
#include <new>
#include <vector>

#include "TextLines.h"

namespace viewer
{

namespace
{

// Appends each glyph's quad to the caller's list, giving the list back as it was should memory
// run out.
class QuadCollector final : public LineSink
{
public:
    explicit QuadCollector(std::vector<GlyphQuad>& quads) : quads(quads), sizeOnEntry(quads.size())
    {
    }

    void beginLine(float x, float y) override
    {
        originX = x;
        originY = y;
    }

    void addGlyph(const LaidGlyph& laid) override
    {
        if (failed)
            return;
        // Built where it is kept: a copy from the stack costs more than the rest of the quad.
        try
        {
            quads.emplace_back();
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
            return;
        }
        const BitmapCharacter& g = *laid.glyph;
        // The corners as drawGlyph computes them in line coordinates, then moved to the line.
        const float right = laid.left + g.width;
        const float bottom = laid.top - g.height;
        GlyphQuad& quad = quads.back();
        quad.page = g.page;
        quad.codepoint = laid.codepoint;
        quad.byteOffset = laid.byteOffset;
        quad.x0 = originX + laid.left;
        quad.y0 = originY + bottom;
        quad.x1 = originX + right;
        quad.y1 = originY + laid.top;
        quad.u0 = g.uLeft;
        quad.v0 = g.vBottom;
        quad.u1 = g.uRight;
        quad.v1 = g.vTop;
        if (laid.rgba)
        {
            quad.colored = true;
            std::copy(laid.rgba, laid.rgba + 4, quad.rgba);
        }
    }

    void outOfMemory() override { failed = true; }

    void finish()
    {
        if (failed)
            quads.resize(sizeOnEntry); // shrinking allocates nothing
    }

private:
    std::vector<GlyphQuad>& quads;
    const std::size_t sizeOnEntry;
    float originX = 0;
    float originY = 0;
    bool failed = false;
};

// Gathers the character boxes (and nothing else).
class BoxCollector final : public LineSink
{
public:
    explicit BoxCollector(std::vector<CharacterBox>& boxes) : boxes(boxes) {}

    void beginLine(float, float) override {}
    void addGlyph(const LaidGlyph&) override {}
    void outOfMemory() override { failed = true; }
    bool wantsCharacters() const override { return true; }

    void addCharacter(const CharacterBox& box) override
    {
        if (failed)
            return;
        try
        {
            boxes.push_back(box);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }

    bool failed = false;

private:
    std::vector<CharacterBox>& boxes;
};

} // namespace

// ---------------------------------------------------------------------------
// The public functions
// ---------------------------------------------------------------------------
TextBounds layoutTextUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads)
{
    if (!quads)
        return walkTextLines(font, text, style, nullptr);
    QuadCollector collector(*quads);
    const TextBounds bounds = walkTextLines(font, text, style, &collector);
    collector.finish();
    return bounds;
}

TextBounds layoutCharactersUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                                std::vector<CharacterBox>* boxes)
{
    if (!boxes)
        return walkTextLines(font, text, style, nullptr);
    boxes->clear();
    BoxCollector collector(*boxes);
    const TextBounds bounds = walkTextLines(font, text, style, &collector);
    if (collector.failed)
        boxes->clear();
    return bounds;
}

} // namespace viewer
