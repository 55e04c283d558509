// GlyphTable: the two-level index by code point and the hash of kerning pairs, made from the
// font's ordered maps.
#include "GlyphTable.h"

#include <algorithm>
#include <new>

#include "FontDescriptor.h"
#include "Utf8.h"

namespace viewer
{

namespace
{

constexpr std::uint64_t EMPTY_KEY = ~std::uint64_t(0); // no pair of valid ids has it
constexpr std::uint64_t HASH_MULTIPLIER = 0x9E3779B97F4A7C15ull;

std::uint64_t keyOf(int first, int second)
{
    // Each id goes through 32 unsigned bits first, so a negative second cannot spread its sign
    // over the half that holds first. The pair (1, 2) gives 0x100000002.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32 |
           static_cast<std::uint32_t>(second);
}

// The address of the map's first element as a number, 0 for an empty map. matches() only compares
// it.
template <class Map> std::uintptr_t firstPlace(const Map& map)
{
    return map.empty() ? 0 : reinterpret_cast<std::uintptr_t>(&*map.begin());
}

template <class Map> std::uintptr_t lastPlace(const Map& map)
{
    return map.empty() ? 0 : reinterpret_cast<std::uintptr_t>(&*map.rbegin());
}

bool inRange(int id)
{
    return id >= 0 && id <= MAX_CHARACTER_ID;
}

} // namespace

// A fingerprint of the maps taken without walking them: their sizes, and the address and key of
// the first and last element of each. Values and the elements between are not part of it.
GlyphTable::Stamp GlyphTable::stampOf(const Characters& characters, const Kernings& kernings,
                                      const KerningFractions* fractions)
{
    Stamp s;
    s.glyphs = characters.size();
    s.pairs = kernings.size();
    s.places[0] = firstPlace(characters);
    s.places[1] = lastPlace(characters);
    s.places[2] = firstPlace(kernings);
    s.places[3] = lastPlace(kernings);
    if (!characters.empty())
    {
        s.keys[0] = characters.begin()->first;
        s.keys[1] = characters.rbegin()->first;
    }
    if (!kernings.empty())
    {
        s.keys[2] = kernings.begin()->first.first;
        s.keys[3] = kernings.begin()->first.second;
        s.keys[4] = kernings.rbegin()->first.first;
        s.keys[5] = kernings.rbegin()->first.second;
    }
    if (fractions)
    {
        s.fractions = fractions->size();
        s.places[4] = firstPlace(*fractions);
        s.places[5] = lastPlace(*fractions);
        if (!fractions->empty())
        {
            s.keys[6] = fractions->begin()->first.first;
            s.keys[7] = fractions->begin()->first.second;
            s.keys[8] = fractions->rbegin()->first.first;
            s.keys[9] = fractions->rbegin()->first.second;
        }
    }
    return s;
}

// Fills the glyph index first and the pair hash second, since the hash takes only pairs whose
// glyphs already have a cell. The entries point into characters, so that map must outlive the
// table. When memory runs out the table is left cleared and the result is false.
bool GlyphTable::build(const Characters& characters, const Kernings& kernings,
                       const KerningFractions* fractions)
{
    // The code below adds to entries and pairs, so a second build must start from an empty table.
    clear();
    try
    {
        // The blocks are as many as the highest id needs; block 0 stays empty.
        int highest = -1;
        std::size_t glyphs = 0;
        // The map is ordered: lower_bound skips negative ids, the loop may stop at the first id
        // out of range, and the last id seen is the highest.
        for (auto it = characters.lower_bound(0); it != characters.end() && inRange(it->first);
             ++it)
        {
            highest = it->first;
            ++glyphs;
        }
        if (highest >= 0)
        {
            entries.reserve(glyphs);
            const std::size_t blockCount = (static_cast<std::size_t>(highest) >> BLOCK_BITS) + 1;
            blocks.assign(blockCount, 0);
            // One block of zeros comes first. A code point block without glyphs keeps the number 0
            // in blocks and so shares these empty cells.
            cells.assign(std::size_t(1) << BLOCK_BITS, 0);
            for (auto it = characters.lower_bound(0); it != characters.end() && inRange(it->first);
                 ++it)
            {
                const std::size_t block = static_cast<std::size_t>(it->first) >> BLOCK_BITS;
                if (blocks[block] == 0)
                {
                    // The new block's number is the count of blocks before the resize. The first
                    // one made gets 1, which leaves 0 free to mean that none is assigned.
                    blocks[block] = static_cast<std::uint16_t>(cells.size() >> BLOCK_BITS);
                    cells.resize(cells.size() + (std::size_t(1) << BLOCK_BITS), 0);
                }
                entries.push_back({&it->second, it->first});
                // The size is taken after the push, so indices count from 1 and a cell of 0 means
                // no glyph. The first glyph stores 1 << 2 = 4; the two low bits stay clear, and
                // the pair flags are ORed in later.
                cells[cellIndex(static_cast<unsigned long>(it->first))] =
                    static_cast<std::uint32_t>(entries.size()) << 2;
            }
            // Rounded up to the end of the last block, not highest + 1: each code point below it
            // has an element in blocks.
            codepointLimit = static_cast<unsigned long>(blockCount) << BLOCK_BITS;
        }
        // Pairs whose glyphs are both in the table; their count sizes the hash.
        std::size_t used = 0;
        for (const auto& pair : kernings)
            used += cellOf(pair.first.first) != 0 && cellOf(pair.first.second) != 0 ? 1 : 0;
        if (used > 0)
        {
            std::size_t capacity = 8;
            // slotShift is 64 less the bits of the capacity and must change with it: 8 slots go
            // with 61. For 5 pairs the capacity doubles once to 16, and the shift drops to 60. At
            // least half the slots stay empty, which is what ends a search in probe().
            slotShift = 61;
            while (capacity < 2 * used)
            {
                capacity *= 2;
                --slotShift;
            }
            slots.assign(capacity, Slot{EMPTY_KEY, 0, 0});
            auto fraction = fractions ? fractions->begin() : KerningFractions::const_iterator();
            for (const auto& pair : kernings)
            {
                const int first = pair.first.first;
                const int second = pair.first.second;
                const std::uint32_t firstCell = cellOf(first);
                const std::uint32_t secondCell = cellOf(second);
                if (firstCell == 0 || secondCell == 0)
                    continue;
                // Both maps are in the same order: the fractions are met walking along.
                float kept = 0;
                if (fractions)
                {
                    // The iterator only moves forward. Pairs skipped above do not upset it, since
                    // this loop catches up at the next pair kept; a fraction without a kerning
                    // pair is passed over.
                    while (fraction != fractions->end() && fraction->first < pair.first)
                        ++fraction;
                    if (fraction != fractions->end() && fraction->first == pair.first)
                        kept = fraction->second;
                }
                const std::uint64_t key = keyOf(first, second);
                // The top bits of the product choose the slot: a shift of 61 leaves 3 bits, 0 to
                // 7.
                std::size_t at = static_cast<std::size_t>((key * HASH_MULTIPLIER) >> slotShift);
                // A taken slot sends the pair to the next one, wrapping at the end; the mask works
                // because the capacity is a power of two. Map keys are unique, so no equal key
                // needs looking for.
                while (slots[at].key != EMPTY_KEY)
                    at = (at + 1) & (slots.size() - 1);
                slots[at] = Slot{key, kept, pair.second};
                ++pairs;
                cells[cellIndex(static_cast<unsigned long>(first))] |= BEGINS_PAIR;
                cells[cellIndex(static_cast<unsigned long>(second))] |= ENDS_PAIR;
            }
        }
        // Read after the pair loop, so that it includes any pair flags set on glyph 0.
        zeroCell = cellOf(0);
        stamp = stampOf(characters, kernings, fractions);
    }
    catch (const std::bad_alloc&)
    {
        clear();
        return false;
    }
    return true;
}

void GlyphTable::clear()
{
    *this = GlyphTable(); // gives the memory back
}

bool GlyphTable::matches(const Characters& characters, const Kernings& kernings,
                         const KerningFractions* fractions) const
{
    // The stamp is made afresh and compared field by field; a map that was copied has its elements
    // elsewhere and does not match.
    const Stamp now = stampOf(characters, kernings, fractions);
    return now.glyphs == stamp.glyphs && now.pairs == stamp.pairs &&
           now.fractions == stamp.fractions &&
           std::equal(std::begin(now.places), std::end(now.places), std::begin(stamp.places)) &&
           std::equal(std::begin(now.keys), std::end(now.keys), std::begin(stamp.keys));
}

// The amount for a pair, or 0 if it is not in the hash. It must start and step just as build()
// does when it places a pair. The loop has no other bound than a match or an empty slot, so the
// slots must have been made before a call.
double GlyphTable::probe(int first, int second, bool fractions) const
{
    const std::uint64_t key = keyOf(first, second);
    for (std::size_t at = static_cast<std::size_t>((key * HASH_MULTIPLIER) >> slotShift);;
         at = (at + 1) & (slots.size() - 1))
    {
        const Slot& slot = slots[at];
        // With an amount of -2 and a fraction of 0.25 this gives -1.75, or -2 when fractions are
        // not wanted.
        if (slot.key == key)
            return fractions ? slot.amount + static_cast<double>(slot.fraction) : slot.amount;
        if (slot.key == EMPTY_KEY)
            return 0;
    }
}

} // namespace viewer
