// fontgen: renders a monospaced TrueType face into the viewer's embedded 20-pixel font, a BMFont
// text descriptor and a 256 x 80 one-byte-per-pixel atlas, and writes both as one C++ source.
//
//     fontgen FACE.ttf OUT.cpp [PREVIEW.pgm]
//
// The output depends only on the face file and the FreeType build, so rerunning the tool
// reproduces the committed source byte for byte. PREVIEW.pgm, when given, shows the atlas and a
// few sample lines set with the generated metrics, four times enlarged, for judging the face.
//
// Glyphs are rendered hinted and monochrome, so the atlas holds only 0 and 255. A few cells are
// fixed in place and size (see fixedCells); those glyphs are stretched to fill their cells. Every
// other glyph keeps its rendered shape, unless it falls outside the allowed metric ranges, in
// which case it is fitted to the nearest allowed cell. The tool exits non-zero with a message when
// the face lacks a glyph or the glyphs cannot be packed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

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

struct Glyph
{
    Cell cell{};
    std::vector<std::uint8_t> pixels; // cell.width x cell.height, 0 or 255, top row first
    bool placed = false;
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

bool fail(const std::string& message)
{
    std::cerr << "fontgen: " << message << '\n';
    return false;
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

// Renders the glyph now in the slot and crops the result to its ink. A glyph without ink gets an
// empty pixel list and a zero-size cell.
bool renderToGlyph(FT_GlyphSlot slot, Glyph& glyph)
{
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return fail("FreeType could not render glyph " + std::to_string(glyph.cell.id));
    const FT_Bitmap& bitmap = slot->bitmap;
    auto ink = [&](int row, int col)
    {
        const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
        return (line[col >> 3] & (0x80 >> (col & 7))) != 0;
    };
    int col0 = static_cast<int>(bitmap.width), col1 = -1;
    int row0 = static_cast<int>(bitmap.rows), row1 = -1;
    for (int r = 0; r < static_cast<int>(bitmap.rows); ++r)
    {
        for (int c = 0; c < static_cast<int>(bitmap.width); ++c)
        {
            if (ink(r, c))
            {
                col0 = std::min(col0, c);
                col1 = std::max(col1, c);
                row0 = std::min(row0, r);
                row1 = std::max(row1, r);
            }
        }
    }
    glyph.pixels.clear();
    if (col1 < 0)
    {
        glyph.cell.width = glyph.cell.height = 0;
        return true;
    }
    glyph.cell.width = col1 - col0 + 1;
    glyph.cell.height = row1 - row0 + 1;
    glyph.cell.xoffset = slot->bitmap_left + col0;
    glyph.cell.yoffset = BASE - (slot->bitmap_top - row0);
    for (int r = row0; r <= row1; ++r)
    {
        for (int c = col0; c <= col1; ++c)
            glyph.pixels.push_back(ink(r, c) ? 255 : 0);
    }
    return true;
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
    if (!renderToGlyph(face->glyph, glyph))
        return false;
    const Cell& got = glyph.cell;
    if (got.width != target.width || got.height != target.height || got.xoffset != target.xoffset ||
        got.yoffset != target.yoffset)
        return fail("glyph " + std::to_string(target.id) + " did not fill its cell");
    return true;
}

bool renderGlyph(FT_Face face, int id, Glyph& glyph)
{
    glyph.cell.id = id;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(id));
    if (index == 0)
        return fail("the face has no glyph for character " + std::to_string(id));

    const Cell* fixed = findFixedCell(id);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0)
        return fail("FreeType could not load glyph " + std::to_string(id));
    if (!renderToGlyph(face->glyph, glyph))
        return false;

    if (glyph.pixels.empty())
    {
        // Blank glyphs still need a cell; only the fixed ones say where.
        if (!fixed)
            return fail("glyph " + std::to_string(id) + " has no ink and no fixed cell");
        glyph.cell = *fixed;
        glyph.pixels.assign(static_cast<std::size_t>(fixed->width * fixed->height), 0);
        glyph.placed = true;
        return true;
    }
    if (fixed)
    {
        if (!renderFitted(face, index, *fixed, glyph))
            return false;
        glyph.cell = *fixed;
        glyph.placed = true;
        return true;
    }
    if (!withinRanges(glyph.cell))
        return renderFitted(face, index, clampToRanges(glyph.cell), glyph);
    return true;
}

