// TextLayout: line breaking, bidi reordering, alignment and glyph placement, without OpenGL.
// Sections: settings; reading characters (line ends, bidi, mirroring, Arabic joining); the pen;
// finding a line; laying a line out; the walk; the public functions.
#include "TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <unicode/uchar.h>

#include "ArabicForms.h"
#include "BidiLevels.h"
#include "GlyphLookup.h"
#include "Graphemes.h"
#include "LineBreaks.h"
#include "TextLines.h"
#include "Utf8.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------
namespace
{

// A metric's fraction as the font is laid out: none on whole pixels.
double fractionOf(const LayoutFont& font, float fraction)
{
    return font.wholePixels ? 0.0 : static_cast<double>(fraction);
}

constexpr int NO_GLYPH = -1; // before a line's first glyph, or after a character without one
constexpr long SPACE = 0x20;
constexpr long NO_BREAK_SPACE = 0xA0;
constexpr long TAB = 0x09;
constexpr long SOFT_HYPHEN = 0xAD;
constexpr long HYPHEN = 0x2010;
constexpr long ELLIPSIS = 0x2026;

// The style with every value made safe (TextStyle.h says how).
struct Settings
{
    double wrapWidth = 0; // 0: none
    bool wrapping = false;
    TextWrap wrap = TextWrap::Word;
    TextAlign align = TextAlign::Left;
    TextDirection direction = TextDirection::Auto;
    double letterSpacing = 0;
    double tabWidth = 0; // 0: tabs take no room (a font without a space)
    float lineHeight = 0;
    bool justifyLastLine = false;
    double boxHeight = 0;
    VerticalAlign vertical = VerticalAlign::Baseline;
    int maxLines = 0;
    bool ellipsis = false;
    const TextColorSpan* spans = nullptr;
    std::size_t spanCount = 0;
};

double positiveOrZero(float v)
{
    return std::isfinite(v) && v > 0 ? static_cast<double>(v) : 0.0;
}

Settings settingsOf(const LayoutFont& font, const TextStyle& style)
{
    Settings s;
    s.wrapWidth = positiveOrZero(style.wrapWidth);
    s.wrap = style.wrap == TextWrap::Anywhere || style.wrap == TextWrap::None ? style.wrap
                                                                              : TextWrap::Word;
    s.wrapping = s.wrapWidth > 0 && s.wrap != TextWrap::None;
    s.align = style.align;
    s.direction = style.direction;
    s.letterSpacing = std::isfinite(style.letterSpacing) ? style.letterSpacing : 0.0;
    s.tabWidth = positiveOrZero(style.tabWidth);
    if (s.tabWidth == 0)
    {
        long space = SPACE;
        int id = 0;
        const BitmapCharacter* glyph = findUtf8Glyph(*font.characters, space, id);
        s.tabWidth = glyph ? 4.0 * std::max(0, static_cast<int>(glyph->xadvance)) : 0.0;
    }
    const double lineHeight = positiveOrZero(style.lineHeight);
    s.lineHeight =
        lineHeight > 0
            ? static_cast<float>(lineHeight)
            : static_cast<float>(font.lineHeight + fractionOf(font, font.lineHeightFraction));
    s.justifyLastLine = style.justifyLastLine;
    s.boxHeight = positiveOrZero(style.boxHeight);
    s.vertical = style.verticalAlign;
    s.maxLines = style.maxLines > 0 ? style.maxLines : 0;
    s.ellipsis = style.overflow == TextOverflow::Ellipsis;
    if (style.colorSpans && style.colorSpanCount > 0)
    {
        s.spans = style.colorSpans;
        s.spanCount = style.colorSpanCount;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Reading characters
// ---------------------------------------------------------------------------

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
};

// The bytes of the line end at p, 0 for none: LF, CR LF, CR, VT, FF, NEL, LS and PS (UAX #14's
// mandatory breaks). All but VT, FF and LS also end a bidi paragraph.
int lineEndLength(const char* p, bool& paragraphEnd)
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

long readCodepoint(const char*& p)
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

const char* paragraphEndAfter(const char* p)
{
    while (*p != '\0')
    {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b != '\n' && b != '\r' && b != 0xC2 && b != 0xE2)
        {
            ++p;
            continue;
        }
        bool paragraphEnd = false;
        const int n = lineEndLength(p, paragraphEnd);
        if (n > 0 && paragraphEnd)
            return p + n;
        ++p;
    }
    return p;
}

// The character before p (not before floor) that is not a transparent mark; 0 for none.
long joiningNeighbourBefore(const char* p, const char* floor)
{
    while (p > floor)
    {
        const char* start = p - 1;
        for (int back = 0;
             back < 3 && start > floor && (static_cast<unsigned char>(*start) & 0xC0) == 0x80;
             ++back)
            --start;
        const char* q = start;
        const long cp = decodeUtf8(q);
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

bool isAlefAfterLam(long cp)
{
    return lamAlefLigature(cp, false) != 0 || lamAlefLigature(cp, true) != 0;
}

class Reader
{
public:
    Reader(const LayoutFont& font, const Paragraph& paragraph, const BidiLevels& levels)
        : font(font), paragraph(paragraph), levels(levels)
    {
    }

    // p points at a character, not at the terminator.
    Character read(const char* p) const
    {
        Character c;
        c.begin = p;
        c.level = paragraph.level;
        if (const int n = lineEndLength(p, c.paragraphEnd))
        {
            c.kind = Kind::LineEnd;
            c.next = p + n;
            c.codepoint = static_cast<unsigned char>(*p);
            return c;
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
        if (paragraph.bidi && cp >= 0x80 && removedByBidi(cp))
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

    // The glyph a character shows, as drawTextUtf8 finds it (glyph 0 for a missing one).
    const BitmapCharacter* glyphOf(long cp, int& id) const
    {
        return findUtf8Glyph(*font.characters, cp, id);
    }

    bool hasGlyph(long cp) const { return findGlyph(*font.characters, cp) != nullptr; }

    const LayoutFont& font;
    const Paragraph& paragraph;

private:
    // The presentation form an Arabic letter takes from its neighbours, where the font has it.
    long joinedForm(const char* p, const char* next, long cp, Kind& kind) const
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
            const char* q = next;
            const long alef = decodeUtf8(q);
            const long ligature = lamAlefLigature(alef, joinsBefore);
            if (ligature != 0 && hasGlyph(ligature))
                return ligature;
        }
        const long after = joiningNeighbourAfter(next);
        const bool joinsAfter = j.joinsAfter && after != 0 && joiningOf(after).joinsBefore;
        const JoiningForm form = joinsBefore && joinsAfter ? JoiningForm::Medial
                                 : joinsBefore             ? JoiningForm::Final
                                 : joinsAfter              ? JoiningForm::Initial
                                                           : JoiningForm::Isolated;
        const long shown = arabicPresentationForm(cp, form);
        return shown != 0 && hasGlyph(shown) ? shown : cp;
    }

    const BidiLevels& levels;
};

// ---------------------------------------------------------------------------
// The pen
// ---------------------------------------------------------------------------

// The pair's amount with what it had beyond its whole number (most fonts hold no fractions).
double kerningOf(const LayoutFont& font, int left, int right)
{
    const std::pair<int, int> pair(left, right);
    const auto found = font.kernings->find(pair);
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

// The pen along one line in the text's order. Doubles hold every integer sum drawTextUtf8's
// 64-bit pen reaches in practice exactly, and the fractions letter spacing brings. Kerning joins
// two neighbours of one level only, in the order they are shown: on a right-to-left run the
// later character is on the left.
struct Pen
{
    double x = 0;
    int previous = NO_GLYPH;
    int previousLevel = -1;
    bool hasGlyph = false;

    // Moves past c; returns where its glyph goes (kerning applied, offsets not).
    double step(const LayoutFont& font, const Character& c, const Settings& s)
    {
        switch (c.kind)
        {
        case Kind::SoftHyphen:
        case Kind::Removed:
        case Kind::LineEnd:
            return x; // as if it were not there
        case Kind::Tab:
        {
            previous = NO_GLYPH;
            const double at = x;
            if (s.tabWidth > 0)
                x = std::max(x, (std::floor(x / s.tabWidth) + 1) * s.tabWidth);
            return at;
        }
        default:
            break;
        }
        if (!c.glyph)
        {
            previous = NO_GLYPH; // a character that draws nothing breaks the kerning pair
            return x;
        }
        if (hasGlyph)
            x += s.letterSpacing;
        if (previous != NO_GLYPH && previousLevel == c.level)
        {
            const bool rightToLeft = (c.level & 1) != 0;
            x += kerningOf(font, rightToLeft ? c.id : previous, rightToLeft ? previous : c.id);
        }
        const double at = x;
        x += c.glyph->xadvance + fractionOf(font, c.glyph->xadvanceFraction);
        previous = c.id;
        previousLevel = c.level;
        hasGlyph = true;
        return at;
    }
};

// The glyph a soft hyphen shows where the line breaks after it: '-', or U+2010, whichever the
// font has ('-' first), else glyph 0 for '-'.
Character hyphenAt(const Reader& reader, const Character& softHyphen)
{
    Character c = softHyphen;
    c.kind = Kind::Glyph;
    const long shown = reader.hasGlyph('-') || !reader.hasGlyph(HYPHEN) ? '-' : HYPHEN;
    c.glyph = reader.glyphOf(shown, c.id);
    return c;
}

// ---------------------------------------------------------------------------
// Finding a line
// ---------------------------------------------------------------------------

// The line-break opportunities as a walk asks for them: is there one before this byte?
class BreakCursor
{
public:
    explicit BreakCursor(LineBreakStream* stream) : stream(stream)
    {
        if (stream)
            has = stream->next(ahead);
    }

    bool isBreak(std::size_t offset)
    {
        while (has && ahead.byteOffset < offset)
            has = stream->next(ahead);
        return has && ahead.byteOffset == offset;
    }

    struct Mark
    {
        LineBreakStream::State state;
        LineBreak ahead;
        bool has;
    };

    Mark mark() const { return stream ? Mark{stream->mark(), ahead, has} : Mark{{}, ahead, has}; }

    void rewind(const Mark& m)
    {
        if (!stream)
            return;
        stream->rewind(m.state);
        ahead = m.ahead;
        has = m.has;
    }

private:
    LineBreakStream* stream;
    LineBreak ahead{0, false};
    bool has = false;
};

// One line: its characters are [begin, end); the next line starts at next, null when the text
// ends with this line.
struct Line
{
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* next = nullptr;
    double width = 0;
    bool forced = false;   // ended by a line end or the text's end: Justify leaves it
    bool hyphen = false;   // broken after a soft hyphen, which shows as a hyphen
    bool ellipsis = false; // cut, and ended with the ellipsis
};

// The start of the grapheme cluster that holds the character at p, walking from the line's
// begin, with the line's content width and end before it (spaces do not count).
void findClusterStart(const Reader& reader, const char* begin, const char* p, const Settings& s,
                      const char*& clusterStart, double& contentWidth, const char*& contentEnd)
{
    GraphemeBreaks graphemes;
    Pen pen;
    double width = 0;
    const char* end = begin;
    clusterStart = begin;
    contentWidth = 0;
    contentEnd = begin;
    for (const char* q = begin; q <= p && *q != '\0';)
    {
        const Character c = reader.read(q);
        if (graphemes.startsCluster(c.codepoint))
        {
            clusterStart = q;
            contentWidth = width;
            contentEnd = end;
        }
        pen.step(reader.font, c, s);
        if (c.kind != Kind::Space)
        {
            width = pen.x;
            end = c.next;
        }
        q = c.next;
    }
}

// Greedy: as many characters as fit, ended at the last break opportunity that still fits (the
// spaces before it hang: they belong to neither line); a line's first cluster always stays, and
// without an opportunity the line breaks before the cluster that does not fit. An opportunity
// with nothing but spaces before it on the line is not taken.
Line findLine(const Reader& reader, const char* text, const char* begin, const Settings& s,
              BreakCursor& cursor)
{
    const LayoutFont& font = reader.font;
    const double limit = s.wrapWidth;
    Line line;
    line.begin = begin;
    Pen pen;
    double contentWidth = 0; // the width should the line end after its last non-space
    const char* contentEnd = begin;
    bool sawContent = false;
    bool afterSoftHyphen = false;

    struct Candidate
    {
        const char* end;
        const char* next;
        double width;
        bool hyphen;
        BreakCursor::Mark mark;
    };
    Candidate candidate{nullptr, nullptr, 0, false, {}};
    bool hasCandidate = false;
    const bool byWord = s.wrapping && s.wrap == TextWrap::Word;
    const BreakCursor::Mark lineMark = byWord ? cursor.mark() : BreakCursor::Mark{};

    const bool anywhere = s.wrapping && s.wrap == TextWrap::Anywhere;
    GraphemeBreaks graphemes;
    const char* clusterStart = begin;
    double contentAtCluster = 0;
    const char* contentEndAtCluster = begin;

    auto finish = [&](const char* next, bool forced)
    {
        // Spaces that end a text line are kept when they fit and dropped when they do not.
        if (s.wrapping && pen.x > limit)
        {
            line.end = contentEnd;
            line.width = contentWidth;
        }
        line.next = next;
        line.forced = forced;
        return line;
    };

    const char* p = begin;
    while (*p != '\0')
    {
        const Character c = reader.read(p);
        if (c.kind == Kind::LineEnd)
        {
            line.end = p;
            line.width = pen.x;
            return finish(c.next, true);
        }
        // Cluster starts are followed as the walk goes only for Anywhere; otherwise they are
        // found again from the line's start should a word have to break.
        const bool boundary = anywhere && graphemes.startsCluster(c.codepoint);
        if (boundary)
        {
            clusterStart = p;
            contentAtCluster = contentWidth;
            contentEndAtCluster = contentEnd;
        }
        if (s.wrapping && p != begin && sawContent)
        {
            const bool opportunity = byWord ? cursor.isBreak(static_cast<std::size_t>(p - text))
                                            : boundary && c.kind != Kind::Space;
            if (opportunity)
            {
                if (afterSoftHyphen)
                {
                    Pen trial = pen;
                    trial.step(font, hyphenAt(reader, c), s);
                    if (trial.x <= limit)
                        candidate = {p, p, trial.x, true, cursor.mark()};
                    hasCandidate = hasCandidate || trial.x <= limit;
                }
                else
                {
                    candidate = {contentEnd, p, contentWidth, false, cursor.mark()};
                    hasCandidate = true;
                }
            }
        }
        Pen trial = pen;
        trial.step(font, c, s);
        if (s.wrapping && c.kind != Kind::Space && trial.x > limit)
        {
            if (hasCandidate)
            {
                cursor.rewind(candidate.mark);
                line.end = candidate.end;
                line.next = candidate.next;
                line.width = candidate.width;
                line.hyphen = candidate.hyphen;
                return line;
            }
            if (!anywhere)
                findClusterStart(reader, begin, p, s, clusterStart, contentAtCluster,
                                 contentEndAtCluster);
            if (clusterStart != begin)
            {
                if (byWord)
                    cursor.rewind(lineMark);
                line.end = contentEndAtCluster;
                line.next = clusterStart;
                line.width = contentAtCluster;
                return line;
            }
        }
        pen = trial;
        afterSoftHyphen = c.kind == Kind::SoftHyphen;
        if (c.kind != Kind::Space)
        {
            contentWidth = pen.x;
            contentEnd = c.next;
            sawContent = true;
        }
        p = c.next;
    }
    line.end = p;
    line.width = pen.x;
    return finish(nullptr, true);
}

// ---------------------------------------------------------------------------
// Laying a line out
// ---------------------------------------------------------------------------

// The ellipsis: U+2026, or three '.' where the font lacks it.
struct Ellipsis
{
    long codepoint;
    int count;
};

Ellipsis ellipsisOf(const Reader& reader)
{
    return reader.hasGlyph(ELLIPSIS) ? Ellipsis{ELLIPSIS, 1} : Ellipsis{'.', 3};
}

// The width the ellipsis adds after a line's content (letter spacing before each of its glyphs
// but the line's first; no kerning).
double ellipsisWidth(const Reader& reader, bool afterGlyph, const Settings& s)
{
    const Ellipsis e = ellipsisOf(reader);
    int id = 0;
    const BitmapCharacter* glyph = reader.glyphOf(e.codepoint, id);
    if (!glyph)
        return 0;
    return e.count * (glyph->xadvance + fractionOf(reader.font, glyph->xadvanceFraction)) +
           (e.count - 1 + (afterGlyph ? 1 : 0)) * s.letterSpacing;
}

// Cuts line, at a boundary between clusters, so that its content and the ellipsis fit the box
// (the wrap width; without one nothing is cut), and makes room for the ellipsis.
void cutForEllipsis(const Reader& reader, Line& line, const Settings& s)
{
    const LayoutFont& font = reader.font;
    Pen pen;
    GraphemeBreaks graphemes;
    double contentWidth = 0;
    const char* contentEnd = line.begin;
    bool contentHasGlyph = false;
    const char* bestEnd = line.begin;
    double best = ellipsisWidth(reader, false, s);
    auto consider = [&]()
    {
        const double total = contentWidth + ellipsisWidth(reader, contentHasGlyph, s);
        if (s.wrapWidth == 0 || total <= s.wrapWidth)
        {
            bestEnd = contentEnd;
            best = total;
        }
    };
    for (const char* p = line.begin; p < line.end;)
    {
        const Character c = reader.read(p);
        if (graphemes.startsCluster(c.codepoint) && p != line.begin)
            consider();
        pen.step(font, c, s);
        if (c.kind != Kind::Space)
        {
            contentWidth = pen.x;
            contentEnd = c.next;
            contentHasGlyph = pen.hasGlyph;
        }
        p = c.next;
    }
    consider();
    line.end = bestEnd;
    line.width = best;
    line.ellipsis = true;
    line.hyphen = false;
}

// One character of a line being placed.
struct Item
{
    Character c;
    double x = 0;             // where its advance starts, line coordinates
    double advance = 0;       // tabs: from the pass in the text's order
    int logicalPrevious = -1; // the item before it that takes part in kerning, or -1
    bool clusterStart = false;
    bool synthetic = false; // the ellipsis
};

// The thread's arrays for placing lines, kept between calls.
struct LineWork
{
    std::vector<Item> items;
    std::vector<unsigned char> levels;
    std::vector<int> order;
    bool busy = false;
};

thread_local LineWork threadLineWork;

bool takesPart(const Character& c)
{
    return c.kind != Kind::SoftHyphen && c.kind != Kind::Removed && c.kind != Kind::LineEnd;
}

bool takesPart(const Item& item)
{
    return takesPart(item.c);
}

bool stretches(const Item& item)
{
    return !item.synthetic && (item.c.codepoint == SPACE || item.c.codepoint == NO_BREAK_SPACE);
}

bool drawsSomething(const LayoutFont& font, const BitmapCharacter& glyph)
{
    return glyph.width != 0 && glyph.height != 0 && glyph.page >= 0 &&
           static_cast<std::size_t>(glyph.page) < font.pageCount;
}

const float* spanColor(const Settings& s, std::size_t byteOffset)
{
    for (std::size_t i = 0; i < s.spanCount; ++i)
    {
        if (byteOffset >= s.spans[i].byteBegin && byteOffset < s.spans[i].byteEnd)
            return s.spans[i].rgba;
    }
    return nullptr;
}

// Where a line goes: its origin, the extra width Justify gives it, its index.
struct Placement
{
    double originX = 0;
    float originY = 0;
    double justify = 0; // the box's width less the line's, when the line is stretched
    int index = 0;
};

// Reads the line's characters into items (a null line.end: up to the line's end, which line then
// gets), in the text's order; false when the arrays cannot grow.
bool gatherItems(const Reader& reader, Line& line, const Settings& s, LineWork& work)
{
    work.items.clear();
    GraphemeBreaks graphemes;
    Pen pen;
    try
    {
        const char* p = line.begin;
        while (line.end ? p < line.end : *p != '\0')
        {
            Item item;
            item.c = reader.read(p);
            if (item.c.kind == Kind::LineEnd) // only without an end given
            {
                line.next = item.c.next;
                line.forced = true;
                break;
            }
            item.clusterStart = graphemes.startsCluster(item.c.codepoint);
            work.items.push_back(item);
            p = item.c.next;
        }
        if (!line.end)
        {
            line.end = p;
            line.forced = true;
        }
        if (line.hyphen && !work.items.empty() && work.items.back().c.kind == Kind::SoftHyphen)
            work.items.back().c = hyphenAt(reader, work.items.back().c);
        if (line.ellipsis)
        {
            const Ellipsis e = ellipsisOf(reader);
            Item item;
            item.c.begin = line.end;
            item.c.next = line.end;
            item.c.codepoint = e.codepoint;
            item.c.glyph = reader.glyphOf(e.codepoint, item.c.id);
            item.c.level = reader.paragraph.level;
            item.synthetic = true;
            for (int i = 0; i < e.count; ++i)
            {
                item.clusterStart = true;
                work.items.push_back(item);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Tabs take the room the text's order gives them; the rest is placed as shown.
    int last = -1;
    for (std::size_t i = 0; i < work.items.size(); ++i)
    {
        Item& item = work.items[i];
        const double before = pen.x;
        pen.step(reader.font, item.c, s);
        if (item.c.kind == Kind::Tab)
            item.advance = pen.x - before;
        if (takesPart(item))
        {
            item.logicalPrevious = item.synthetic ? -1 : last;
            last = static_cast<int>(i);
        }
    }
    return true;
}

// L1 and L2: levels reset at the line's end and before tabs, then the display order.
bool orderItems(const Reader& reader, LineWork& work)
{
    const std::size_t n = work.items.size();
    try
    {
        work.levels.resize(n);
        work.order.resize(n);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    const unsigned char base = reader.paragraph.level;
    bool trailing = true; // in white space that runs to the line's end or to a tab
    for (std::size_t i = n; i-- > 0;)
    {
        const Item& item = work.items[i];
        unsigned char level = item.c.level;
        const LineEndRole role = item.synthetic || item.c.kind == Kind::Tab
                                     ? LineEndRole::Separator
                                     : lineEndRoleOf(item.c.codepoint);
        if (role == LineEndRole::Separator)
        {
            level = base;
            trailing = true;
        }
        else if (trailing && (item.c.kind == Kind::Removed || role == LineEndRole::Trailing))
            level = base;
        else
            trailing = false;
        work.levels[i] = level;
        work.items[i].c.level = level;
    }
    // What takes no room is as good as absent (X9): it joins the higher of its neighbours' runs
    // rather than splitting one in two.
    int previousLevel = -1;
    for (std::size_t i = 0; i < n; ++i)
    {
        work.order[i] = previousLevel;
        if (takesPart(work.items[i]))
            previousLevel = work.levels[i];
    }
    int nextLevel = -1;
    for (std::size_t i = n; i-- > 0;)
    {
        if (takesPart(work.items[i]))
        {
            nextLevel = work.levels[i];
            continue;
        }
        const int level = std::max(work.order[i], nextLevel);
        work.levels[i] = static_cast<unsigned char>(level < 0 ? base : level);
    }
    return visualOrder(work.levels.data(), static_cast<int>(n), work.order.data());
}

// Places the ordered items left to right from 0; returns the line's width.
double placeItems(const LayoutFont& font, LineWork& work, const Settings& s, double justify)
{
    const std::size_t n = work.items.size();
    int stretchCount = 0;
    int gapCount = -1;
    for (const Item& item : work.items)
    {
        stretchCount += stretches(item) ? 1 : 0;
        gapCount += item.clusterStart && takesPart(item) ? 1 : 0;
    }
    const double perStretch = justify > 0 && stretchCount > 0 ? justify / stretchCount : 0;
    const double perGap = justify > 0 && stretchCount == 0 && gapCount > 0 ? justify / gapCount : 0;

    double x = 0;
    bool hasGlyph = false;
    bool first = true;
    int left = -1; // the item shown before, taking part in kerning
    for (std::size_t v = 0; v < n; ++v)
    {
        const int i = work.order[v];
        Item& item = work.items[static_cast<std::size_t>(i)];
        if (!takesPart(item))
        {
            item.x = x;
            item.advance = 0;
            continue;
        }
        if (item.clusterStart && !first)
            x += perGap;
        first = false;
        if (item.c.kind == Kind::Tab)
        {
            item.x = x;
            x += item.advance;
            left = -1;
            continue;
        }
        if (!item.c.glyph)
        {
            item.x = x;
            item.advance = 0;
            left = -1;
            continue;
        }
        if (hasGlyph)
            x += s.letterSpacing;
        if (left >= 0)
        {
            const Item& l = work.items[static_cast<std::size_t>(left)];
            const bool neighbours =
                l.c.level == item.c.level &&
                ((item.c.level & 1) == 0 ? item.logicalPrevious == left : l.logicalPrevious == i);
            if (neighbours && l.c.glyph)
                x += kerningOf(font, l.c.id, item.c.id);
        }
        item.x = x;
        x += item.c.glyph->xadvance + fractionOf(font, item.c.glyph->xadvanceFraction);
        if (stretches(item))
            x += perStretch;
        item.advance = x - item.x;
        hasGlyph = true;
        left = i;
    }
    return x;
}

// ---------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------

float alignmentFactor(TextAlign align, bool rightToLeft)
{
    switch (align)
    {
    case TextAlign::Center:
        return 0.5f;
    case TextAlign::Right:
        return 1.0f;
    case TextAlign::Start:
    case TextAlign::Justify:
        return rightToLeft ? 1.0f : 0.0f;
    case TextAlign::End:
        return rightToLeft ? 0.0f : 1.0f;
    case TextAlign::Left:
        break;
    }
    return 0.0f;
}

class Walk
{
public:
    Walk(const LayoutFont& font, const char* text, const Settings& s, LineSink* sink)
        : font(font), text(text), s(s), sink(sink), reader(font, paragraph, bidi)
    {
    }

    // One pass over the text; with a sink it also places and hands out every line. box: the
    // alignment box's width; firstBaseline: where the first line goes.
    void run(double box, float firstBaseline)
    {
        const bool byWord = s.wrapping && s.wrap == TextWrap::Word;
        LineBreakStream stream(text, byWord ? std::strlen(text) : 0);
        BreakCursor cursor(byWord ? &stream : nullptr);
        const bool wantsBoxes = sink && sink->wantsCharacters();
        for (const char* p = text; p; ++lineCount)
        {
            if (p >= paragraph.end || !paragraph.begin)
                startParagraph(p);
            Line line;
            // Left-aligned and unwrapped, a line is placed before its end is known: one pass.
            const bool streaming = sink && !s.wrapping && s.wrapWidth == 0 && s.maxLines == 0 &&
                                   s.align == TextAlign::Left;
            if (!streaming)
                line = findLine(reader, text, p, s, cursor);
            else
                line.begin = p; // found while it is placed
            const bool lastKept = s.maxLines > 0 && lineCount + 1 == s.maxLines && line.next;
            if (s.ellipsis && !streaming &&
                (lastKept || (!s.wrapping && s.wrapWidth > 0 && line.width > s.wrapWidth)))
            {
                cutForEllipsis(reader, line, s);
                truncated = true;
            }
            truncated = truncated || lastKept;
            const bool rightToLeft = (paragraph.level & 1) != 0;
            double width = line.width;
            double justify = 0;
            if (s.align == TextAlign::Justify && (!line.forced || s.justifyLastLine))
            {
                const double stretchTo = s.wrapping ? s.wrapWidth : box;
                if (stretchTo > width)
                {
                    justify = stretchTo - width;
                    width = stretchTo;
                }
            }
            if (sink)
            {
                Placement place;
                const float factor = justify > 0 ? 0.0f : alignmentFactor(s.align, rightToLeft);
                place.originX = (box - width) * factor;
                place.originY = firstBaseline - static_cast<float>(lineCount) * s.lineHeight;
                place.justify = justify;
                place.index = lineCount;
                if (emit(line, place, wantsBoxes))
                    width = std::max(width, line.width + justify);
                else
                {
                    // The bounds stay right: measuring needs no memory.
                    sink->outOfMemory();
                    if (streaming)
                        line = findLine(reader, text, p, s, cursor);
                    width = std::max(width, line.width);
                }
            }
            widest = std::max(widest, width);
            if (lastKept)
            {
                ++lineCount;
                if (wantsBoxes)
                    boxesOfRest(line.next, lineCount - 1, lastLineEnd);
                break;
            }
            p = line.next;
        }
    }

    int lineCount = 0;
    double widest = 0;
    bool truncated = false;

private:
    void startParagraph(const char* p)
    {
        paragraph.begin = p;
        paragraph.end = paragraphEndAfter(p);
        paragraph.level = s.direction == TextDirection::RightToLeft ? 1 : 0;
        paragraph.bidi = false;
        if (paragraphNeedsBidi(p, paragraph.end, s.direction) &&
            bidi.resolve(p, paragraph.end, s.direction))
        {
            paragraph.bidi = true;
            paragraph.level = bidi.paragraphLevel();
        }
    }

    // A line without bidi text, placed as it is read (no arrays): what placeItems does for it.
    void emitInOrder(Line& line, const Placement& place, bool wantsBoxes)
    {
        const Ellipsis ellipsis = line.ellipsis ? ellipsisOf(reader) : Ellipsis{0, 0};
        double perStretch = 0;
        double perGap = 0;
        if (place.justify > 0)
        {
            int stretchCount = 0;
            int gapCount = ellipsis.count - 1;
            GraphemeBreaks graphemes;
            for (const char* p = line.begin; p < line.end;)
            {
                const Character c = reader.read(p);
                const bool cluster = graphemes.startsCluster(c.codepoint);
                stretchCount += c.codepoint == SPACE || c.codepoint == NO_BREAK_SPACE ? 1 : 0;
                gapCount += cluster && takesPart(c) ? 1 : 0;
                p = c.next;
            }
            if (stretchCount > 0)
                perStretch = place.justify / stretchCount;
            else if (gapCount > 0)
                perGap = place.justify / gapCount;
        }
        sink->beginLine(static_cast<float>(place.originX), place.originY);
        Pen pen;
        GraphemeBreaks graphemes;
        const bool clusters = wantsBoxes || perGap > 0;
        bool first = true;
        auto place1 = [&](Character c, bool cluster)
        {
            if (perGap > 0 && cluster && takesPart(c) && !first)
                pen.x += perGap;
            first = first && !takesPart(c);
            const double at = pen.step(font, c, s);
            if (perStretch > 0 && (c.codepoint == SPACE || c.codepoint == NO_BREAK_SPACE))
                pen.x += perStretch;
            if (c.glyph && takesPart(c) && c.kind != Kind::Tab && drawsSomething(font, *c.glyph))
            {
                LaidGlyph laid;
                laid.glyph = c.glyph;
                laid.codepoint = static_cast<int>(c.codepoint);
                laid.byteOffset = static_cast<std::size_t>(c.begin - text);
                laid.left = static_cast<float>(at + c.glyph->xoffset +
                                               fractionOf(font, c.glyph->xoffsetFraction));
                laid.top = static_cast<float>(font.base - c.glyph->yoffset +
                                              fractionOf(font, font.baseFraction) -
                                              fractionOf(font, c.glyph->yoffsetFraction));
                laid.rgba = spanColor(s, laid.byteOffset);
                sink->addGlyph(laid);
            }
            return at;
        };
        const char* p = line.begin;
        while (line.end ? p < line.end : *p != '\0')
        {
            Character c = reader.read(p);
            if (c.kind == Kind::LineEnd) // only without an end given
            {
                line.next = c.next;
                break;
            }
            const bool cluster = clusters && graphemes.startsCluster(c.codepoint);
            if (line.hyphen && c.kind == Kind::SoftHyphen && c.next == line.end)
                c = hyphenAt(reader, c);
            const double at = place1(c, cluster);
            if (wantsBoxes)
            {
                CharacterBox box;
                box.byteOffset = static_cast<std::size_t>(c.begin - text);
                box.byteLength = static_cast<std::size_t>(c.next - c.begin);
                box.line = place.index;
                box.x = static_cast<float>(place.originX + at);
                box.advance = static_cast<float>(pen.x - at);
                box.rightToLeft = false;
                box.clusterStart = cluster;
                sink->addCharacter(box);
            }
            p = c.next;
        }
        if (!line.end)
        {
            line.end = p;
            line.forced = true;
        }
        for (int i = 0; i < ellipsis.count; ++i)
        {
            Character c;
            c.begin = line.end;
            c.next = line.end;
            c.codepoint = ellipsis.codepoint;
            c.glyph = reader.glyphOf(ellipsis.codepoint, c.id);
            c.level = paragraph.level;
            pen.previous = NO_GLYPH; // no kerning around the ellipsis
            place1(c, true);
        }
        line.width = pen.x - place.justify;
        lastLineEnd = static_cast<float>(place.originX + pen.x);
        if (wantsBoxes)
        {
            const char* stop = line.next ? line.next : line.end + std::strlen(line.end);
            boxesOf(line.end, stop, place.index, lastLineEnd);
        }
    }

    // Places one line and hands it to the sink; false when the work arrays cannot grow.
    bool emit(Line& line, const Placement& place, bool wantsBoxes)
    {
        if (!paragraph.bidi)
        {
            emitInOrder(line, place, wantsBoxes);
            return true;
        }
        LineWork local;
        LineWork& work = threadLineWork.busy ? local : threadLineWork;
        work.busy = true;
        struct Release
        {
            LineWork& work;
            ~Release() { work.busy = false; }
        } release{work};

        if (!gatherItems(reader, line, s, work))
            return false;
        const std::size_t n = work.items.size();
        bool ordered = false;
        if (paragraph.bidi)
            ordered = orderItems(reader, work);
        if (!ordered)
        {
            try
            {
                work.order.resize(n);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            for (std::size_t i = 0; i < n; ++i)
                work.order[i] = static_cast<int>(i);
        }
        const double placed = placeItems(font, work, s, place.justify);
        line.width = placed - place.justify;
        sink->beginLine(static_cast<float>(place.originX), place.originY);
        for (std::size_t v = 0; v < n; ++v)
        {
            const Item& item = work.items[static_cast<std::size_t>(work.order[v])];
            if (!takesPart(item) || !item.c.glyph || item.c.kind == Kind::Tab ||
                !drawsSomething(font, *item.c.glyph))
                continue;
            LaidGlyph laid;
            laid.glyph = item.c.glyph;
            laid.codepoint = static_cast<int>(item.c.codepoint);
            laid.byteOffset = static_cast<std::size_t>(item.c.begin - text);
            laid.left = static_cast<float>(item.x + item.c.glyph->xoffset +
                                           fractionOf(font, item.c.glyph->xoffsetFraction));
            laid.top = static_cast<float>(font.base - item.c.glyph->yoffset +
                                          fractionOf(font, font.baseFraction) -
                                          fractionOf(font, item.c.glyph->yoffsetFraction));
            laid.rgba = spanColor(s, laid.byteOffset);
            sink->addGlyph(laid);
        }
        const bool rightToLeft = (paragraph.level & 1) != 0;
        lastLineEnd = static_cast<float>(rightToLeft ? place.originX : place.originX + placed);
        if (wantsBoxes)
        {
            for (const Item& item : work.items)
            {
                if (item.synthetic)
                    continue;
                CharacterBox box;
                box.byteOffset = static_cast<std::size_t>(item.c.begin - text);
                box.byteLength = static_cast<std::size_t>(item.c.next - item.c.begin);
                box.line = place.index;
                box.x = static_cast<float>(place.originX + item.x);
                box.advance = static_cast<float>(item.advance);
                box.rightToLeft = (item.c.level & 1) != 0;
                box.clusterStart = item.clusterStart;
                sink->addCharacter(box);
            }
            // What the line does not show: the spaces at its break, its line end, what an
            // ellipsis cut.
            const char* stop = line.next ? line.next : line.end + std::strlen(line.end);
            boxesOf(line.end, stop, place.index, lastLineEnd);
        }
        return true;
    }

    // Boxes without room at x for [begin, end).
    void boxesOf(const char* begin, const char* end, int index, float x)
    {
        GraphemeBreaks graphemes;
        for (const char* p = begin; p < end && *p != '\0';)
        {
            const Character c = reader.read(p);
            CharacterBox box;
            box.byteOffset = static_cast<std::size_t>(p - text);
            box.byteLength = static_cast<std::size_t>(c.next - p);
            box.line = index;
            box.x = x;
            box.advance = 0;
            box.rightToLeft = (c.level & 1) != 0;
            box.clusterStart = graphemes.startsCluster(c.codepoint);
            sink->addCharacter(box);
            p = c.next;
        }
    }

    // The characters after the last line kept, paragraph by paragraph.
    void boxesOfRest(const char* p, int index, float x)
    {
        while (p && *p != '\0')
        {
            if (p >= paragraph.end)
                startParagraph(p);
            boxesOf(p, paragraph.end, index, x);
            p = paragraph.end;
        }
    }

    const LayoutFont& font;
    const char* text;
    const Settings& s;
    LineSink* sink;
    Paragraph paragraph;
    BidiLevels bidi;
    Reader reader;
    float lastLineEnd = 0;
};

// Appends each glyph's quad to the caller's list, giving the list back as it was should memory
// run out.
class QuadCollector final : public LineSink
{
public:
    explicit QuadCollector(std::vector<GlyphQuad>& quads) : quads(quads), sizeOnEntry(quads.size())
    {
    }

    void beginLine(float x, float y) override
    {
        originX = x;
        originY = y;
    }

    void addGlyph(const LaidGlyph& laid) override
    {
        if (failed)
            return;
        const BitmapCharacter& g = *laid.glyph;
        // The corners as drawGlyph computes them in line coordinates, then moved to the line.
        const float right = laid.left + g.width;
        const float bottom = laid.top - g.height;
        GlyphQuad quad;
        quad.page = g.page;
        quad.codepoint = laid.codepoint;
        quad.byteOffset = laid.byteOffset;
        quad.x0 = originX + laid.left;
        quad.y0 = originY + bottom;
        quad.x1 = originX + right;
        quad.y1 = originY + laid.top;
        quad.u0 = g.uLeft;
        quad.v0 = g.vBottom;
        quad.u1 = g.uRight;
        quad.v1 = g.vTop;
        if (laid.rgba)
        {
            quad.colored = true;
            std::copy(laid.rgba, laid.rgba + 4, quad.rgba);
        }
        try
        {
            quads.push_back(quad);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }

    void outOfMemory() override { failed = true; }

    void finish()
    {
        if (failed)
            quads.resize(sizeOnEntry); // shrinking allocates nothing
    }

private:
    std::vector<GlyphQuad>& quads;
    const std::size_t sizeOnEntry;
    float originX = 0;
    float originY = 0;
    bool failed = false;
};

// Gathers the character boxes (and nothing else).
class BoxCollector final : public LineSink
{
public:
    explicit BoxCollector(std::vector<CharacterBox>& boxes) : boxes(boxes) {}

    void beginLine(float, float) override {}
    void addGlyph(const LaidGlyph&) override {}
    void outOfMemory() override { failed = true; }
    bool wantsCharacters() const override { return true; }

    void addCharacter(const CharacterBox& box) override
    {
        if (failed)
            return;
        try
        {
            boxes.push_back(box);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }

    bool failed = false;

private:
    std::vector<CharacterBox>& boxes;
};

} // namespace

TextBounds walkTextLines(const LayoutFont& font, const char* text, const TextStyle& style,
                         LineSink* sink)
{
    const Settings s = settingsOf(font, style);
    TextBounds bounds;
    bounds.lineHeight = s.lineHeight;
    if (!text || *text == '\0')
        return bounds;
    const double base = font.base + fractionOf(font, font.baseFraction);
    const double descent = font.lineHeight + fractionOf(font, font.lineHeightFraction) - base;

    // The box is the wrap width, or the widest line, known only after a first pass; so is the
    // line count a box's middle or bottom needs.
    const bool middleOrBottom =
        s.vertical == VerticalAlign::Middle || s.vertical == VerticalAlign::Bottom;
    int lineCount = 0;
    double widest = 0;
    bool truncated = false;
    const bool measureFirst =
        !sink || middleOrBottom || (s.wrapWidth == 0 && s.align != TextAlign::Left);
    if (measureFirst)
    {
        Walk measure(font, text, s, nullptr);
        measure.run(s.wrapWidth, 0);
        lineCount = measure.lineCount;
        widest = measure.widest;
        truncated = measure.truncated;
    }
    const double box = s.wrapWidth > 0 ? s.wrapWidth : widest;
    const auto firstBaselineOf = [&](int lines) -> double
    {
        const double block = (lines - 1) * static_cast<double>(s.lineHeight) + base + descent;
        switch (s.vertical)
        {
        case VerticalAlign::Top:
            return -base;
        case VerticalAlign::Middle:
            return -(s.boxHeight - block) / 2 - base;
        case VerticalAlign::Bottom:
            return -s.boxHeight + descent + (lines - 1) * static_cast<double>(s.lineHeight);
        case VerticalAlign::Baseline:
            break;
        }
        return 0;
    };
    const double firstBaseline = firstBaselineOf(std::max(lineCount, 1));
    if (sink)
    {
        Walk place(font, text, s, sink);
        place.run(box, static_cast<float>(firstBaseline));
        lineCount = place.lineCount;
        widest = measureFirst ? widest : place.widest;
        truncated = place.truncated;
    }
    bounds.width = static_cast<float>(widest);
    bounds.lineCount = lineCount;
    bounds.height = static_cast<float>(lineCount) * s.lineHeight;
    bounds.truncated = truncated;
    bounds.baseline = static_cast<float>(firstBaseline);
    bounds.top = static_cast<float>(firstBaseline + base);
    bounds.bottom = static_cast<float>(firstBaseline - (lineCount - 1) * s.lineHeight - descent);
    return bounds;
}

// ---------------------------------------------------------------------------
// The public functions
// ---------------------------------------------------------------------------
TextBounds layoutTextUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                          std::vector<GlyphQuad>* quads)
{
    if (!quads)
        return walkTextLines(font, text, style, nullptr);
    QuadCollector collector(*quads);
    const TextBounds bounds = walkTextLines(font, text, style, &collector);
    collector.finish();
    return bounds;
}

TextBounds layoutCharactersUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                                std::vector<CharacterBox>* boxes)
{
    if (!boxes)
        return walkTextLines(font, text, style, nullptr);
    boxes->clear();
    BoxCollector collector(*boxes);
    const TextBounds bounds = walkTextLines(font, text, style, &collector);
    if (collector.failed)
        boxes->clear();
    return bounds;
}

} // namespace viewer
