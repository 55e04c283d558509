#include "Kerning.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

namespace
{

// The GPOS walk's budget: at most about a second's work on one core and a few hundred MB of
// pairs. Over every glyph of the face, DejaVu Sans's whole GPOS takes 34,000 steps and Roboto's
// 190,000, so no honest face comes near it.
constexpr std::uint64_t MAX_GPOS_STEPS = 20'000'000;
constexpr std::size_t MAX_GPOS_PAIRS = 2'000'000; // distinct glyph pairs with a value

// Big-endian reads from a table; a read past its end gives 0 and clears ok, so a damaged table
// ends the walk through it instead of reading beyond it.
struct Table
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool ok = true;

    std::uint16_t u16(std::size_t at)
    {
        if (at > size || size - at < 2)
        {
            ok = false;
            return 0;
        }
        return std::uint16_t(data[at] << 8 | data[at + 1]);
    }
    std::int16_t s16(std::size_t at) { return std::int16_t(u16(at)); }
    std::uint32_t u32(std::size_t at) { return std::uint32_t(u16(at)) << 16 | u16(at + 2); }
};

// hb_blob_t, released however the walk ends.
struct Blob
{
    hb_blob_t* blob;
    ~Blob() { hb_blob_destroy(blob); }
    Table table() const
    {
        unsigned length = 0;
        const char* bytes = hb_blob_get_data(blob, &length);
        return {reinterpret_cast<const std::uint8_t*>(bytes), length, true};
    }
};

std::uint64_t pairKey(std::uint32_t first, std::uint32_t second)
{
    return std::uint64_t(first) << 32 | second;
}

// The glyph's index in a Coverage table, or -1.
int coverageIndex(Table& t, std::size_t at, std::uint32_t glyph)
{
    const std::uint16_t format = t.u16(at), count = t.u16(at + 2);
    std::size_t low = 0, high = count;
    while (low < high && t.ok)
    {
        const std::size_t mid = (low + high) / 2;
        if (format == 1)
        {
            const std::uint16_t g = t.u16(at + 4 + mid * 2);
            if (g == glyph)
                return int(mid);
            if (g < glyph)
                low = mid + 1;
            else
                high = mid;
        }
        else if (format == 2)
        {
            const std::size_t range = at + 4 + mid * 6;
            const std::uint16_t start = t.u16(range), end = t.u16(range + 2);
            if (glyph >= start && glyph <= end)
                return int(t.u16(range + 4) + (glyph - start));
            if (end < glyph)
                low = mid + 1;
            else
                high = mid;
        }
        else
            return -1;
    }
    return -1;
}

// The glyph's class in a ClassDef table; 0 for glyphs it does not list.
int classOf(Table& t, std::size_t at, std::uint32_t glyph)
{
    const std::uint16_t format = t.u16(at);
    if (format == 1)
    {
        const std::uint16_t start = t.u16(at + 2), count = t.u16(at + 4);
        return glyph >= start && glyph - start < count ? t.u16(at + 6 + (glyph - start) * 2) : 0;
    }
    if (format != 2)
        return 0;
    std::size_t low = 0, high = t.u16(at + 2);
    while (low < high && t.ok)
    {
        const std::size_t mid = (low + high) / 2;
        const std::size_t range = at + 4 + mid * 6;
        const std::uint16_t start = t.u16(range), end = t.u16(range + 2);
        if (glyph >= start && glyph <= end)
            return t.u16(range + 4);
        if (end < glyph)
            low = mid + 1;
        else
            high = mid;
    }
    return 0;
}

int valueRecordSize(std::uint16_t format)
{
    int bits = 0;
    for (int b = 0; b < 8; ++b)
        bits += (format >> b) & 1;
    return bits * 2;
}

// Where a value record's XAdvance lies within it, or -1 when it has none. That is what moves
// the pen between the two glyphs of a left-to-right pair, as a BMFont amount does.
int xAdvanceOffset(std::uint16_t format)
{
    if (!(format & 0x4))
        return -1;
    return ((format & 0x1) ? 2 : 0) + ((format & 0x2) ? 2 : 0);
}