// One byte per atlas pixel: true where a cell, grown by the spacing, already lies.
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

    void take(const Cell& cell)
    {
        for (int r = cell.y - SPACING; r < cell.y + cell.height + SPACING; ++r)
        {
            for (int c = cell.x - SPACING; c < cell.x + cell.width + SPACING; ++c)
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
        if (g.placed)
            atlas.take(g.cell);
        else
            order.push_back(&g);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph* a, const Glyph* b)
                     { return a->cell.height > b->cell.height; });
    for (Glyph* g : order)
    {
        for (int y = 0; y < ATLAS_HEIGHT && !g->placed; ++y)
        {
            for (int x = 0; x < ATLAS_WIDTH && !g->placed; ++x)
            {
                if (atlas.isFree(x, y, g->cell.width, g->cell.height))
                {
                    g->cell.x = x;
                    g->cell.y = y;
                    g->placed = true;
                    atlas.take(g->cell);
                }
            }
        }
        if (!g->placed)
            return fail("no room in the atlas for glyph " + std::to_string(g->cell.id));
    }
    return true;
}

std::vector<std::uint8_t> buildAtlas(const std::vector<Glyph>& glyphs)
{
    std::vector<std::uint8_t> atlas(ATLAS_WIDTH * ATLAS_HEIGHT, 0);
    for (const Glyph& g : glyphs)
    {
        for (int r = 0; r < g.cell.height; ++r)
        {
            for (int c = 0; c < g.cell.width; ++c)
                atlas[(g.cell.y + r) * ATLAS_WIDTH + g.cell.x + c] = g.pixels[r * g.cell.width + c];
        }
    }
    return atlas;
}

std::string faceName(FT_Face face)
{
    return face->family_name ? face->family_name : "unnamed";
}

// Where the asset comes from, as two comment lines of the generated source.
std::string describeOrigin(FT_Face face, const std::string& path)
{
    const std::string file = path.substr(path.find_last_of('/') + 1);
    const std::string style = face->style_name ? face->style_name : "";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(face->glyph->library, &major, &minor, &patch);
    std::ostringstream out;
    out << "// Generated by tools/fontgen from " << file << " (" << faceName(face) << ' ' << style
        << ")\n// with FreeType " << major << '.' << minor << '.' << patch
        << ". Do not edit: rerun fontgen (the fontgen_update target).\n";
    return out.str();
}

std::vector<std::string> descriptorLines(FT_Face face, const std::vector<Glyph>& glyphs)
{
    std::vector<std::string> lines;
    lines.push_back("");
    lines.push_back("info face=\"" + faceName(face) +
                    "\" size=20 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1 "
                    "padding=0,0,0,0 spacing=1,1 outline=0");
    lines.push_back("common lineHeight=" + std::to_string(LINE_HEIGHT) +
                    " base=" + std::to_string(BASE) + " scaleW=" + std::to_string(ATLAS_WIDTH) +
                    " scaleH=" + std::to_string(ATLAS_HEIGHT) +
                    " pages=1 packed=0 alphaChnl=1 redChnl=0 greenChnl=0 blueChnl=0");
    lines.push_back("page id=0 data=\"bitmapCourier20\"");
    lines.push_back("chars count=" + std::to_string(glyphs.size()));
    for (const Glyph& g : glyphs)
    {
        const Cell& c = g.cell;
        std::ostringstream line;
        line << "char id=" << c.id << " x=" << c.x << " y=" << c.y << " width=" << c.width
             << " height=" << c.height << " xoffset=" << c.xoffset << " yoffset=" << c.yoffset
             << " xadvance=" << ADVANCE << " page=0 chnl=15";
        lines.push_back(line.str());
    }
    return lines;
}

