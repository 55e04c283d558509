// Glyphs are rendered hinted and monochrome, so the atlas holds only 0 and 255. A few cells are
// fixed in place and size (see fixedCells); those glyphs are stretched to fill their cells. Every
// other glyph keeps its rendered shape, unless it falls outside the allowed metric ranges, in
// which case it is fitted to the nearest allowed cell.
#include "BuiltInFont.h"

#include <algorithm>
#include <string>
#include <vector>

#include FT_BBOX_H
#include FT_OUTLINE_H

#include "Raster.h"

namespace
{

constexpr int ATLAS_WIDTH = 256;
constexpr int ATLAS_HEIGHT = 80;
constexpr int LINE_HEIGHT = 20;
constexpr int BASE = 15;
constexpr int ADVANCE = 10;
constexpr int PIXELS_PER_EM = 15;
constexpr int SPACING = 1; // empty pixels kept between neighbouring cells

// Allowed glyph metrics; a glyph outside them is fitted into them.
constexpr int MAX_WIDTH = 10;
constexpr int MAX_HEIGHT = 15;
constexpr int MIN_XOFFSET = -1;
constexpr int MAX_XOFFSET = 6;
constexpr int MAX_YOFFSET = 19;

struct Cell
{
    int id;
    int x, y, width, height, xoffset, yoffset;
};

// Cells whose place and size are fixed. The glyphs with ink are stretched to fill them exactly.
constexpr Cell fixedCells[] = {
    {32, 51, 73, 3, 1, -1, 19},  // space: a blank cell below the baseline
    {33, 43, 41, 3, 11, 4, 4},   // exclamation mark
    {65, 95, 40, 10, 10, 0, 5},  // capital A, resting on the baseline
    {103, 158, 28, 8, 11, 1, 7}, // small g, descending 3 pixels
    {106, 22, 0, 5, 15, 2, 3},   // small j, one of the tallest cells
    {160, 55, 72, 3, 1, -1, 19}, // no-break space, shaped like the space
    {197, 0, 0, 10, 15, 0, 0},   // capital A with ring, at the atlas origin
};

const Cell* findFixedCell(int id)
{
    for (const Cell& c : fixedCells)
    {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

void applyCell(const Cell& c, Glyph& g)
{
    g.x = c.x;
    g.y = c.y;
    g.width = c.width;
    g.height = c.height;
    g.xoffset = c.xoffset;
    g.yoffset = c.yoffset;
}

// Moves and scales the outline so that its exact bounding box becomes the pixel box
// [left, right] x [bottom, top] (y up, pixels from the pen on the baseline), grown by a quarter
// pixel on every side so that the pixel centres along the edges are covered.
void fitOutline(FT_Outline& outline, int left, int right, int bottom, int top)
{
    FT_BBox box;
    FT_Outline_Get_BBox(&outline, &box);
    const double margin = 0.25;
    const double targetX0 = (left - margin) * 64.0, targetX1 = (right + margin) * 64.0;
    const double targetY0 = (bottom - margin) * 64.0, targetY1 = (top + margin) * 64.0;
    const double spanX = std::max<FT_Pos>(box.xMax - box.xMin, 1);
    const double spanY = std::max<FT_Pos>(box.yMax - box.yMin, 1);
    for (int i = 0; i < outline.n_points; ++i)
    {
        FT_Vector& p = outline.points[i];
        const double fx = (p.x - box.xMin) / spanX, fy = (p.y - box.yMin) / spanY;
        p.x = static_cast<FT_Pos>(targetX0 + fx * (targetX1 - targetX0) + 0.5);
        p.y = static_cast<FT_Pos>(targetY0 + fy * (targetY1 - targetY0) + 0.5);
    }
}

bool renderSlot(FT_GlyphSlot slot, Glyph& glyph)
{
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return fail("FreeType could not render glyph " + std::to_string(glyph.id));
    return cropSlotBitmap(slot, BASE, true, glyph);
}

bool withinRanges(const Cell& c)
{
    return c.width >= 1 && c.width <= MAX_WIDTH && c.height >= 1 && c.height <= MAX_HEIGHT &&
           c.xoffset >= MIN_XOFFSET && c.xoffset <= MAX_XOFFSET && c.yoffset >= 0 &&
           c.yoffset <= MAX_YOFFSET;
}

// The nearest cell inside the allowed ranges: sizes clamped first, then offsets.
Cell clampToRanges(Cell c)
{
    c.width = std::clamp(c.width, 1, MAX_WIDTH);
    c.height = std::clamp(c.height, 1, MAX_HEIGHT);
    c.xoffset = std::clamp(c.xoffset, MIN_XOFFSET, MAX_XOFFSET);
    c.yoffset = std::clamp(c.yoffset, 0, MAX_YOFFSET);
    return c;
}

// Loads the hinted outline again and renders it stretched into the given cell.
bool renderFitted(FT_Face face, FT_UInt index, const Cell& target, Glyph& glyph)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return fail("FreeType could not load the outline of glyph " + std::to_string(target.id));
    const int top = BASE - target.yoffset;
    fitOutline(face->glyph->outline, target.xoffset, target.xoffset + target.width,
               top - target.height, top);
    if (!renderSlot(face->glyph, glyph))
        return false;
    if (glyph.width != target.width || glyph.height != target.height ||
        glyph.xoffset != target.xoffset || glyph.yoffset != target.yoffset)
        return fail("glyph " + std::to_string(target.id) + " did not fill its cell");
    return true;
}

bool renderGlyph(FT_Face face, int id, Glyph& glyph)
{
    glyph.id = id;
    glyph.xadvance = ADVANCE;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(id));
    if (index == 0)
        return fail("the face has no glyph for character " + std::to_string(id));

    const Cell* fixed = findFixedCell(id);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0)
        return fail("FreeType could not load glyph " + std::to_string(id));
    if (!renderSlot(face->glyph, glyph))
        return false;

