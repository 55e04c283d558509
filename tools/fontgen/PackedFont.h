// The general layout: any face at any size, its own proportional advances, line height,
// baseline and kerning, glyphs packed into as many pages as they need.
#ifndef FONTGEN_PACKED_FONT_H
#define FONTGEN_PACKED_FONT_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Arguments.h"
#include "GeneratedFont.h"
#include "Kerning.h"

// Renders every character of options.chars that the face has (missing counts the others) at
// options.size pixels per em. Fails, with a message, when no character is left, a glyph is
// larger than a page or FreeType refuses the size or a glyph.
// kerningSource tells where the pairs came from.
bool renderPackedFont(FT_Face face, const Options& options, GeneratedFont& font, int& missing,
                      KerningSource& kerningSource);

#endif // FONTGEN_PACKED_FONT_H
