// The flat glyph and kerning tables: every look-up gives what the ordered maps give, in every
// plane and at the edges of the code point range, and the table notices when the maps change.
#include <climits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/GlyphLookup.h>
#include <viewer/text/GlyphTable.h>
#include <viewer/text/Utf8.h>

using namespace viewer;

namespace
{

// Builds flat GlyphTables from ordered maps and holds their answers against the maps themselves,
// glyph by glyph and pair by pair. The maps come from a fixed list of ids or a seeded generator,
// and the expected values from findGlyph, findUtf8Glyph or a direct search of the kerning maps.
// Glyphs are told apart by uLeft, the seed divided by 1024, which a float holds exactly for every
// code point. The last test changes or moves the maps after a build, and asks the table whether it
// still matches them.
BitmapCharacter glyphOf(int seed)
{
    BitmapCharacter g;
    g.x = static_cast<short>(seed % 97);
    g.width = static_cast<short>(1 + seed % 13);
    g.xadvance = static_cast<short>(seed % 17);
    g.page = static_cast<short>(seed % 3);
    g.uLeft = static_cast<float>(seed) / 1024.0f;
    g.xadvanceFraction = static_cast<float>(seed % 4) / 8.0f;
    return g;
}

// Ids in every plane, at block edges, past the range and negative (which text never asks for).
const int IDS[] = {-5,     0,      'A',    'B',     255,     256,     0xE9,
                   0x4E2D, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};

std::map<int, BitmapCharacter> characters(bool withZero, bool withReplacement)
{
    std::map<int, BitmapCharacter> map;
    // A negative id takes seed 1, since the remainders in glyphOf would turn negative too: seed -5
    // would give a width of 1 - 5 = -4. Id 1 is not in the list, so uLeft still differs for every
    // glyph.
    for (int id : IDS)
        map[id] = glyphOf(id < 0 ? 1 : id);
    if (!withZero)
        map.erase(0);
    if (!withReplacement)
        map.erase(0xFFFD);
    return map;
}

// Beside the ids of the maps stand neighbours with no glyph ('C', 257, 0x1F601, 0x10FFFE), the
// first value past the range, and the extremes of long. Where long has 64 bits, LONG_MIN cut to an
// int is 0, so a look-up that narrowed before checking the range would find glyph 0.
const long QUERIES[] = {LONG_MIN, -5,       -1,       0,           'A',     'B',
                        'C',      255,      256,      257,         0xE9,    0x4E2D,
                        0xFFFD,   0xFFFF,   0x10000,  0x1F600,     0x1F601, 0x10FFFE,
                        0x10FFFF, 0x110000, LONG_MAX, UTF8_INVALID};

TEST(GlyphTable, FindsWhatTheMapFindsWithAndWithoutTheStandIns)
{
    // All four combinations run, so a code point without a glyph is looked up with both, one or
    // neither of the entries 0 and 0xFFFD present.
    for (bool withZero : {true, false})
        for (bool withReplacement : {true, false})
        {
            const auto map = characters(withZero, withReplacement);
            GlyphTable table;
            ASSERT_TRUE(table.build(map, {}, nullptr));
            for (long q : QUERIES)
            {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << q << " zero " << withZero
                                                << " replacement " << withReplacement);
                const BitmapCharacter* own = findGlyph(map, q);
                const BitmapCharacter* flat = table.find(q);
                // Both must find or both must miss; the assertion stops here otherwise, as the
                // next step reads through both pointers.
                ASSERT_EQ(own == nullptr, flat == nullptr);
                if (own)
                {
                    EXPECT_EQ(own->uLeft, flat->uLeft);
                }

                if (q != UTF8_INVALID && (q < 0 || q > MAX_CHARACTER_ID))
                    continue; // decoded text holds none
                // Both look-ups may rewrite the code point and the id, so each gets its own copies
                // from equal starting values. The id starts at -7, which no glyph has, so an id
                // written by only one of them shows as a difference.
                long mapCp = q, flatCp = q;
                int mapId = -7, flatId = -7;
                own = findUtf8Glyph(map, mapCp, mapId);
                flat = table.findUtf8(flatCp, flatId);
                ASSERT_EQ(own == nullptr, flat == nullptr);
                EXPECT_EQ(mapCp, flatCp);
                EXPECT_EQ(mapId, flatId);
                if (own)
                {
                    EXPECT_EQ(own->uLeft, flat->uLeft);
                }
            }
        }
}

TEST(GlyphTable, AnEmptyOrUnbuiltTableFindsNothing)
{
    GlyphTable unbuilt;
    GlyphTable empty;
    ASSERT_TRUE(empty.build({}, {}, nullptr));
    for (const GlyphTable* table : {&unbuilt, &empty})
        for (long q : QUERIES)
        {
            // Fresh copies for each query, because findUtf8 takes them as variables it may change.
            long cp = q;
            int id = 0;
            EXPECT_EQ(table->find(q), nullptr);
            EXPECT_EQ(table->findUtf8(cp, id), nullptr);
            EXPECT_EQ(table->kerning(0, 0, true), 0.0);
        }
}

