// LegacyLayout: the layout as it was before the Unicode rules came in (breaks at U+0020 only,
// left to right), kept as the peer the new rules are measured against. Not part of any library.
#include "LegacyLayout.h"

#include <algorithm>
#include <new>

#include <viewer/text/GlyphLookup.h>
#include <viewer/text/Utf8.h>

namespace viewer
{

namespace
{

constexpr int NO_GLYPH = -1; // before a line's first glyph, or after a character without one
constexpr long SPACE = 0x20;

// One character of the text, with the glyph drawTextUtf8 would draw for it.
struct Character
{
    const char* begin = nullptr;
    const char* next = nullptr;
    long codepoint = 0;
    const BitmapCharacter* glyph = nullptr; // null: the font has neither it nor glyph 0
    int id = 0;                             // the glyph's id, for kerning
    bool lineEnd = false;                   // '\n', or "\r\n" taken together
    bool space = false;
};

// p points at a character, not at the terminator.
Character readCharacter(const LayoutFont& font, const char* p)
{
    Character c;
    c.begin = p;
    if (p[0] == '\n' || (p[0] == '\r' && p[1] == '\n'))
    {
        c.lineEnd = true;
        c.next = p + (p[0] == '\r' ? 2 : 1);
        return c;
    }
    long cp = decodeUtf8(p);
    c.next = p;
    c.glyph = findUtf8Glyph(*font.characters, cp, c.id);
    c.codepoint = cp;
    c.space = cp == SPACE;
    return c;
}

// The pen along one line. Doubles hold every integer sum drawTextUtf8's 64-bit pen reaches in
// practice exactly, and the fractions letter spacing brings.
struct Pen
{
    double x = 0;
    int previous = NO_GLYPH;
    bool hasGlyph = false;

