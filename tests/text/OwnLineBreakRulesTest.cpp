// The line-break pair rules of our own against ICU's iterator (with its corrections): the same
// opportunities for every text they cover. The conformance file checks the rules one pair at a
// time; random texts of every covered class check them in context (spaces, marks, numbers).
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LineBreaks.h"

namespace
{

using viewer::LineBreak;
using viewer::LineBreakStream;

// Strings random characters together and compares the breaks found in each text by the library's
// own pair rules with those ICU's iterator finds. Both come from LineBreakStream, run to its end
// once with its own rules allowed and once without. Each run is written out as text, offsets and
// mandatory marks together, so a single string comparison covers the number, place and kind of the
// breaks.
std::string breaksOf(const std::string& text, bool ownRulesAllowed)
{
    LineBreakStream stream(text.c_str(), text.size(), ownRulesAllowed);
    std::string out;
    LineBreak b;
    // The stream fills in one break per call and returns false when there are no more. A mandatory
    // break at byte 2 and an optional one at 5 give "2! 5 "; the trailing space does no harm, as
    // both sides have it.
    while (stream.next(b))
        out += std::to_string(b.byteOffset) + (b.mandatory ? "! " : " ");
    return out;
}

// A character or two of each class the rules cover, in UTF-8.
const char* const pieces[] = {"a",
                              "#",
                              "1",
                              "9",
                              " ",
                              "\t",
                              "|",
                              "\xE2\x80\x90",
                              "-",
                              ",",
                              ".",
                              "/",
                              "}",
                              "\xE3\x80\x81",
                              ")",
                              "]",
                              "(",
                              "[",
                              "\xEF\xBC\x88",
                              "\xEF\xBC\x89",
                              "\"",
                              "'",
                              "!",
                              "$",
                              "+",
                              "%",
                              "\x0C",
                              "\xE2\x80\xA8",
                              "\r",
                              "\n",
                              "\xC2\x85",
                              "\xCC\x81",
                              "\x01",
                              "\xC2\xA0",
                              "\xE2\x81\xA0",
                              "\xE2\x80\x8B",
                              "\xE4\xB8\x80",
                              "\xE3\x80\x85",
                              "\xE3\x83\xBC",
                              "\xC2\xB4",
                              "\xE2\x80\x94",
                              "\xE2\x80\xA6",
                              "\xD7\x90",
                              "\xEA\xB0\x80",
                              "\xEA\xB0\x81",
                              "\xE1\x84\x80",
                              "\xE1\x85\xA0",
                              "\xE1\x86\xA8",
                              "\xC2\xA7",
                              "\xCD\xB8",
                              "\xD8\xA8",
                              "\xD9\xA1",
                              "\xC2\xAB",
                              "\xC2\xBB"};

TEST(OwnLineBreakRules, GiveTheIteratorsOpportunitiesForRandomTextsOfEveryCoveredClass)
{
    // A fixed seed, so that a failing text comes up again on the next run.
    std::mt19937 random(20261226);
    // Both bounds of this distribution are included, hence the last index and not the count.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 16);
    int differing = 0;
    // Stops after ten differing texts, since one wrong rule would fail in a great many of them.
    for (int i = 0; i < 300000 && differing < 10; ++i)
    {
        std::string text;
        // The length is drawn once, when the loop starts, and is at least 1, so no text is empty.
        // Each piece is a whole character, so the text stays well-formed UTF-8, while neighbours
        // can still combine: "\r" then "\n" makes one line end, and a mark can follow any base.
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        const std::string own = breaksOf(text, true);
        const std::string icu = breaksOf(text, false);
        if (own != icu)
        {
            ++differing;
            std::string hex;
            // Read as unsigned char, because a plain char may be signed and would print bytes
            // above 127 as negative numbers. The values are decimal: a no-break space shows as 194
            // 160.
            for (unsigned char c : text)
                hex += " " + std::to_string(c);
            ADD_FAILURE() << "bytes" << hex << "\n  own " << own << "\n  ICU " << icu;
        }
    }
}

} // namespace
