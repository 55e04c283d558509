// What both descriptor fuzzers check of a parse: the ids and pages in range, and the glyph and
// kerning tables of a round trip. Header-only: each fuzzer is a single translation unit.
#ifndef FUZZ_FONT_DESCRIPTOR_CHECKS_H
#define FUZZ_FONT_DESCRIPTOR_CHECKS_H

#include <cstddef>

#include "FontFixtures.h"
#include <viewer/text/FontDescriptor.h>

namespace viewer
{

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The glyph and kerning tables of a parse, as a writer takes them.
inline void addTables(const FontDescriptor& font, FontModel& model)
{
    for (const auto& [id, g] : font.characters)
        model.glyphs.push_back(
            {id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance, g.page, g.chnl});
    for (const auto& [pair, amount] : font.kernings)
        model.kernings.push_back({pair.first, pair.second, amount});
}

inline void checkTables(const FontDescriptor& font)
{
    check(font.pageFiles.size() <= static_cast<std::size_t>(MAX_FONT_PAGES));
    for (const auto& entry : font.characters)
        check(entry.first >= 0 && entry.first <= MAX_CHARACTER_ID);
    for (const auto& entry : font.kernings)
    {
        check(entry.first.first >= 0 && entry.first.first <= MAX_CHARACTER_ID);
        check(entry.first.second >= 0 && entry.first.second <= MAX_CHARACTER_ID);
    }
}

inline void checkSameTables(const FontDescriptor& again, const FontDescriptor& font)
{
    check(again.characters.size() == font.characters.size());
    auto a = again.characters.begin();
    for (const auto& [id, g] : font.characters)
    {
        const BitmapCharacter& h = a->second;
        check(a->first == id && h.x == g.x && h.y == g.y && h.width == g.width &&
              h.height == g.height && h.xoffset == g.xoffset && h.yoffset == g.yoffset &&
              h.xadvance == g.xadvance && h.page == g.page && h.chnl == g.chnl);
        ++a;
    }
    check(again.kernings == font.kernings);
}

} // namespace viewer

#endif // FUZZ_FONT_DESCRIPTOR_CHECKS_H
