// The viewer's built-in font: a 20-pixel monospaced font on one 256 x 80 page with hard edges,
// whose layout rules (fixed cells, metric ranges, the header values) the viewer's tests hold it
// to. Everything else fontgen makes goes through PackedFont.h instead.
#ifndef FONTGEN_BUILT_IN_FONT_H
#define FONTGEN_BUILT_IN_FONT_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include "GeneratedFont.h"

// Renders the characters 32-126 and 160-255 of the face. Fails, with a message, when the face
// lacks one of them or the glyphs cannot be packed.
bool renderBuiltInFont(FT_Face face, GeneratedFont& font);

#endif // FONTGEN_BUILT_IN_FONT_H
