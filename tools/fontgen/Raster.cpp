/*
 * Carries glyphs from FreeType's bitmaps to finished page pixels. cropSlotBitmap reduces each
 * rendered slot to a tight cell with offsets from the line's top; once cells have a page and a
 * position, drawPage copies them into a zeroed buffer, whole texels or one channel at a time.
 * Around these stand the thread budget, the cleaning of face names for descriptors, and the error
 * report, which shares no state with the rest.
 */
#include "Raster.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>

namespace
{

// Other bytes become '?', so that names from the face can neither end a quoted descriptor
// field nor a comment line.
std::string printable(const char* text)
{
    std::string out;
    // A null text gives an empty string. The test is per byte, so a two-byte UTF-8 letter becomes
    // two question marks.
    for (const char* p = text; p && *p; ++p)
    {
        const char c = *p;
        out += (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') ? c : '?';
    }
    return out;
}

} // namespace

// The constant false lets a caller report and leave in one statement, return fail(...).
bool fail(const std::string& message)
{
    std::cerr << "fontgen: " << message << '\n';
    return false;
}

std::size_t threadsWithin(int wanted, std::size_t bytesPerThread)
{
    std::size_t memory = std::size_t(512) << 20;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    {
        // Under a 2 GB limit the quarter is 512 MB; a job of 30 MB then counts as 102 MB, which
        // allows 5 threads.
        memory = std::min<std::size_t>(memory, std::size_t(limit.rlim_cur / 4));
        bytesPerThread += std::size_t(72) << 20;
    }
    // The standard library may report 0 when the number of cores is unknown.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t asked = wanted > 0 ? std::size_t(wanted) : cores;
    // The inner 1 prevents a division by zero; the outer one grants a thread even when a single
    // job exceeds the budget.
    return std::max<std::size_t>(std::min(asked, memory / std::max<std::size_t>(bytesPerThread, 1)),
                                 1);
}

std::string codePointName(int id)
{
    // Room for U+, the eight hex digits an int can need, and the terminator.
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(id));
    return name;
}

bool cropSlotBitmap(FT_GlyphSlot slot, int base, bool hardEdges, Glyph& glyph)
{
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return fail("glyph " + codePointName(glyph.id) +
                    " comes in a bitmap format other than grey or monochrome");
    const int rows = int(bitmap.rows), cols = int(bitmap.width);
    // A row at a time into coverage bytes: monochrome bits unpacked, grey cut at half coverage
    // for hard edges. Zero stays zero either way, so the ink's bounds are those of the bytes.
    std::vector<std::uint8_t> coverage(std::size_t(rows) * std::size_t(cols));
    // The bounds start inside out, so the first inked row sets them all, and col1 still at -1
    // afterwards means no ink.
    int col0 = cols, col1 = -1, row0 = rows, row1 = -1;
    for (int r = 0; r < rows; ++r)
    {
        // Rows lie pitch bytes apart, which may differ from the width; the signed type keeps the
        // sign of the pitch.
        const unsigned char* line = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
        std::uint8_t* out = coverage.data() + std::size_t(r) * std::size_t(cols);
        if (mono)
        {
            // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask 0x20.
            for (int c = 0; c < cols; ++c)
                out[c] = (line[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
        }
        else if (hardEdges)
        {
            for (int c = 0; c < cols; ++c)
                out[c] = line[c] >= 128 ? 255 : 0;
        }
        else
            std::copy_n(line, cols, out);
        const std::uint8_t* end = out + cols;
        const std::uint8_t* first = std::find_if(static_cast<const std::uint8_t*>(out), end,
                                                 [](std::uint8_t v) { return v != 0; });
        if (first == end)
            continue;
        const std::uint8_t* last = end;
        // Needs no lower bound, because a non-zero byte is known to be in the row.
        while (*(last - 1) == 0)
            --last;
        col0 = std::min(col0, int(first - out));
        col1 = std::max(col1, int(last - out) - 1);
        row0 = std::min(row0, r);
        row1 = r;
    }
    glyph.pixels.clear();
    if (col1 < 0)
    {
        // Success, not failure: a space still belongs in the font. The offsets keep whatever the
        // caller put there.
        glyph.width = glyph.height = 0;
        return true;
    }
    glyph.width = col1 - col0 + 1;
    glyph.height = row1 - row0 + 1;
    glyph.xoffset = slot->bitmap_left + col0;
    // With base 50, bitmap_top 40 and two empty rows cropped, the ink starts 38 above the
    // baseline, so yoffset is 12.
    glyph.yoffset = base - (slot->bitmap_top - row0);
    glyph.pixels.resize(std::size_t(glyph.width) * std::size_t(glyph.height));
    for (int r = row0; r <= row1; ++r)
    {
        std::copy_n(coverage.data() + std::size_t(r) * std::size_t(cols) + std::size_t(col0),
                    glyph.width,
                    glyph.pixels.data() + std::size_t(r - row0) * std::size_t(glyph.width));
    }
    return true;
}

std::vector<std::uint8_t> drawPage(const std::vector<Glyph>& glyphs, int pageWidth, int pageHeight,
                                   int channels, int page, bool bottomUp)
{
    const std::size_t stride = std::size_t(pageWidth) * std::size_t(channels);
    std::vector<std::uint8_t> pixels(stride * std::size_t(pageHeight), 0);
    for (const Glyph& g : glyphs)
    {
        if (g.page != page)
            continue;
        // BMFont's bits 1 blue, 2 green, 4 red, 8 alpha, as bytes of an RGBA texel.
        const int single = channels != 4 ? -1
                           : g.chnl == 4 ? 0
                           : g.chnl == 2 ? 1
                           : g.chnl == 1 ? 2
                           : g.chnl == 8 ? 3
                                         : -1;
        for (int r = 0; r < g.height; ++r)
        {
            // On a page 256 high, a cell's first row at y 10 goes to buffer row 245 when bottomUp
            // is set. Cells must lie wholly within the page, as the copies are not clipped.
            const int row = bottomUp ? pageHeight - 1 - (g.y + r) : g.y + r;
            std::uint8_t* to =
                pixels.data() + std::size_t(row) * stride + std::size_t(g.x) * channels;
            if (single < 0)
            {
                std::copy_n(g.pixels.begin() + std::ptrdiff_t(r) * g.width * channels,
                            g.width * channels, to);
                continue;
            }
            // Only one byte in four is written, so glyphs in different channels can share the same
            // texels.
            for (int c = 0; c < g.width; ++c)
                to[std::size_t(c) * 4 + std::size_t(single)] =
                    g.pixels[std::size_t(r) * g.width + c];
        }
    }
    return pixels;
}

std::string printableFamilyName(FT_Face face)
{
    // Only a missing name becomes "unnamed"; one that is present but empty stays empty.
    return face->family_name ? printable(face->family_name) : "unnamed";
}

std::string printableStyleName(FT_Face face)
{
    // A face without a style name gives an empty string, through printable's null check.
    return printable(face->style_name);
}