// The pair-adjustment subtables a lookup applies, in order, extensions followed: what makes two
// lookups the same work.
std::vector<std::size_t> pairSubtables(Table& t, std::size_t at)
{
    std::vector<std::size_t> subtables;
    const std::uint16_t type = t.u16(at), count = t.u16(at + 4);
    for (std::uint16_t i = 0; i < count && t.ok; ++i)
    {
        std::size_t sub = at + t.u16(at + 6 + i * 2);
        std::uint16_t subType = type;
        if (type == 9) // an extension: the real subtable lies further away
        {
            subType = t.u16(sub + 2);
            sub += t.u32(sub + 4);
        }
        if (subType == 2)
            subtables.push_back(sub);
    }
    return subtables;
}

// One lookup's walk. Within a lookup the first subtable that takes a pair decides it, even with
// a zero value; the lookups of the feature add up, a lookup that the feature applies `weight`
// times counting as often. Every pair looked at is a step; past maxSteps the walk stops, so
// that a table crafted to cost lookups times glyphs squared ends in bounded time.
class GposWalk
{
public:
    GposWalk(const std::vector<std::uint32_t>& glyphs, std::uint32_t glyphCount,
             std::unordered_map<std::uint64_t, std::int64_t>& totals, std::uint64_t maxSteps)
        : glyphs(glyphs), totals(totals), ours(glyphCount, false), whole(glyphCount, false),
          stepsLeft(maxSteps)
    {
        for (std::uint32_t g : glyphs)
            ours[g] = true;
    }

    // False once the walk ran out of steps.
    bool lookup(Table& t, const std::vector<std::size_t>& subtables,
                const std::vector<bool>& skipped, std::int64_t times)
    {
        this->skipped = &skipped;
        weight = times;
        std::fill(whole.begin(), whole.end(), false);
        decided.clear();
        for (std::size_t sub : subtables)
        {
            const std::uint16_t format = t.u16(sub);
            if (format == 1)
                pairSets(t, sub);
            else if (format == 2)
                classPairs(t, sub);
            if (!t.ok || stepsLeft == 0)
                break;
        }
        return stepsLeft > 0;
    }

private:
    bool usable(std::uint32_t g) const { return g < ours.size() && ours[g] && !(*skipped)[g]; }

    bool step()
    {
        if (stepsLeft == 0 || totals.size() > MAX_GPOS_PAIRS)
        {
            stepsLeft = 0;
            return false;
        }
        --stepsLeft;
        return true;
    }

    void add(std::uint32_t first, std::uint32_t second, std::int64_t value)
    {
        if (!decided.insert(pairKey(first, second)).second)
            return;
        if (value != 0)
            totals[pairKey(first, second)] += value * weight;
    }

    void pairSets(Table& t, std::size_t sub)
    {
        const std::size_t coverage = sub + t.u16(sub + 2);
        const std::uint16_t format1 = t.u16(sub + 4), format2 = t.u16(sub + 6);
        const std::uint16_t setCount = t.u16(sub + 8);
        const int advance = xAdvanceOffset(format1);
        const std::size_t recordSize =
            2 + std::size_t(valueRecordSize(format1) + valueRecordSize(format2));
        for (std::uint32_t first : glyphs)
        {
            if (!step())
                return;
            if (!usable(first) || whole[first])
                continue;
            const int index = coverageIndex(t, coverage, first);
            if (index < 0 || index >= setCount || !t.ok)
                continue;
            const std::size_t set = sub + t.u16(sub + 10 + std::size_t(index) * 2);
            const std::uint16_t count = t.u16(set);
            for (std::size_t r = 0; r < count && t.ok && step(); ++r)
            {
                const std::size_t record = set + 2 + r * recordSize;
                const std::uint16_t second = t.u16(record);
                if (usable(second))
                    add(first, second, advance < 0 ? 0 : t.s16(record + 2 + advance));
            }
        }
    }

