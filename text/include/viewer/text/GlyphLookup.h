// The glyph that UTF-8 text draws for one decoded character, shared by the layout and the
// renderer's drawTextUtf8, so that what is measured is what is drawn.
#ifndef VIEWER_TEXT_GLYPH_LOOKUP_H
#define VIEWER_TEXT_GLYPH_LOOKUP_H

#include <map>

#include <viewer/text/BitmapCharacter.h>

#include <viewer/text/Utf8.h>

namespace viewer
{

constexpr long REPLACEMENT_CHARACTER = 0xFFFD;

// Ill-formed text (UTF8_INVALID) stands for U+FFFD; a character the font lacks is drawn as
// glyph 0. `cp` becomes the character stood for; `id` the glyph's id. Null: neither exists.
inline const BitmapCharacter* findUtf8Glyph(const std::map<int, BitmapCharacter>& characters,
                                            long& cp, int& id)
{
    if (cp == UTF8_INVALID)
        cp = REPLACEMENT_CHARACTER;
    auto found = characters.find(static_cast<int>(cp));
    if (found == characters.end())
        found = characters.find(0);
    if (found == characters.end())
        return nullptr;
    id = found->first;
    return &found->second;
}

// The font's own glyph for cp, without glyph 0 standing in; null when it has none.
inline const BitmapCharacter* findGlyph(const std::map<int, BitmapCharacter>& characters, long cp)
{
    if (cp < 0 || cp > 0x10FFFF)
        return nullptr;
    const auto found = characters.find(static_cast<int>(cp));
    return found == characters.end() ? nullptr : &found->second;
}

} // namespace viewer

#endif // VIEWER_TEXT_GLYPH_LOOKUP_H
