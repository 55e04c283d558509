// Kerning pairs among the glyphs a font is made of, read from the face's tables in time that
// grows with the tables and the pairs found, not with the square of the glyph count.
//
// The source is the one a shaper would use: the pair adjustments of the GPOS table's 'kern'
// feature (through HarfBuzz), or, in a face whose GPOS has none, the old 'kern' table (its
// pairs listed from the table, their values as FreeType's FT_Get_Kerning gives them).
#ifndef FONTGEN_KERNING_H
#define FONTGEN_KERNING_H

#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "GeneratedFont.h"

enum class KerningSource
{
    None, // the face has neither
    Gpos,
    KernTable
};

// ids[i] is the character drawn with glyph index indices[i]; several characters may share a
// glyph. Amounts are whole pixels at the face's current size; pairs that round to 0 and pairs
// with id 0 (the missing-glyph box) are left out. Sorted by first, then second.
std::vector<KerningPair> readKerning(FT_Face face, const std::vector<int>& ids,
                                     const std::vector<FT_UInt>& indices, KerningSource& source);

#endif // FONTGEN_KERNING_H