    void classPairs(Table& t, std::size_t sub)
    {
        const std::size_t coverage = sub + t.u16(sub + 2);
        const std::uint16_t format1 = t.u16(sub + 4), format2 = t.u16(sub + 6);
        const std::size_t classDef1 = sub + t.u16(sub + 8), classDef2 = sub + t.u16(sub + 10);
        const std::uint16_t class1Count = t.u16(sub + 12), class2Count = t.u16(sub + 14);
        const int advance = xAdvanceOffset(format1);
        const std::size_t recordSize =
            std::size_t(valueRecordSize(format1) + valueRecordSize(format2));
        // Our glyphs by their second-glyph class, once for the subtable.
        std::vector<std::vector<std::uint32_t>> byClass(class2Count);
        for (std::uint32_t g : glyphs)
        {
            if (!step())
                return;
            const int c = usable(g) ? classOf(t, classDef2, g) : -1;
            if (c >= 0 && c < class2Count)
                byClass[std::size_t(c)].push_back(g);
        }
        for (std::uint32_t first : glyphs)
        {
            if (!step())
                return;
            if (!usable(first) || whole[first] || coverageIndex(t, coverage, first) < 0)
                continue;
            const int c1 = classOf(t, classDef1, first);
            if (c1 >= class1Count || !t.ok)
                continue;
            // Every second glyph is decided here, most of them with nothing.
            whole[first] = true;
            if (advance < 0)
                continue;
            const std::size_t row = sub + 16 + std::size_t(c1) * class2Count * recordSize;
            for (std::size_t c2 = 0; c2 < class2Count && t.ok && step(); ++c2)
            {
                const std::int16_t value = t.s16(row + c2 * recordSize + std::size_t(advance));
                if (value == 0)
                    continue;
                for (std::uint32_t second : byClass[c2])
                {
                    if (!step())
                        return;
                    if (!decided.count(pairKey(first, second)))
                        totals[pairKey(first, second)] += value * weight;
                }
            }
        }
    }

    const std::vector<std::uint32_t>& glyphs; // distinct, ascending
    std::unordered_map<std::uint64_t, std::int64_t>& totals;
    std::vector<bool> ours, whole;
    const std::vector<bool>* skipped = nullptr;
    std::unordered_set<std::uint64_t> decided;
    std::int64_t weight = 1;
    std::uint64_t stepsLeft;
};

enum class Gpos
{
    None, // no pair adjustment in the 'kern' feature
    Read,
    TooCostly
};