// Thousands of pairs, so that the hash's collisions are met, and pairs the table leaves out
// (a glyph missing, an id out of range).
TEST(GlyphTable, KerningIsTheMapsAmountWithItsFractionWhenAsked)
{
    std::map<int, BitmapCharacter> glyphs;
    std::mt19937 random(29);
    std::vector<int> ids;
    for (int i = 0; i < 300; ++i)
    {
        // The first 150 ids run without a gap from 32 to 181, the rest are scattered over the
        // whole code point range. An id drawn twice just overwrites its glyph with an equal one.
        const int id = i < 150 ? 32 + i : static_cast<int>(random() % 0x110000);
        glyphs[id] = glyphOf(id);
        ids.push_back(id);
    }
    // These join the ids to pair up but add no glyph; 0x20 already has its own from the first
    // round.
    ids.push_back(-3);
    ids.push_back(0x20);    // a glyph
    ids.push_back(0x10FFF); // none
    std::map<std::pair<int, int>, short> kernings;
    std::map<std::pair<int, int>, float> fractions;
    for (int i = 0; i < 6000; ++i)
    {
        // A pair drawn again replaces its earlier amount, so there are at most 6000 pairs among
        // the 303 x 303 = 91809 combinations looked up below, and most look-ups must give 0.
        const std::pair<int, int> pair(ids[random() % ids.size()], ids[random() % ids.size()]);
        kernings[pair] = static_cast<short>(static_cast<int>(random() % 64) - 32);
        // About one draw in three sets a fraction, from -0.5 to 0.375 in steps of an eighth.
        // Binary floating point holds these and their sums with whole amounts exactly, which is
        // why the results can be compared with ASSERT_EQ.
        if (random() % 3 == 0)
            fractions[pair] = static_cast<float>(random() % 8) / 8.0f - 0.5f;
    }
    GlyphTable table;
    ASSERT_TRUE(table.build(glyphs, kernings, &fractions));
    // Built without fractions, this table must give the whole amount even when asked for the
    // fraction.
    GlyphTable whole;
    ASSERT_TRUE(whole.build(glyphs, kernings, nullptr));
    for (int first : ids)
        for (int second : ids)
        {
            const auto found = kernings.find({first, second});
            // A pair counts only when both its glyphs exist: one with -3 in it may be in the map
            // and still has to give 0.
            const bool applies =
                found != kernings.end() && glyphs.count(first) != 0 && glyphs.count(second) != 0;
            double amount = applies ? found->second : 0.0;
            const auto fraction = fractions.find({first, second});
            const double withFraction =
                amount + (applies && fraction != fractions.end() ? fraction->second : 0.0);
            ASSERT_EQ(table.kerning(first, second, false), amount) << first << " " << second;
            ASSERT_EQ(table.kerning(first, second, true), withFraction) << first << " " << second;
            ASSERT_EQ(whole.kerning(first, second, true), amount) << first << " " << second;
        }
}

TEST(GlyphTable, NoticesEntriesInsertedErasedOrAssignedButFollowsAMove)
{
    using Characters = std::map<int, BitmapCharacter>;
    using Kernings = std::map<std::pair<int, int>, short>;
    using Fractions = std::map<std::pair<int, int>, float>;
    const struct
    {
        const char* name;
        void (*change)(Characters&, Kernings&, Fractions&);
        bool stillMatches;
    } cases[] = {
        {"nothing", [](Characters&, Kernings&, Fractions&) {}, true},
        {"a glyph inserted", [](Characters& c, Kernings&, Fractions&) { c[0x4E2E] = glyphOf(1); },
         false},
        {"the first glyph erased", [](Characters& c, Kernings&, Fractions&) { c.erase(-5); },
         false},
        {"a pair inserted",
         [](Characters&, Kernings& k, Fractions&) {
             k[{'B', 'A'}] = 1;
         },
         false},
        {"the last pair replaced by another where it was",
         [](Characters&, Kernings& k, Fractions&)
         {
             // The number of pairs stays 2 and the new pair is again the last, with the same
             // amount, so comparing sizes would not notice this change.
             k.erase({0x4E2D, 0x1F600});
             k[{0x4E2D, 0x1F601}] = 3;
         },
         false},
        {"a fraction erased", [](Characters&, Kernings&, Fractions& f) { f.clear(); }, false},
        {"the glyphs replaced by a copy",
         [](Characters& c, Kernings&, Fractions&) { c = Characters(c); }, false},
    };
    for (const auto& c : cases)
    {
        // Built anew for each case, so that no change reaches the next one.
        Characters glyphs = characters(true, true);
        Kernings kernings = {{{'A', 'B'}, -2}, {{0x4E2D, 0x1F600}, 3}};
        Fractions fractions = {{{'A', 'B'}, 0.25f}};
        GlyphTable table;
        ASSERT_TRUE(table.build(glyphs, kernings, &fractions));
        c.change(glyphs, kernings, fractions);
        EXPECT_EQ(table.matches(glyphs, kernings, &fractions), c.stillMatches) << c.name;
    }

    Characters glyphs = characters(true, true);
    Kernings kernings = {{{'A', 'B'}, -2}};
    GlyphTable table;
    ASSERT_TRUE(table.build(glyphs, kernings, nullptr));
    // The table refers to the map's own entry instead of keeping a copy, so the new advance is
    // seen at once. This is also why a copy of the map, equal in every value, does not match: its
    // entries lie elsewhere.
    glyphs['A'].xadvance = 99; // in place: seen without a build
    ASSERT_NE(table.find('A'), nullptr);
    EXPECT_EQ(table.find('A')->xadvance, 99);
    // Moving a std::map hands over its nodes, so the entries keep their addresses although the map
    // object is a new one. The table therefore has to match by the entries and not by the address
    // of the map.
    const Characters movedGlyphs = std::move(glyphs);
    const Kernings movedKernings = std::move(kernings);
    const GlyphTable movedTable = std::move(table);
    EXPECT_TRUE(movedTable.matches(movedGlyphs, movedKernings, nullptr));
    EXPECT_EQ(movedTable.kerning('A', 'B', false), -2);
    ASSERT_NE(movedTable.find(0x1F600), nullptr);
}

} // namespace