    if (glyph.pixels.empty())
    {
        // Blank glyphs still need a cell; only the fixed ones say where.
        if (!fixed)
            return fail("glyph " + std::to_string(id) + " has no ink and no fixed cell");
        applyCell(*fixed, glyph);
        glyph.pixels.assign(static_cast<std::size_t>(fixed->width * fixed->height), 0);
        return true;
    }
    if (fixed)
    {
        if (!renderFitted(face, index, *fixed, glyph))
            return false;
        applyCell(*fixed, glyph);
        return true;
    }
    const Cell rendered{id, 0, 0, glyph.width, glyph.height, glyph.xoffset, glyph.yoffset};
    if (!withinRanges(rendered))
        return renderFitted(face, index, clampToRanges(rendered), glyph);
    return true;
}

// True where a cell, grown by the spacing, already lies.
struct Occupancy
{
    std::vector<bool> used = std::vector<bool>(ATLAS_WIDTH * ATLAS_HEIGHT, false);

    bool isFree(int x, int y, int w, int h) const
    {
        if (x < 0 || y < 0 || x + w > ATLAS_WIDTH || y + h > ATLAS_HEIGHT)
            return false;
        for (int r = y; r < y + h; ++r)
        {
            for (int c = x; c < x + w; ++c)
            {
                if (used[r * ATLAS_WIDTH + c])
                    return false;
            }
        }
        return true;
    }

    void take(const Glyph& g)
    {
        for (int r = g.y - SPACING; r < g.y + g.height + SPACING; ++r)
        {
            for (int c = g.x - SPACING; c < g.x + g.width + SPACING; ++c)
            {
                if (r >= 0 && r < ATLAS_HEIGHT && c >= 0 && c < ATLAS_WIDTH)
                    used[r * ATLAS_WIDTH + c] = true;
            }
        }
    }
};

// First fit, tallest glyphs first, scanning the rows from the top; the fixed cells are taken
// before anything else is placed.
bool pack(std::vector<Glyph>& glyphs)
{
    Occupancy atlas;
    std::vector<Glyph*> order;
    for (Glyph& g : glyphs)
    {
        if (findFixedCell(g.id))
            atlas.take(g);
        else
            order.push_back(&g);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    for (Glyph* g : order)
    {
        bool placed = false;
        for (int y = 0; y < ATLAS_HEIGHT && !placed; ++y)
        {
            for (int x = 0; x < ATLAS_WIDTH && !placed; ++x)
            {
                if (atlas.isFree(x, y, g->width, g->height))
                {
                    g->x = x;
                    g->y = y;
                    placed = true;
                    atlas.take(*g);
                }
            }
        }
        if (!placed)
            return fail("no room in the atlas for glyph " + std::to_string(g->id));
    }
    return true;
}

} // namespace

bool renderBuiltInFont(FT_Face face, GeneratedFont& font)
{
    if (FT_Set_Pixel_Sizes(face, 0, PIXELS_PER_EM) != 0)
        return fail("cannot set the size " + std::to_string(PIXELS_PER_EM));
    std::vector<Glyph> glyphs;
    for (int id = 32; id <= 255; ++id)
    {
        if (id == 127)
            id = 160;
        Glyph glyph;
        if (!renderGlyph(face, id, glyph))
            return false;
        glyphs.push_back(glyph);
    }
    if (!pack(glyphs))
        return false;

    font.face = printableFamilyName(face);
    font.size = LINE_HEIGHT;
    font.lineHeight = LINE_HEIGHT;
    font.base = BASE;
    font.pageWidth = ATLAS_WIDTH;
    font.pageHeight = ATLAS_HEIGHT;
    // The values the viewer's descriptor has always carried.
    font.alphaChannel = 1;
    font.pageCount = 1;
    font.glyphs = std::move(glyphs);
    font.hardEdges = true;
    font.builtIn = true;
    return true;
}
