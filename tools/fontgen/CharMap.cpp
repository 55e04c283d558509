/*
 * Flags the requested code points, then walks the faces in order, each claiming the flagged
 * characters it maps, so an earlier face wins over a later one.
 */
#include "CharMap.h"

#include <algorithm>

std::vector<ServedCharacter> servedCharacters(const std::vector<FT_Face>& faces,
                                              const std::vector<CharRange>& ranges,
                                              bool missingGlyph, int& missing)
{
    // One flag per code point counts overlaps once: 65-70 and 68-72 set 8. Ranges must end by
    // MAX_CODE_POINT to stay inside the vector.
    std::vector<bool> wanted(MAX_CODE_POINT + 1, false);
    for (const CharRange& r : ranges)
        std::fill(wanted.begin() + r.first, wanted.begin() + r.last + 1, true);
    // Character 0 stands for the box, not for what a face maps to U+0000.
    wanted[0] = false;
    missing = int(std::count(wanted.begin(), wanted.end(), true));

    std::vector<ServedCharacter> served;
    if (missingGlyph)
        served.push_back({0, 0, 0});
    for (std::size_t k = 0; k < faces.size(); ++k)
    {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(faces[k], &index); index != 0;
             c = FT_Get_Next_Char(faces[k], c, &index))
        {
            // The bound is tested first because c indexes wanted.
            if (c > MAX_CODE_POINT || !wanted[c])
                continue;
            // Taken: a later face does not serve it again.
            wanted[c] = false;
            served.push_back({int(c), k, index});
            --missing;
        }
    }
    // Each face appended its own run; ids are unique, so ties cannot arise.
    std::sort(served.begin(), served.end(),
              [](const ServedCharacter& a, const ServedCharacter& b) { return a.id < b.id; });
    return served;
}
