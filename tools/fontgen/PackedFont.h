// The general layout: any face at any size, its own proportional advances, line height,
// baseline and kerning, glyphs packed into as many pages as they need.
#ifndef FONTGEN_PACKED_FONT_H
#define FONTGEN_PACKED_FONT_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "Arguments.h"
#include "GeneratedFont.h"
#include "Kerning.h"

constexpr std::size_t MISSING_NAMED = 20;

struct PackedStats
{
    std::vector<int> fromFace;                 // characters taken from each face
    int missing = 0;                           // characters no face has
    std::vector<int> missingIds;               // the first MISSING_NAMED of them
    std::vector<KerningSource> kerningSources; // for each face
    double fill = 0;                           // the glyphs' area over the pages' area
};

// Renders every character of options.chars at options.size pixels per em, each from the first
// of the faces that has it (the missing-glyph box and the line metrics from the first face).
// Kerning pairs come from each face among its own characters. Fails, with a message, when no
// character is left, a glyph is larger than a page or FreeType refuses the size or a glyph.
bool renderPackedFont(const std::vector<FT_Face>& faces, const Options& options,
                      GeneratedFont& font, PackedStats& stats);

#endif // FONTGEN_PACKED_FONT_H
