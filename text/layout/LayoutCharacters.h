// LayoutCharacters: the text read one character at a time as the layout sees it: line ends,
// paragraphs, what the bidi rules remove, mirrored brackets, Arabic joining forms, colour tags
// and the glyph each character shows. Private to the library.
#ifndef VIEWER_TEXT_LAYOUT_CHARACTERS_H
#define VIEWER_TEXT_LAYOUT_CHARACTERS_H

#include <unicode/uchar.h>

#include "BidiLevels.h"
#include "ColorMarkup.h"
#include "GlyphLookup.h"
#include "LayoutSettings.h"
#include "Utf8.h"

namespace viewer::layout
{

enum class Kind : unsigned char
{
    Glyph,      // drawn with its glyph (or glyph 0, or nothing when the font has neither)
    Space,      // U+0020: drawn, but hangs at a line's end
    Tab,        // moves the pen to the next tab stop
    SoftHyphen, // nothing, or a hyphen where the line breaks after it
    Removed,    // what the bidi rules remove, or an alef inside a lam-alef ligature
    LineEnd
};

// One character of the text, with the glyph drawn for it.
struct Character
{
    const char* begin = nullptr;
    const char* next = nullptr;
    long codepoint = 0; // as the text says (U+FFFD for an ill-formed sequence)
    const BitmapCharacter* glyph = nullptr;
    int id = 0; // the glyph's id, for kerning
    Kind kind = Kind::Glyph;
    unsigned char level = 0; // bidi embedding level: odd is right to left
    bool paragraphEnd = false;
    bool markup = false; // a colour tag (Removed: it takes no room)
};

// The bytes of the line end at p, 0 for none: LF, CR LF, CR, VT, FF, NEL, LS and PS (UAX #14's
// mandatory breaks). All but VT, FF and LS also end a bidi paragraph.
inline int lineEndLength(const char* p, bool& paragraphEnd)
{
    const auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
    paragraphEnd = true;
    switch (byte(0))
    {
    case '\n':
        return 1;
    case '\r':
        return byte(1) == '\n' ? 2 : 1;
    case 0x0B:
    case 0x0C:
        paragraphEnd = false;
        return 1;
    case 0xC2:
        return byte(1) == 0x85 ? 2 : 0;
    case 0xE2:
        if (byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9))
        {
            paragraphEnd = byte(2) == 0xA9;
            return 3;
        }
        return 0;
    default:
        return 0;
    }
}

inline long readCodepoint(const char*& p)
{
    const long cp = decodeUtf8(p);
    return cp == UTF8_INVALID ? REPLACEMENT_CHARACTER : cp;
}

// The stretch of text one bidi resolution covers: up to and with the next paragraph end.
struct Paragraph
{
    const char* begin = nullptr;
    const char* end = nullptr;
    bool bidi = false;       // levels come from BidiLevels; otherwise all are the base level
    unsigned char level = 0; // the base level
};

// The end of the paragraph that starts at p: after its paragraph end, or the terminator.
const char* paragraphEndAfter(const char* p);

// Hebrew, Arabic and the CJK blocks hold no boundary neutral or embedding control: they need no
// look-up.
inline bool mayBeRemovedByBidi(long cp)
{
    return cp >= 0x80 && !(cp >= 0x0590 && cp < 0x0900) && !(cp >= 0x2E80 && cp < 0xD800);
}

class Reader
{
public:
    Reader(const LayoutFont& font, const Paragraph& paragraph, const BidiLevels& levels,
           bool markup)
        : font(font), paragraph(paragraph), levels(levels), markup(markup)
    {
    }

    // p points at a character, not at the terminator.
    Character read(const char* p) const
    {
        Character c;
        c.begin = p;
        c.level = paragraph.level;
        // Printable ASCII in a left-to-right paragraph without bidi text is a glyph or a space
        // and nothing else: no line end, tab, soft hyphen, mirror, joining form or control.
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x20 && b < 0x7F && !paragraph.bidi && (paragraph.level & 1) == 0 &&
            (b != '[' || !markup))
        {
            c.next = p + 1;
            c.codepoint = b;
            c.glyph = glyphOf(b, c.id);
            c.kind = b == SPACE ? Kind::Space : Kind::Glyph;
            return c;
        }
        if (const int n = lineEndLength(p, c.paragraphEnd))
        {
            c.kind = Kind::LineEnd;
            c.next = p + n;
            c.codepoint = static_cast<unsigned char>(*p);
            return c;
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
                if (literal)
                    c.glyph = glyphOf('[', c.id);
                else
                {
                    c.kind = Kind::Removed;
                    c.markup = true;
                }
                return c;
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
            return c;
        }
        if (cp == SOFT_HYPHEN)
        {
            c.kind = Kind::SoftHyphen;
            return c;
        }
        long shown = cp;
        if (paragraph.bidi && mayBeRemovedByBidi(cp) && removedByBidi(cp))
        {
            c.kind = Kind::Removed;
            return c;
        }
        if ((c.level & 1) != 0 && u_isMirrored(static_cast<UChar32>(cp)))
        {
            const long mirror = u_charMirror(static_cast<UChar32>(cp));
            if (mirror != cp && hasGlyph(mirror))
                shown = mirror;
        }
        if (cp >= 0x0600 && cp < 0x0800)
        {
            shown = joinedForm(p, next, cp, c.kind);
            if (c.kind == Kind::Removed)
                return c;
        }
        c.glyph = glyphOf(shown, c.id);
        c.kind = cp == SPACE ? Kind::Space : Kind::Glyph;
        return c;
    }

    // The glyph a character shows, as drawTextUtf8 finds it (glyph 0 for a missing one). Without
    // flat tables the font's map is asked once per character met: a walk meets few, and again
    // and again.
    const BitmapCharacter* glyphOf(long cp, int& id) const
    {
        id = 0; // for a character that draws nothing
        if (!font.glyphs)
            return cachedGlyphOf(cp, id);
        long looked = cp;
        return font.glyphs->findUtf8(looked, id);
    }

    // The font has cp itself, not only glyph 0 standing in for it.
    bool hasGlyph(long cp) const
    {
        int id = 0;
        return cp >= 0 && glyphOf(cp, id) != nullptr && id == cp;
    }

    const LayoutFont& font;
    const Paragraph& paragraph;

private:
    // glyphOf from the font's map, through the cache.
    const BitmapCharacter* cachedGlyphOf(long cp, int& id) const;
    // The presentation form an Arabic letter takes from its neighbours, where the font has it.
    long joinedForm(const char* p, const char* next, long cp, Kind& kind) const;

    const BidiLevels& levels;
    const bool markup;

    static constexpr int GLYPH_CACHE_SIZE = 128; // ASCII lands on its own entries
    struct CachedGlyph
    {
        long codepoint;
        const BitmapCharacter* glyph;
        int id;
    };
    // Filled on the first look-up in the maps: a walk over flat tables never pays for it.
    mutable CachedGlyph glyphs[GLYPH_CACHE_SIZE];
    mutable bool cacheReady = false;
};

} // namespace viewer::layout

#endif // VIEWER_TEXT_LAYOUT_CHARACTERS_H
