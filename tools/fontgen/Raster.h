// Helpers shared by both layouts: turning FreeType's rendered bitmaps into glyph cells, drawing
// the placed cells onto pages, and the one way fontgen reports a failure.
#ifndef FONTGEN_RASTER_H
#define FONTGEN_RASTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "GeneratedFont.h"

// Writes "fontgen: MESSAGE" to standard error and returns false.
bool fail(const std::string& message);

// How many threads to give jobs that hold bytesPerThread each: wanted (0: one per core), as many
// as 512 MB holds, and under a limit on the address space as many as a quarter of it holds,
// counting each thread's stack and allocator arena (about 72 MB with glibc) too; at least one.
std::size_t threadsWithin(int wanted, std::size_t bytesPerThread);

// "U+0041", for messages.
std::string codePointName(int id);

// Crops the bitmap rendered into the slot to its non-zero coverage and stores it in the glyph:
// width, height, xoffset, yoffset (from the top of a line whose baseline lies `base` pixels down)
// and pixels. Monochrome bitmaps give 0 and 255; grey ones keep their coverage, or are cut at
// half coverage when hardEdges is set. A glyph without ink gets a zero-size cell.
bool cropSlotBitmap(FT_GlyphSlot slot, int base, bool hardEdges, Glyph& glyph);

// Page `page` of pageWidth x pageHeight, `channels` bytes a texel: every glyph on it copied to
// its place, the rest empty; the top row first, or the bottom row first (as BMP files hold them)
// when bottomUp is set. A glyph whose chnl names one channel of an RGBA page brings one byte a
// texel, put in that channel; any other brings all of them.
std::vector<std::uint8_t> drawPage(const std::vector<Glyph>& glyphs, int pageWidth, int pageHeight,
                                   int channels, int page, bool bottomUp);

// The face's family name as printable ASCII without double quotes, fit for a descriptor field
// or a comment line.
std::string printableFamilyName(FT_Face face);
std::string printableStyleName(FT_Face face);

#endif // FONTGEN_RASTER_H
