// What the layout's reader assumes of Unicode's data, checked over every code point: a change of
// ICU's data that moved a mirrored character outside the ranges it looks in would show here.
#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include "BidiLevels.h"
#include "LayoutCharacters.h"
#include "LineBreaks.h"

namespace
{

TEST(LayoutCharacters, EveryMirroredCharacterLiesWhereTheReaderLooksForMirrors)
{
    int missed = 0;
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp)
    {
        if (u_isMirrored(cp) && !viewer::layout::mayBeMirrored(cp) && ++missed <= 10)
            ADD_FAILURE() << "U+" << std::hex << cp << " is mirrored";
        if (cp < 0x80 && u_isMirrored(cp) != viewer::layout::isAsciiBracket(cp))
            ADD_FAILURE() << "ASCII " << static_cast<char>(cp);
    }
}

TEST(LayoutCharacters, EveryUnifiedIdeographIsOfTheIdeographicLineBreakClass)
{
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp)
    {
        if (viewer::isUnifiedIdeograph(cp))
        {
            EXPECT_EQ(u_getIntPropertyValue(cp, UCHAR_LINE_BREAK), U_LB_IDEOGRAPHIC)
                << "U+" << std::hex << cp;
        }
    }
}

TEST(LayoutCharacters, EveryCharacterWithALineEndRoleLiesWhereTheReorderingLooks)
{
    for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp)
    {
        if (viewer::lineEndRoleOf(cp) != viewer::LineEndRole::None)
        {
            EXPECT_TRUE(viewer::mayHaveLineEndRole(cp)) << "U+" << std::hex << cp;
        }
    }
}

} // namespace
