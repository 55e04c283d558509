// ArabicForms: the joining of Arabic letters (their initial, medial, final and isolated forms and
// the lam-alef ligatures) as Unicode's presentation-form characters, which BMFont fonts made for
// Arabic hold as glyphs. Private to the library.
//
//     const long shown = arabicPresentationForm(0x0628, JoiningForm::Initial); // U+FE91
//
// The table is derived once from ICU's compatibility decompositions of U+FB50..U+FDFF and
// U+FE70..U+FEFF, not written out by hand. 0 means Unicode has no such form.
#ifndef FONT_ARABIC_FORMS_H
#define FONT_ARABIC_FORMS_H

namespace viewer
{

enum class JoiningForm
{
    Isolated,
    Final,
    Initial,
    Medial
};

// What a letter's neighbours make of it, from ICU's Joining_Type.
struct Joining
{
    bool transparent; // marks: the letters on either side join through them
    bool joinsBefore; // can join the letter before it (its right side, in the text's order)
    bool joinsAfter;  // can join the letter after it
};

Joining joiningOf(long cp);

long arabicPresentationForm(long letter, JoiningForm form);

// The ligature of lam (U+0644) with the alef that follows it (U+0622, U+0623, U+0625, U+0627),
// final when the lam joins the letter before; 0 for another character.
long lamAlefLigature(long alef, bool final);

constexpr long ARABIC_LAM = 0x0644;

} // namespace viewer

#endif // FONT_ARABIC_FORMS_H
