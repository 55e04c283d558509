// LayoutCharacters: the text read one character at a time as the layout sees it: line ends,
// paragraphs, what the bidi rules remove, mirrored brackets, Arabic joining forms, colour tags
// and the glyph each character shows. Private to the library.
#ifndef VIEWER_TEXT_LAYOUT_CHARACTERS_H
#define VIEWER_TEXT_LAYOUT_CHARACTERS_H

#include <cstdint>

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

// Every mirrored character lies here (ICU's data, checked once over all code points): the
// letters of the right-to-left scripts need no look-up.
inline bool mayBeMirrored(long cp)
{
    switch (cp)
    {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case 0xAB:
    case 0xBB:
    case 0x169B:
    case 0x169C:
        return true;
    default:
        return (cp >= 0x0F3A && cp <= 0x0F3D) || cp >= 0x2000;
    }
}

// The ASCII characters that have a mirror: ( ) < > [ ] { }.
inline bool isAsciiBracket(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}';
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
        read(p, c);
        return c;
    }

    // read() into c, as made (every member its default): the loops that read every character
    // build it where they keep it, since a copy of what was just written a byte at a time
    // stalls. Inlined: the call would cost as much as the printable ASCII it reads.
    [[gnu::always_inline]] void read(const char* p, Character& c) const
    {
        // Printable ASCII: no line end, tag (unless markup is on), removal or form, and a mirror
        // only for a bracket on a right-to-left run.
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F && !(markup && byte == '['))
        {
            c.level = paragraph.bidi ? levels.levelAt(p) : paragraph.level;
            if ((c.level & 1) == 0 || !isAsciiBracket(byte))
            {
                c.begin = p;
                c.next = p + 1;
                c.codepoint = byte;
                c.glyph = glyphOf(byte, c.id);
                c.kind = byte == SPACE ? Kind::Space : Kind::Glyph;
                return;
            }
            c.level = 0;
        }
        readRemembered(p, c);
    }

    // A new paragraph: what was read before it is forgotten (its levels and joining change).
    void startParagraph() { ++generation; }

    // Any character into c (as made): what read() does beyond printable ASCII.
    void readAny(const char* p, Character& c) const;

    // readAny, remembered for the characters of about a line: a line is read once to find its
    // end and again to place it, and the second reading of bidi text and Arabic is the costly
    // part.
    void readRemembered(const char* p, Character& c) const;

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

    static constexpr int REMEMBERED_COUNT = 128;
    struct Remembered
    {
        const char* at = nullptr;
        unsigned generation = 0;
        Character c;
    };
    mutable Remembered remembered[REMEMBERED_COUNT];
    unsigned generation = 0;
};

} // namespace viewer::layout

#endif // VIEWER_TEXT_LAYOUT_CHARACTERS_H
