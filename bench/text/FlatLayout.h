// FlatLayout: the peer bench_layout_tables measures layoutTextUtf8 against. A lean port of the
// layout's rules for the texts it is given there (left-aligned, wrapped at the Unicode
// opportunities or not at all, line feeds, no tabs, soft hyphens, bidi or colour; each
// character its own grapheme cluster, as in ASCII), over flat tables of its own: an array by
// code point for the Basic Multilingual Plane and a hash of kerning pairs. The benchmark checks
// that its quads are bit for bit the layout's before it times anything. Not part of any library.
#ifndef BENCH_FLAT_LAYOUT_H
#define BENCH_FLAT_LAYOUT_H

#include <cstdint>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/text/TextLayout.h>

namespace viewer
{

struct FlatFont
{
    std::vector<std::int32_t> bmp; // glyph index by code point, -1 for none
    std::vector<const BitmapCharacter*> glyphs;
    std::vector<int> ids;
    std::int32_t zero = -1; // glyph 0's index
    struct Pair
    {
        std::uint64_t key;
        double amount; // with its fraction
    };
    std::vector<Pair> pairs; // open addressing, a power of two, half full at most
    unsigned shift = 64;     // a key's slot is its hash's top bits
    int lineHeight = 0;
    int base = 0;
    float lineHeightFraction = 0;
    float baseFraction = 0;
    std::size_t pageCount = 0;
};

// The font's glyphs of the Basic Multilingual Plane and their pairs.
FlatFont flatFontOf(const BitmapFontData& font);

// wrapWidth 0: no wrapping. Appends the quads.
TextBounds flatLayoutTextUtf8(const FlatFont& font, const char* text, float wrapWidth,
                              std::vector<GlyphQuad>& quads);

} // namespace viewer

#endif // BENCH_FLAT_LAYOUT_H
