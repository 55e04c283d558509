// Graphemes: where one user-perceived character (an extended grapheme cluster, UAX #29, Unicode
// 15.0) ends and the next begins, decided one code point at a time from ICU's properties.
// Private to the library.
//
//     GraphemeBreaks g;
//     for (each code point cp of the text)
//         if (g.startsCluster(cp)) ...; // true for the first code point
//
// Nothing is allocated; the state is a few fields, so a walk can copy it to try ahead.
#ifndef FONT_GRAPHEMES_H
#define FONT_GRAPHEMES_H

#include <unicode/uchar.h>

namespace viewer
{

class GraphemeBreaks
{
public:
    // Whether a cluster boundary comes before cp, the text's next code point.
    bool startsCluster(long cp)
    {
        const int gcb = cp >= 0 && cp < SMALL ? smallClasses().of[cp]
                                              : u_getIntPropertyValue(static_cast<UChar32>(cp),
                                                                      UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool pictographic =
            mayBePictographic(cp) &&
            u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EXTENDED_PICTOGRAPHIC);
        const bool boundary = decide(gcb, pictographic);
        // GB11's state: an Extended_Pictographic, Extend*, then ZWJ.
        if (pictographic)
            emoji = Emoji::Pictographic;
        else if (emoji == Emoji::Pictographic && gcb == U_GCB_EXTEND)
            emoji = Emoji::Pictographic;
        else if (emoji == Emoji::Pictographic && gcb == U_GCB_ZWJ)
            emoji = Emoji::Joiner;
        else
            emoji = Emoji::None;
        regionalIndicators = gcb == U_GCB_REGIONAL_INDICATOR ? regionalIndicators + 1 : 0;
        previous = gcb;
        return boundary;
    }

private:
    enum class Emoji
    {
        None,
        Pictographic, // ExtPict Extend*
        Joiner        // ExtPict Extend* ZWJ
    };

    // Extended_Pictographic lies only in these ranges (Unicode 15.0): the rest need no look-up.
    static bool mayBePictographic(long cp)
    {
        return cp == 0xA9 || cp == 0xAE || (cp >= 0x203C && cp <= 0x3299) || cp >= 0x1F000;
    }

    // The classes of the code points below U+0800 (Latin, Greek, Cyrillic, Hebrew, Arabic...)
    // from a table made once.
    static constexpr long SMALL = 0x800;
    struct SmallClasses
    {
        signed char of[SMALL];
        SmallClasses()
        {
            for (long cp = 0; cp < SMALL; ++cp)
                of[cp] = static_cast<signed char>(
                    u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_GRAPHEME_CLUSTER_BREAK));
        }
    };
    static const SmallClasses& smallClasses()
    {
        static const SmallClasses classes;
        return classes;
    }

    bool decide(int gcb, bool pictographic) const
    {
        if (previous < 0)
            return true; // GB1
        if (previous == U_GCB_CR && gcb == U_GCB_LF)
            return false; // GB3
        if (previous == U_GCB_CONTROL || previous == U_GCB_CR || previous == U_GCB_LF)
            return true; // GB4
        if (gcb == U_GCB_CONTROL || gcb == U_GCB_CR || gcb == U_GCB_LF)
            return true; // GB5
        if (previous == U_GCB_L &&
            (gcb == U_GCB_L || gcb == U_GCB_V || gcb == U_GCB_LV || gcb == U_GCB_LVT))
            return false; // GB6
        if ((previous == U_GCB_LV || previous == U_GCB_V) && (gcb == U_GCB_V || gcb == U_GCB_T))
            return false; // GB7
        if ((previous == U_GCB_LVT || previous == U_GCB_T) && gcb == U_GCB_T)
            return false; // GB8
        if (gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK)
            return false; // GB9, GB9a
        if (previous == U_GCB_PREPEND)
            return false; // GB9b
        if (emoji == Emoji::Joiner && pictographic)
            return false; // GB11
        if (gcb == U_GCB_REGIONAL_INDICATOR && regionalIndicators % 2 == 1)
            return false; // GB12, GB13
        return true;      // GB999
    }

    int previous = -1;
    int regionalIndicators = 0; // in a row, ending at the previous code point
    Emoji emoji = Emoji::None;
};

} // namespace viewer

#endif // FONT_GRAPHEMES_H
