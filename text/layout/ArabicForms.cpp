// ArabicForms: the presentation-form table, built on first use from ICU's decompositions.
#include "ArabicForms.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

namespace viewer
{

namespace
{

// The letters whose forms Unicode encodes all lie in U+0600..U+07FF.
constexpr long FIRST_LETTER = 0x0600;
constexpr long LETTER_COUNT = 0x200;
constexpr int ALEF_COUNT = 4;
// The position here is the row in FormTable::lamAlef, so U+0627 has row 3.
constexpr long ALEFS[ALEF_COUNT] = {0x0622, 0x0623, 0x0625, 0x0627};

// forms is indexed by letter minus FIRST_LETTER, then by JoiningForm; 0 marks a form that does not
// exist. U+FE91, the initial form of U+0628, is at forms[0x28][2].
struct FormTable
{
    std::uint16_t forms[LETTER_COUNT][4] = {};
    std::uint16_t lamAlef[ALEF_COUNT][2] = {}; // isolated, final
    Joining joining[LETTER_COUNT] = {};
};

// Before and after follow the text's order, while ICU's names refer to sides: a right-joining
// letter such as alef (U+0627) joins only the letter before it. Types not listed, non-joining
// among them, join nothing.
Joining joiningFromIcu(long cp)
{
    Joining j{false, false, false};
    switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_JOINING_TYPE))
    {
    case U_JT_TRANSPARENT:
        j.transparent = true;
        break;
    case U_JT_DUAL_JOINING:
    case U_JT_JOIN_CAUSING:
        j.joinsBefore = true;
        j.joinsAfter = true;
        break;
    case U_JT_RIGHT_JOINING:
        j.joinsBefore = true;
        break;
    case U_JT_LEFT_JOINING:
        j.joinsAfter = true;
        break;
    default:
        break;
    }
    return j;
}

// The numbers are the columns of FormTable, so they depend on the order of JoiningForm. -1 means
// that the character is not a positional form.
int formIndexOf(int decompositionType)
{
    switch (decompositionType)
    {
    case U_DT_ISOLATED:
        return static_cast<int>(JoiningForm::Isolated);
    case U_DT_FINAL:
        return static_cast<int>(JoiningForm::Final);
    case U_DT_INITIAL:
        return static_cast<int>(JoiningForm::Initial);
    case U_DT_MEDIAL:
        return static_cast<int>(JoiningForm::Medial);
    default:
        return -1;
    }
}

// Files one presentation form under what it decomposes to: a single letter goes to forms, lam with
// an alef to lamAlef. U+FEFB, isolated lam with U+0627, sets lamAlef[3][0]. Other sequences are
// ignored.
void addForm(FormTable& table, const UNormalizer2* nfkc, UChar32 c)
{
    const int form = formIndexOf(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
    if (form < 0)
        return;
    // Four units are enough for the one or two that matter; a longer decomposition makes ICU
    // report an overflow and is skipped below.
    UChar decomposition[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unorm2_getRawDecomposition(nfkc, c, decomposition, 4, &status);
    if (U_FAILURE(status))
        return;
    if (length == 1 && decomposition[0] >= FIRST_LETTER &&
        decomposition[0] < FIRST_LETTER + LETTER_COUNT)
    {
        std::uint16_t& slot = table.forms[decomposition[0] - FIRST_LETTER][form];
        if (slot == 0) // the main block's form first, as fonts hold it
            slot = static_cast<std::uint16_t>(c);
    }
    else if (length == 2 && decomposition[0] == ARABIC_LAM && form <= 1)
    {
        // form is 0 or 1 here, Isolated or Final, which are the only two columns lamAlef has.
        for (int a = 0; a < ALEF_COUNT; ++a)
        {
            if (decomposition[1] == ALEFS[a] && table.lamAlef[a][form] == 0)
                table.lamAlef[a][form] = static_cast<std::uint16_t>(c);
        }
    }
}

FormTable buildTable()
{
    FormTable table;
    // Filled before the normalizer is asked for, so the joining data is there even if no forms can
    // be derived.
    for (long cp = 0; cp < LETTER_COUNT; ++cp)
        table.joining[cp] = joiningFromIcu(FIRST_LETTER + cp);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status) || !nfkc)
        return table; // no forms: every letter stays as it is
    // This block must come before U+FB50..U+FDFF, since addForm keeps the first form it finds for
    // a slot.
    for (UChar32 c = 0xFE70; c <= 0xFEFF; ++c)
        addForm(table, nfkc, c);
    for (UChar32 c = 0xFB50; c <= 0xFDFF; ++c)
        addForm(table, nfkc, c);
    return table;
}

const FormTable& formTable()
{
    // A local static: the first caller builds the table, and threads that arrive meanwhile wait
    // for it.
    static const FormTable table = buildTable();
    return table;
}

} // namespace

Joining joiningOf(long cp)
{
    if (cp < FIRST_LETTER)
    {
        // Below Arabic only the combining marks are transparent (Syriac, NKo and the rest lie
        // above); nothing there joins.
        return Joining{cp >= 0x0300 && cp < 0x0370, false, false};
    }
    if (cp < FIRST_LETTER + LETTER_COUNT)
        return formTable().joining[cp - FIRST_LETTER];
    // Characters above the table are looked up in ICU on each call, for instance the zero width
    // joiner U+200D, which joins on both sides.
    return joiningFromIcu(cp);
}

long arabicPresentationForm(long letter, JoiningForm form)
{
    if (letter < FIRST_LETTER || letter >= FIRST_LETTER + LETTER_COUNT)
        return 0;
    return formTable().forms[letter - FIRST_LETTER][static_cast<int>(form)];
}

long lamAlefLigature(long alef, bool final)
{
    for (int a = 0; a < ALEF_COUNT; ++a)
    {
        if (ALEFS[a] == alef)
            return formTable().lamAlef[a][final ? 1 : 0];
    }
    return 0;
}

} // namespace viewer
