// GlyphTable: a font's glyphs and kerning pairs in flat tables, for the layout and for drawing
// UTF-8 text: a glyph is found by its code point in two array reads (in every plane), a pair in
// one probe of a hash table, and not even that when one of the two glyphs begins (or ends) no
// pair. The ordered maps of FontDescriptor and BitmapFontData stay what code reads and writes;
// the table is made from them.
//
//     viewer::GlyphTable table;
//     table.build(font.characters, font.kernings, &font.kerningFractions);
//     long cp = 0x20AC;
//     int id = 0;
//     const BitmapCharacter* glyph = table.findUtf8(cp, id); // findUtf8Glyph's answer
//     const double kern = table.kerning(previousId, id, true);
//
// Conventions: the table points at the maps' own glyphs (a std::map never moves its entries),
// so a glyph's fields changed in place are seen at once, and the glyphs the layout hands out are
// the maps'. Amounts and fractions are copied. The table remembers the maps it was made from as
// far as constant time can tell them: their sizes and the places and keys of their first and last
// entries (matches()); inserting or erasing an entry, assigning or copying a map changes that, and
// a table that no longer matches must not be read (it may point at erased glyphs): build it again.
// Moving or swapping the maps keeps their entries where they are, so a table moved along with
// them still matches. Code that erases one entry and inserts another between builds, leaving
// both ends and the sizes as they were, builds the table again itself. Ids outside 0 to
// MAX_CHARACTER_ID are left out (text never asks for them), and so are pairs of which either
// glyph is missing (a pair applies between two glyphs drawn).
//
// Failure: build returns false when memory runs out, leaving the table empty and matching no
// maps but empty ones; nothing throws or prints.
#ifndef VIEWER_TEXT_GLYPH_TABLE_H
#define VIEWER_TEXT_GLYPH_TABLE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <viewer/text/BitmapCharacter.h>
#include <viewer/text/Utf8.h>

namespace viewer
{

class GlyphTable
{
public:
    using Characters = std::map<int, BitmapCharacter>;
    using Kernings = std::map<std::pair<int, int>, short>;
    using KerningFractions = std::map<std::pair<int, int>, float>;

    // Replaces the table by one of these maps; the fractions may be null (none).
    bool build(const Characters& characters, const Kernings& kernings,
               const KerningFractions* fractions);
    void clear();
    // Whether the table was made from these maps as they are now, as far as their sizes and the
    // places of their first and last entries tell.
    bool matches(const Characters& characters, const Kernings& kernings,
                 const KerningFractions* fractions) const;

    // The font's own glyph for cp; null when it has none.
    const BitmapCharacter* find(long cp) const
    {
        const std::uint32_t cell = cellOf(cp);
        return cell == 0 ? nullptr : entries[(cell >> 2) - 1].glyph;
    }

    // findUtf8Glyph's rules (GlyphLookup.h): UTF8_INVALID stands for U+FFFD, a missing character
    // is drawn as glyph 0; cp becomes the character stood for, id the glyph's. Null: neither.
    const BitmapCharacter* findUtf8(long& cp, int& id) const
    {
        if (cp == UTF8_INVALID)
            cp = 0xFFFD;
        std::uint32_t cell = cellOf(cp);
        if (cell == 0)
            cell = zeroCell;
        if (cell == 0)
            return nullptr;
        const Entry& entry = entries[(cell >> 2) - 1];
        id = entry.id;
        return entry.glyph;
    }

    // The pair's amount, with its fraction when `fractions` is true; 0 for no pair.
    double kerning(int first, int second, bool fractions) const
    {
        if ((cellOf(first) & BEGINS_PAIR) == 0 || (cellOf(second) & ENDS_PAIR) == 0)
            return 0;
        return probe(first, second, fractions);
    }

    std::size_t glyphCount() const { return entries.size(); }
    std::size_t pairCount() const { return pairs; }

private:
    static constexpr std::uint32_t BEGINS_PAIR = 1;
    static constexpr std::uint32_t ENDS_PAIR = 2;
    static constexpr int BLOCK_BITS = 8; // code points per block: 256

    struct Entry
    {
        const BitmapCharacter* glyph; // the map's
        int id;
    };

    struct Slot
    {
        std::uint64_t key; // first << 32 | second; EMPTY_KEY for none
        float fraction;
        short amount;
    };

    // 0 for no glyph, else (index + 1) << 2 with the pair bits.
    std::uint32_t cellOf(long cp) const
    {
        const unsigned long at = static_cast<unsigned long>(cp);
        return at < codepointLimit ? cells[cellIndex(at)] : 0;
    }
    std::size_t cellIndex(unsigned long at) const
    {
        return static_cast<std::size_t>(blocks[at >> BLOCK_BITS]) << BLOCK_BITS |
               (at & ((1u << BLOCK_BITS) - 1));
    }

    double probe(int first, int second, bool fractions) const;

    struct Stamp
    {
        std::size_t glyphs = 0, pairs = 0, fractions = 0;
        std::uintptr_t places[6] = {}; // first and last entries of each map, 0 when empty
        int keys[10] = {};             // and their keys
    };
    static Stamp stampOf(const Characters& characters, const Kernings& kernings,
                         const KerningFractions* fractions);

    std::vector<Entry> entries;
    // Two levels: blocks[cp >> 8] names the block of 256 cells that holds cp's; block 0 holds
    // none, for every range without glyphs.
    std::vector<std::uint16_t> blocks;
    std::vector<std::uint32_t> cells;
    unsigned long codepointLimit = 0; // 0 while empty: every look-up finds nothing
    std::vector<Slot> slots;          // a power of two, at most half full
    unsigned slotShift = 64;          // a key's hash is its product's top bits
    std::size_t pairs = 0;
    std::uint32_t zeroCell = 0; // glyph 0's, the stand-in for missing characters
    Stamp stamp;
};

} // namespace viewer

#endif // VIEWER_TEXT_GLYPH_TABLE_H