    // Moves past c; returns where its glyph goes (kerning applied, offsets not).
    double step(const LayoutFont& font, const Character& c, double letterSpacing)
    {
        if (!c.glyph)
        {
            previous = NO_GLYPH; // a character that draws nothing breaks the kerning pair
            return x;
        }
        if (hasGlyph)
            x += letterSpacing;
        if (previous != NO_GLYPH)
        {
            const auto found = font.kernings->find(std::make_pair(previous, c.id));
            if (found != font.kernings->end())
                x += found->second;
        }
        const double at = x;
        x += c.glyph->xadvance;
        previous = c.id;
        hasGlyph = true;
        return at;
    }
};

// One laid-out line: its characters are [begin, end); the next line starts at next, null when
// the text ends with this line.
struct Line
{
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* next = nullptr;
    double width = 0;
};

// The line that starts at begin (at a line's start: the text's, after a line end or after a
// break). Greedy: the first word (with any spaces before it) broken between characters only
// where it alone is too wide, then each run of spaces with the word after it while both fit.
Line findLine(const LayoutFont& font, const char* begin, const TextStyle& style)
{
    const bool wrapping = style.wrapWidth > 0;
    const double limit = style.wrapWidth;
    const double spacing = style.letterSpacing;
    Line line;
    line.begin = begin;
    Pen pen;
    const char* p = begin;

    // Leaves the line at `end` with the pen so far; the next line starts at `next`.
    auto finish = [&](const char* end, const char* next)
    {
        line.end = end;
        line.next = next;
        line.width = pen.x;
        return line;
    };

    bool inWord = false;
    while (*p != '\0')
    {
        const Character c = readCharacter(font, p);
        if (c.lineEnd)
            return finish(p, c.next);
        if (c.space && inWord)
            break;
        inWord = inWord || !c.space;
        Pen trial = pen;
        trial.step(font, c, spacing);
        if (wrapping && trial.x > limit && p != begin) // at least one character a line
            return finish(p, p);
        pen = trial;
        p = c.next;
    }

    while (*p != '\0') // at a space after a word
    {
        const char* runBegin = p;
        Pen trial = pen;
        Character c;
        while (*p != '\0' && (c = readCharacter(font, p), c.space))
        {
            trial.step(font, c, spacing);
            p = c.next;
        }
        if (*p == '\0' || c.lineEnd) // spaces ending the text line: kept only if they fit
        {
            const char* next = *p == '\0' ? nullptr : c.next;
            if (wrapping && trial.x > limit)
                return finish(runBegin, next);
            pen = trial;
            return finish(p, next);
        }
        const char* wordBegin = p;
        while (*p != '\0' && (c = readCharacter(font, p), !c.space && !c.lineEnd))
        {
            trial.step(font, c, spacing);
            p = c.next;
        }
        if (wrapping && trial.x > limit)
            return finish(runBegin, wordBegin); // the spaces go with neither line
        pen = trial;
    }
    return finish(p, nullptr);
}

bool drawsSomething(const LayoutFont& font, const BitmapCharacter& glyph)
{
    return glyph.width != 0 && glyph.height != 0 && glyph.page >= 0 &&
           static_cast<std::size_t>(glyph.page) < font.pageCount;
}

// Hands the sink the drawn glyphs of the line from begin to end, or, with a null end, up to the
// text line's end (or the text's): the line found on the way comes back.
Line emitLine(const LayoutFont& font, const char* text, const char* begin, const char* end,
              const TextStyle& style, LegacySink& sink)
{
    Line line;
    line.begin = begin;
    Pen pen;
    const char* p = begin;
    while (end ? p != end : *p != '\0')
    {
        const Character c = readCharacter(font, p);
        if (c.lineEnd) // only without an end given
        {
            line.next = c.next;
            break;
        }
        const double at = pen.step(font, c, style.letterSpacing);
        if (c.glyph && drawsSomething(font, *c.glyph))
        {
            LaidGlyph laid{};
            laid.glyph = c.glyph;
            laid.codepoint = static_cast<int>(c.codepoint);
            laid.byteOffset = static_cast<std::size_t>(c.begin - text);
            laid.left = static_cast<float>(at + c.glyph->xoffset);
            laid.top = static_cast<float>(font.base - c.glyph->yoffset);
            sink.addGlyph(laid);
        }
        p = c.next;
    }
    line.end = p;
    line.width = pen.x;
    return line;
}

float alignmentFactor(TextAlign align)
{
    switch (align)
    {
    case TextAlign::Center:
        return 0.5f;
    case TextAlign::Right:
        return 1.0f;
    case TextAlign::Left:
    case TextAlign::Start: // none of these existed: the peer lays them out as Left
    case TextAlign::End:
    case TextAlign::Justify:
        break;
    }
    return 0.0f;
}

class QuadSink final : public LegacySink
{
public:
    explicit QuadSink(std::vector<GlyphQuad>& quads) : quads(quads) {}
    void beginLine(float x, float y) override
    {
        originX = x;
        originY = y;
    }
    void addGlyph(const LaidGlyph& laid) override
    {
        const BitmapCharacter& g = *laid.glyph;
        GlyphQuad quad;
        quad.page = g.page;
        quad.codepoint = laid.codepoint;
        quad.byteOffset = laid.byteOffset;
        quad.x0 = originX + laid.left;
        quad.y0 = originY + laid.top - g.height;
        quad.x1 = originX + laid.left + g.width;
        quad.y1 = originY + laid.top;
        quad.u0 = g.uLeft;
        quad.v0 = g.vBottom;
        quad.u1 = g.uRight;
        quad.v1 = g.vTop;
        quads.push_back(quad);
    }

private:
    std::vector<GlyphQuad>& quads;
    float originX = 0;
    float originY = 0;
};

} // namespace

TextBounds legacyLayoutTextUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                                std::vector<GlyphQuad>* quads)
{
    TextBounds bounds;
    if (!text || *text == '\0')
        return bounds;
    std::vector<GlyphQuad> none;
    QuadSink collector(quads ? *quads : none);
    LegacySink* sink = quads ? &collector : nullptr;
    const float lineHeight =
        style.lineHeight > 0 ? style.lineHeight : static_cast<float>(font.lineHeight);
    const bool wrapping = style.wrapWidth > 0;
    const float factor = alignmentFactor(style.align);
    double widest = 0;
    int lineCount = 0;
    const bool measureFirst = !sink || (!wrapping && factor != 0.0f);
    if (measureFirst)
    {
        for (const char* p = text; p; ++lineCount)
        {
            const Line line = findLine(font, p, style);
            widest = std::max(widest, line.width);
            p = line.next;
        }
    }
    if (sink && !wrapping && factor == 0.0f)
    {
        for (const char* p = text; p; ++lineCount)
        {
            sink->beginLine(0, -static_cast<float>(lineCount) * lineHeight);
            const Line line = emitLine(font, text, p, nullptr, style, *sink);
            widest = std::max(widest, line.width);
            p = line.next;
        }
    }
    else if (sink)
    {
        const double box = wrapping ? static_cast<double>(style.wrapWidth) : widest;
        int k = 0;
        for (const char* p = text; p; ++k)
        {
            const Line line = findLine(font, p, style);
            if (!measureFirst)
            {
                widest = std::max(widest, line.width);
                ++lineCount;
            }
            sink->beginLine(static_cast<float>((box - line.width) * factor),
                            -static_cast<float>(k) * lineHeight);
            emitLine(font, text, line.begin, line.end, style, *sink);
            p = line.next;
        }
    }
    bounds.width = static_cast<float>(widest);
    bounds.lineCount = lineCount;
    bounds.height = static_cast<float>(lineCount) * lineHeight;
    return bounds;
}

} // namespace viewer