// Font-unit totals per glyph pair from the 'kern' feature's pair adjustments.
Gpos gposKerning(hb_face_t* face, const std::vector<std::uint32_t>& glyphs,
                 std::uint32_t glyphCount, std::unordered_map<std::uint64_t, std::int64_t>& totals)
{
    hb_set_t* lookups = hb_set_create();
    const hb_tag_t features[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG_NONE};
    // Every script's and language's: a bitmap font serves them all.
    hb_ot_layout_collect_lookups(face, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
    Gpos result = hb_set_is_empty(lookups) ? Gpos::None : Gpos::Read;
    if (result == Gpos::Read)
    {
        const Blob blob{hb_face_reference_table(face, HB_OT_TAG_GPOS)};
        Table t = blob.table();
        const std::size_t lookupList = t.u16(8);
        const std::uint16_t lookupCount = t.u16(lookupList);

        // Lookups that apply the same subtables with the same flags are walked once, weighted
        // by how often they stand in the feature: a table may list one lookup thousands of
        // times.
        std::map<std::size_t, std::int64_t> offsets;
        for (hb_codepoint_t index = HB_SET_VALUE_INVALID; hb_set_next(lookups, &index) && t.ok;)
        {
            if (index < lookupCount)
                ++offsets[lookupList + t.u16(lookupList + 2 + index * 2)];
        }
        std::map<std::pair<std::uint16_t, std::vector<std::size_t>>, std::int64_t> distinct;
        for (const auto& [lookup, times] : offsets)
        {
            std::vector<std::size_t> subtables = pairSubtables(t, lookup);
            if (!subtables.empty())
                distinct[{t.u16(lookup + 2), std::move(subtables)}] += times;
        }

        // Glyphs a lookup's flags make it step over, by GDEF class: bases, ligatures, marks.
        std::vector<hb_ot_layout_glyph_class_t> classes(glyphCount,
                                                        HB_OT_LAYOUT_GLYPH_CLASS_UNCLASSIFIED);
        for (std::uint32_t g : glyphs)
            classes[g] = hb_ot_layout_get_glyph_class(face, g);

        GposWalk walk(glyphs, glyphCount, totals, MAX_GPOS_STEPS);
        std::vector<bool> skipped(glyphCount, false);
        for (const auto& [lookup, times] : distinct)
        {
            const std::uint16_t flags = lookup.first;
            for (std::uint32_t g : glyphs)
            {
                const hb_ot_layout_glyph_class_t c = classes[g];
                // Mark filtering by attachment type or set is taken as skipping every mark.
                skipped[g] = ((flags & 0x2) && c == HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH) ||
                             ((flags & 0x4) && c == HB_OT_LAYOUT_GLYPH_CLASS_LIGATURE) ||
                             ((flags & 0xFF18) && c == HB_OT_LAYOUT_GLYPH_CLASS_MARK);
            }
            if (!walk.lookup(t, lookup.second, skipped, times))
            {
                result = Gpos::TooCostly;
                totals.clear();
                break;
            }
        }
    }
    hb_set_destroy(lookups);
    return result;
}

// The glyph pairs the old 'kern' table lists in the subtables FreeType reads (version 0,
// horizontal, format 0), valued by FT_Get_Kerning as before, in 26.6 pixels.
bool kernTableKerning(FT_Face face, hb_face_t* hbFace, const std::vector<std::uint32_t>& glyphs,
                      std::uint32_t glyphCount, std::unordered_map<std::uint64_t, FT_Pos>& amounts)
{
    if (!FT_HAS_KERNING(face))
        return false;
    const Blob blob{hb_face_reference_table(hbFace, HB_TAG('k', 'e', 'r', 'n'))};
    Table t = blob.table();
    if (t.size < 4 || t.u16(0) != 0)
        return false;
    std::vector<bool> ours(glyphCount, false);
    for (std::uint32_t g : glyphs)
        ours[g] = true;
    const std::uint16_t tables = t.u16(2);
    std::size_t at = 4;
    for (std::uint16_t i = 0; i < tables && t.ok; ++i)
    {
        const std::uint16_t length = t.u16(at + 2), coverage = t.u16(at + 4);
        const std::uint16_t pairs = t.u16(at + 6);
        if ((coverage & ~0x8u) == 0x0001)
        {
            for (std::size_t p = 0; p < pairs && t.ok; ++p)
            {
                const std::size_t pair = at + 14 + p * 6;
                const std::uint16_t left = t.u16(pair), right = t.u16(pair + 2);
                if (left >= glyphCount || right >= glyphCount || !ours[left] || !ours[right])
                    continue;
                FT_Vector delta;
                if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta) == 0)
                    amounts[pairKey(left, right)] = delta.x;
            }
        }
        // A format 0 subtable's length can overflow 16 bits; its pair count cannot.
        at += coverage >> 8 == 0 ? 14 + std::size_t(pairs) * 6 : length;
    }
    return true;
}

// 26.6 pixels to whole ones, halves up, as FreeType's own values are rounded.
std::int64_t roundPixels(FT_Pos value26dot6)
{
    return (std::int64_t(value26dot6) + 32) >> 6;
}

