// Which face and glyph serves each requested character, found by walking the faces' character
// maps (FT_Get_First_Char, FT_Get_Next_Char) rather than asking each face for every requested
// code point: a face maps thousands of characters, a request may name all 1.1 million.
#ifndef FONTGEN_CHAR_MAP_H
#define FONTGEN_CHAR_MAP_H

#include <cstddef>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Arguments.h"

struct ServedCharacter
{
    int id;
    std::size_t face; // the first face that has it
    FT_UInt index;    // its glyph there
};

// Ascending by id. Character 0, when missingGlyph is set, is the first face's glyph 0 (its
// missing-glyph box). missing counts the requested characters that no face has.
std::vector<ServedCharacter> servedCharacters(const std::vector<FT_Face>& faces,
                                              const std::vector<CharRange>& ranges,
                                              bool missingGlyph, int& missing);

#endif // FONTGEN_CHAR_MAP_H
