// LayoutCharacters: paragraphs, the neighbours that decide an Arabic letter's form, and kerning
// read from the maps.
#include "LayoutCharacters.h"

#include <cstring>

#include "ArabicForms.h"
#include "Pen.h"

namespace viewer::layout
{

namespace
{

// The character before p (not before floor) that is not a transparent mark; 0 for none.
long joiningNeighbourBefore(const char* p, const char* floor)
{
    while (p > floor)
    {
        const char* start = p - 1;
        // A UTF-8 sequence has at most three continuation bytes, so three steps back reach its
        // lead byte.
        for (int back = 0;
             back < 3 && start > floor && (static_cast<unsigned char>(*start) & 0xC0) == 0x80;
             ++back)
            --start;
        const char* q = start;
        const long cp = decodeUtf8(q);
        // The sequence must end exactly at p. Otherwise the bytes before p are ill-formed, and the
        // letter has no neighbour to join.
        if (q != p || cp == UTF8_INVALID)
            return 0;
        if (!joiningOf(cp).transparent)
            return cp;
        p = start;
    }
    return 0;
}

// The character from p on, before a line end, that is not a transparent mark; 0 for none.
long joiningNeighbourAfter(const char* p)
{
    while (*p != '\0')
    {
        bool paragraphEnd = false;
        // Tested before decoding, so a letter never joins across a line end, even one that does
        // not end the paragraph.
        if (lineEndLength(p, paragraphEnd) > 0)
            return 0;
        const long cp = decodeUtf8(p);
        if (cp == UTF8_INVALID)
            return 0;
        if (!joiningOf(cp).transparent)
            return cp;
    }
    return 0;
}

// Tells only whether cp is an alef that has a lam-alef ligature; the caller must check that a lam
// comes before it.
bool isAlefAfterLam(long cp)
{
    return lamAlefLigature(cp, false) != 0 || lamAlefLigature(cp, true) != 0;
}

} // namespace

const char* paragraphEndAfter(const char* p)
{
    while (*p != '\0')
    {
        // Only these bytes start a paragraph end (the C library finds them fastest).
        p += std::strcspn(p, "\n\r\xC2\xE2");
        if (*p == '\0')
            break;
        bool paragraphEnd = false;
        const int n = lineEndLength(p, paragraphEnd);
        if (n > 0 && paragraphEnd)
            return p + n;
        // The byte was only a candidate, such as the 0xC2 of another character or the start of LS.
        // One byte on is enough, because continuation bytes are not in the set.
        ++p;
    }
    return p;
}

void Reader::readRemembered(const char* p, Character& c) const
{
    // The low bits of the address pick the entry, so characters less than 128 bytes apart never
    // displace each other. The address alone is no proof of a hit: the generation must match too,
    // or a reading from before startParagraph() would come back.
    Remembered& entry = remembered[reinterpret_cast<std::uintptr_t>(p) & (REMEMBERED_COUNT - 1)];
    if (entry.at == p && entry.generation == generation)
    {
        c = entry.c;
        return;
    }
    readAny(p, c);
    entry.at = p;
    entry.generation = generation;
    // Member by member: c was just written a byte at a time, and a wide copy of it would stall.
    entry.c.begin = c.begin;
    entry.c.next = c.next;
    entry.c.codepoint = c.codepoint;
    entry.c.glyph = c.glyph;
    entry.c.id = c.id;
    entry.c.kind = c.kind;
    entry.c.level = c.level;
    entry.c.paragraphEnd = c.paragraphEnd;
    entry.c.markup = c.markup;
}

// The order of the tests matters: line ends first, then tags, then the decoded character. The
// early returns leave the other members untouched, so c must come in with its defaults, which give
// a null glyph and id 0.
void Reader::readAny(const char* p, Character& c) const
{
    c.begin = p;
    c.level = paragraph.level;
    if (const int n = lineEndLength(p, c.paragraphEnd))
    {
        c.kind = Kind::LineEnd;
        c.next = p + n;
        // Only the first byte: CR LF gives 13, and PS gives 0xE2 rather than U+2029.
        c.codepoint = static_cast<unsigned char>(*p);
        return;
    }
    if (markup && *p == '[')
    {
        bool literal = false;
        if (const int n = markupLength(p, literal))
        {
            c.next = p + n;
            c.codepoint = '[';
            if (paragraph.bidi)
                c.level = levels.levelAt(p);
            // The pair "[[" shows one bracket but spans both bytes, and its kind stays the default
            // Glyph.
            if (literal)
                c.glyph = glyphOf('[', c.id);
            else
            {
                c.kind = Kind::Removed;
                c.markup = true;
            }
            return;
        }
    }
    const char* next = p;
    const long cp = readCodepoint(next);
    c.next = next;
    c.codepoint = cp;
    if (paragraph.bidi)
        c.level = levels.levelAt(p);
    if (cp == TAB)
    {
        c.kind = Kind::Tab;
        return;
    }
    if (cp == SOFT_HYPHEN)
    {
        c.kind = Kind::SoftHyphen;
        return;
    }
    long shown = cp;
    if (paragraph.bidi && mayBeRemovedByBidi(cp) && removedByBidi(cp))
    {
        c.kind = Kind::Removed;
        return;
    }
    // On an odd level '(' is shown as ')', but only if the font has the mirror. c.codepoint keeps
    // what the text says.
    if ((c.level & 1) != 0 && mayBeMirrored(cp) && u_isMirrored(static_cast<UChar32>(cp)))
    {
        const long mirror = u_charMirror(static_cast<UChar32>(cp));
        if (mirror != cp && hasGlyph(mirror))
            shown = mirror;
    }
    if (cp >= 0x0600 && cp < 0x0800)
    {
        shown = joinedForm(p, next, cp, c.kind);
        // Must return here, as the lines below would set the kind back to Glyph.
        if (c.kind == Kind::Removed)
            return;
    }
    c.glyph = glyphOf(shown, c.id);
    c.kind = cp == SPACE ? Kind::Space : Kind::Glyph;
}

// Chooses the form from the nearest neighbours that are not transparent marks. Lam and alef are
// settled first: the lam returns the ligature, and the alef reports itself as Removed through
// kind.
long Reader::joinedForm(const char* p, const char* next, long cp, Kind& kind) const
{
    const Joining j = joiningOf(cp);
    if (!j.joinsBefore && !j.joinsAfter)
        return cp;
    const long before = joiningNeighbourBefore(p, paragraph.begin);
    const bool joinsBefore = j.joinsBefore && before != 0 && joiningOf(before).joinsAfter;
    if (isAlefAfterLam(cp))
    {
        const char* lam = p - 2; // lam is two bytes
        if (lam >= paragraph.begin && lam[0] == '\xD9' && lam[1] == '\x84')
        {
            const long beforeLam = joiningNeighbourBefore(lam, paragraph.begin);
            // The lam's own reading picks its ligature by the same test. The two must agree, or
            // the alef would be drawn twice or not at all.
            const bool final = beforeLam != 0 && joiningOf(beforeLam).joinsAfter;
            if (hasGlyph(lamAlefLigature(cp, final)))
            {
                kind = Kind::Removed; // drawn inside the lam's ligature
                return cp;
            }
        }
    }
    if (cp == ARABIC_LAM)
    {
        // Only the very next character counts, as only the two bytes just before count for the
        // alef: a mark between them prevents the ligature on both sides.
        const char* q = next;
        const long alef = decodeUtf8(q);
        const long ligature = lamAlefLigature(alef, joinsBefore);
        if (ligature != 0 && hasGlyph(ligature))
            return ligature;
    }
    const long after = joiningNeighbourAfter(next);
    // Joining takes both letters: this one must join onwards and the next must join backwards.
    const bool joinsAfter = j.joinsAfter && after != 0 && joiningOf(after).joinsBefore;
    const JoiningForm form = joinsBefore && joinsAfter ? JoiningForm::Medial
                             : joinsBefore             ? JoiningForm::Final
                             : joinsAfter              ? JoiningForm::Initial
                                                       : JoiningForm::Isolated;
    const long shown = arabicPresentationForm(cp, form);
    // Without a presentation form, or a glyph for it, the plain letter is shown.
    return shown != 0 && hasGlyph(shown) ? shown : cp;
}

const BitmapCharacter* Reader::cachedGlyphOf(long cp, int& id) const
{
    if (!cacheReady)
    {
        for (CachedGlyph& entry : glyphs)
            entry.codepoint = -1;
        cacheReady = true;
    }
    // Below 128 the shifted part is 0, so each ASCII character has its own entry. U+0628 gives
    // 0x628 ^ 12, whose low seven bits are 36. A collision simply replaces the entry.
    CachedGlyph& entry = glyphs[(cp ^ (cp >> 7)) & (GLYPH_CACHE_SIZE - 1)];
    if (entry.codepoint != cp)
    {
        long looked = cp;
        // A look-up that finds nothing is kept as well, so a missing character does not search the
        // map again while its entry lasts.
        entry.codepoint = cp;
        entry.id = 0;
        entry.glyph = findUtf8Glyph(*font.characters, looked, entry.id);
    }
    id = entry.id;
    return entry.glyph;
}

// Kerning from the maps, for a font laid out without flat tables (Pen.h).
double mapKerningOf(const LayoutFont& font, int left, int right)
{
    if (font.kernings->empty())
        return 0.0;
    const std::pair<int, int> pair(left, right);
    const auto found = font.kernings->find(pair);
    // A pair without a whole amount gives 0 even if it has a fraction, just as GlyphTable::build()
    // passes such fractions over.
    if (found == font.kernings->end())
        return 0.0;
    double amount = found->second;
    if (!font.wholePixels && font.kerningFractions && !font.kerningFractions->empty())
    {
        const auto fraction = font.kerningFractions->find(pair);
        if (fraction != font.kerningFractions->end())
            amount += static_cast<double>(fraction->second);
    }
    return amount;
}

} // namespace viewer::layout