// units font units at ppem pixels per em of an em of unitsPerEm, exactly, halves away from zero.
std::int64_t scaledPixels(std::int64_t units, std::int64_t ppem, std::int64_t unitsPerEm)
{
    const std::int64_t magnitude = (2 * std::abs(units) * ppem + unitsPerEm) / (2 * unitsPerEm);
    return units < 0 ? -magnitude : magnitude;
}

} // namespace

KerningStatus readKerning(FT_Face face, const std::vector<int>& ids,
                          const std::vector<FT_UInt>& indices, std::size_t maxPairs,
                          std::vector<KerningPair>& pairs, KerningSource& source)
{
    source = KerningSource::None;
    pairs.clear();
    const std::uint32_t glyphCount = std::uint32_t(std::max<FT_Long>(face->num_glyphs, 0));
    std::vector<std::vector<int>> idsOf(glyphCount);
    std::vector<std::uint32_t> glyphs;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        // The box stands for whatever character is missing: no pair of it means anything.
        if (ids[i] == 0 || indices[i] >= glyphCount)
            continue;
        if (idsOf[indices[i]].empty())
            glyphs.push_back(indices[i]);
        idsOf[indices[i]].push_back(ids[i]);
    }
    std::sort(glyphs.begin(), glyphs.end());

    std::unordered_map<std::uint64_t, std::int64_t> amounts; // whole pixels
    std::unordered_map<std::uint64_t, double> exact;         // the same unrounded
    hb_face_t* hbFace = hb_ft_face_create_referenced(face);
    std::unordered_map<std::uint64_t, std::int64_t> totals; // font units
    const Gpos gpos = gposKerning(hbFace, glyphs, glyphCount, totals);
    if (gpos == Gpos::Read)
    {
        source = KerningSource::Gpos;
        // From the exact value, not from FreeType's 26.6 rounding of it: -0.504 pixels is -1.
        const std::int64_t ppem = face->size->metrics.x_ppem;
        const std::int64_t unitsPerEm = std::max<std::int64_t>(face->units_per_EM, 1);
        for (const auto& entry : totals)
        {
            amounts[entry.first] = scaledPixels(entry.second, ppem, unitsPerEm);
            exact[entry.first] = double(entry.second) * double(ppem) / double(unitsPerEm);
        }
    }
    else
    {
        std::unordered_map<std::uint64_t, FT_Pos> kernTable; // 26.6 pixels
        if (kernTableKerning(face, hbFace, glyphs, glyphCount, kernTable))
        {
            source = gpos == Gpos::TooCostly ? KerningSource::KernTableForCostlyGpos
                                             : KerningSource::KernTable;
            for (const auto& entry : kernTable)
            {
                amounts[entry.first] = roundPixels(entry.second);
                exact[entry.first] = double(entry.second) / 64;
            }
        }
    }
    hb_face_destroy(hbFace);
    if (gpos == Gpos::TooCostly && source != KerningSource::KernTableForCostlyGpos)
        return KerningStatus::TooCostly;

    // Characters sharing a glyph multiply its pairs: counted before they are made.
    std::size_t count = 0;
    for (const auto& entry : amounts)
    {
        if (entry.second != 0)
            count += idsOf[entry.first >> 32].size() * idsOf[entry.first & 0xFFFFFFFFu].size();
        if (count > maxPairs)
            return KerningStatus::TooManyPairs;
    }
    pairs.reserve(count);
    for (const auto& entry : amounts)
    {
        if (entry.second == 0)
            continue;
        // As every descriptor format holds it, and as the loader reads it.
        const int amount = int(std::clamp<std::int64_t>(entry.second, -32768, 32767));
        for (int first : idsOf[entry.first >> 32])
        {
            for (int second : idsOf[entry.first & 0xFFFFFFFFu])
                pairs.push_back({first, second, amount, exact[entry.first]});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const KerningPair& a, const KerningPair& b)
              { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    return KerningStatus::Read;
}
