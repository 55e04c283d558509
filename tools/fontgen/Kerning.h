// Kerning pairs among the glyphs a font is made of, read from the face's tables in time that
// grows with the tables and the pairs found, not with the square of the glyph count.
//
// The source is the one a shaper would use: the pair adjustments of the GPOS table's 'kern'
// feature (through HarfBuzz), or, in a face whose GPOS has none, the old 'kern' table (its
// pairs listed from the table, their values as FreeType's FT_Get_Kerning gives them).
#ifndef FONTGEN_KERNING_H
#define FONTGEN_KERNING_H

#include <cstddef>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "GeneratedFont.h"

enum class KerningSource
{
    None, // the face has neither
    Gpos,
    KernTable,
    KernTableForCostlyGpos // the kern table, the GPOS being past the walk's budget
};

enum class KerningStatus
{
    Read,
    TooCostly,   // the GPOS is past the walk's budget and the face has no kern table
    TooManyPairs // more than maxPairs pairs, counted before any is made
};

// ids[i] is the character drawn with glyph index indices[i]; several characters may share a
// glyph. Amounts are whole pixels at the face's current size: GPOS amounts rounded from the
// exact scaled value, halves away from zero; kern table amounts as FreeType gives them; both
// clamped to 16 bits, as every descriptor format holds them. Pairs that round to 0 and pairs
// with id 0 (the missing-glyph box) are left out. Sorted by first, then second.
//
// The GPOS walk is bounded: identical lookups are walked once, and a table that would still
// take more than about a second's work (crafted, or broken) is dropped for the kern table, or
// when the face has none, for TooCostly.
KerningStatus readKerning(FT_Face face, const std::vector<int>& ids,
                          const std::vector<FT_UInt>& indices, std::size_t maxPairs,
                          std::vector<KerningPair>& pairs, KerningSource& source);

#endif // FONTGEN_KERNING_H