std::string escape(const std::string& text)
{
    std::string out;
    for (char ch : text)
    {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

std::string emitSource(const std::string& origin, const std::vector<std::string>& lines,
                       const std::vector<std::uint8_t>& atlas)
{
    std::ostringstream out;
    out << "// The embedded 20-pixel font: its BMFont text descriptor and its 256 x 80 glyph "
           "atlas,\n"
           "// one byte of coverage per pixel (0 or 255), the top row first.\n"
           "//\n"
        << origin
        << "#include \"FontCourier20.h\"\n"
           "\n"
           "// clang-format off\n"
           "const char* const fontCourier20 =\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << "    \"" << escape(lines[i]) << "\\n\"" << (i + 1 == lines.size() ? ";\n" : "\n");
    out << "\nconst unsigned char bitmapCourier20[" << ATLAS_WIDTH << " * " << ATLAS_HEIGHT
        << "] = {\n";
    constexpr int perLine = 16;
    for (int row = 0; row < ATLAS_HEIGHT; ++row)
    {
        out << "    // row " << row << '\n';
        for (int col = 0; col < ATLAS_WIDTH; col += perLine)
        {
            out << "   ";
            for (int i = 0; i < perLine; ++i)
            {
                const int v = atlas[row * ATLAS_WIDTH + col + i];
                out << ' ' << (v ? "255" : "  0") << ',';
            }
            out << '\n';
        }
    }
    out << "};\n// clang-format on\n";
    return out.str();
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file)
        return fail("cannot write " + path);
    return true;
}

// The atlas above sample lines set with the generated metrics, enlarged four times, as a
// binary PGM (ink black on white).
bool writePreview(const std::string& path, const std::vector<Glyph>& glyphs,
                  const std::vector<std::uint8_t>& atlas)
{
    const char* samples[] = {
        "Vertex Count: 24",
        " Index Count: 36",
        "Press D key to change drawing mode.",
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "{[(@#$%&*)]} <=> +-/\\|_~^`'\" ;:,.?!",
        "\xC0\xC1\xC5\xC7\xC9\xD1\xD6\xDC\xDF \xE0\xE5\xE7\xE9\xEB\xF1\xF6\xFC\xFF",
        "\xA9\xAE\xB0\xB1\xB5\xBF\xA1\xA3\xA5\xA7\xBD"};
    constexpr int zoom = 4;
    const int width = 580;
    const int height = ATLAS_HEIGHT + 8 + LINE_HEIGHT * static_cast<int>(std::size(samples));
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width * height), 255);
    for (int r = 0; r < ATLAS_HEIGHT; ++r)
    {
        for (int c = 0; c < ATLAS_WIDTH; ++c)
            image[r * width + c] = atlas[r * ATLAS_WIDTH + c] ? 0 : 200;
    }
    int lineTop = ATLAS_HEIGHT + 8;
    for (const char* text : samples)
    {
        int pen = 2;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        {
            for (const Glyph& g : glyphs)
            {
                if (g.cell.id != *p)
                    continue;
                for (int r = 0; r < g.cell.height; ++r)
                {
                    for (int c = 0; c < g.cell.width; ++c)
                    {
                        const int x = pen + g.cell.xoffset + c, y = lineTop + g.cell.yoffset + r;
                        if (g.pixels[r * g.cell.width + c] && x >= 0 && x < width && y < height)
                            image[y * width + x] = 0;
                    }
                }
            }
            pen += ADVANCE;
        }
        lineTop += LINE_HEIGHT;
    }
    std::ostringstream out;
    out << "P5\n" << width * zoom << ' ' << height * zoom << "\n255\n";
    for (int y = 0; y < height * zoom; ++y)
    {
        for (int x = 0; x < width * zoom; ++x)
            out << static_cast<char>(image[(y / zoom) * width + x / zoom]);
    }
    return writeFile(path, out.str());
}

bool run(const std::string& facePath, const std::string& outPath, const std::string& previewPath)
{
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return fail("cannot initialise FreeType");
    FT_Face face;
    if (FT_New_Face(library, facePath.c_str(), 0, &face) != 0)
    {
        FT_Done_FreeType(library);
        return fail("cannot open the face " + facePath);
    }
    bool ok = FT_Set_Pixel_Sizes(face, 0, PIXELS_PER_EM) == 0 ||
              fail("cannot set the size " + std::to_string(PIXELS_PER_EM));

    std::vector<Glyph> glyphs;
    for (int id = 32; ok && id <= 255; ++id)
    {
        if (id == 127)
            id = 160;
        Glyph glyph;
        ok = renderGlyph(face, id, glyph);
        glyphs.push_back(glyph);
    }
    ok = ok && pack(glyphs);
    if (ok)
    {
        const std::vector<std::uint8_t> atlas = buildAtlas(glyphs);
        ok = writeFile(outPath, emitSource(describeOrigin(face, facePath),
                                           descriptorLines(face, glyphs), atlas));
        if (ok && !previewPath.empty())
            ok = writePreview(previewPath, glyphs, atlas);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::cerr << "usage: fontgen FACE.ttf OUT.cpp [PREVIEW.pgm]\n";
        return 2;
    }
    return run(argv[1], argv[2], argc == 4 ? argv[3] : "") ? 0 : 1;
}
