// FlatLayout: the layout's rules for plain left-aligned text, over flat tables, as lean as they
// go: one pass to find each line's end, one to place its glyphs.
#include "FlatLayout.h"

#include <algorithm>

#include <viewer/text/Utf8.h>

namespace viewer
{

namespace
{

// The bits of keyOf(-1, -1), which Pen::step cannot look up because it skips kerning while
// previous is negative.
constexpr std::uint64_t EMPTY = ~std::uint64_t(0);
constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;

// Going through 32 bits unsigned keeps a negative second from sign-extending over first; (1, 2)
// gives 0x0000000100000002.
std::uint64_t keyOf(int first, int second)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32 |
           static_cast<std::uint32_t>(second);
}

// Capacity must be a power of two above 1: 8 gives 3 bits and a shift of 61, so slots run from 0
// to 7, while capacity 1 would shift by the full 64.
unsigned shiftOf(std::size_t capacity)
{
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < capacity)
        ++bits;
    return 64 - bits;
}

// Probes linearly from the hashed slot, wrapping with the mask; the walk ends because flatFontOf
// leaves at least half the slots EMPTY.
double kerning(const FlatFont& font, int first, int second)
{
    if (font.pairs.empty())
        return 0;
    const std::uint64_t key = keyOf(first, second);
    const std::size_t mask = font.pairs.size() - 1;
    for (std::size_t at = (key * MULTIPLIER) >> font.shift;; at = (at + 1) & mask)
    {
        if (font.pairs[at].key == key)
            return font.pairs[at].amount;
        if (font.pairs[at].key == EMPTY)
            return 0;
    }
}

struct Glyph
{
    const BitmapCharacter* glyph = nullptr;
    int id = 0;
};

// A character the font lacks takes glyph 0 and also its id, so it is kerned as 0; without a glyph
// 0 the result has a null glyph.
Glyph glyphOf(const FlatFont& font, long cp)
{
    if (cp == UTF8_INVALID)
        cp = 0xFFFD;
    std::int32_t index = cp >= 0 && cp < 0x10000 ? font.bmp[static_cast<std::size_t>(cp)] : -1;
    if (index < 0)
        index = font.zero;
    if (index < 0)
        return {};
    return {font.glyphs[static_cast<std::size_t>(index)],
            font.ids[static_cast<std::size_t>(index)]};
}

// findLine and the placing loop both advance through step, so measured widths and drawn positions
// agree. With x 10, kerning -1 and advance 8 it returns 9 and leaves x at 17.
struct Pen
{
    double x = 0;
    int previous = -1;

    double step(const FlatFont& font, const Glyph& g)
    {
        if (!g.glyph)
        {
            // A missing glyph takes no room, and the character after it is not kerned against the
            // one before.
            previous = -1;
            return x;
        }
        if (previous >= 0)
            x += kerning(font, previous, g.id);
        const double at = x;
        x += g.glyph->xadvance + static_cast<double>(g.glyph->xadvanceFraction);
        previous = g.id;
        return at;
    }
};

// The range from begin to end is exclusive of end; spaces or a line feed between end and next are
// not drawn.
struct Line
{
    const char* end;
    const char* next; // null: the text ends with this line
    double width;
};

// The line from begin: as much as fits, ended at the last opportunity that fits, spaces there
// hanging; a word wider than the line breaks before the character that does not fit.
Line findLine(const FlatFont& font, const char* text, const char* begin, double limit,
              const std::vector<LineBreak>& breaks, std::size_t& nextBreak)
{
    Pen pen;
    double contentWidth = 0;
    const char* contentEnd = begin;
    bool sawContent = false;
    Line candidate{nullptr, nullptr, 0};
    const bool wrapping = limit > 0;
    const char* p = begin;
    while (*p != '\0')
    {
        // A line ended here counts its trailing spaces in the width, unlike a wrapped one.
        if (*p == '\n' || (p[0] == '\r' && p[1] == '\n'))
            return {p, p + (*p == '\r' ? 2 : 1), pen.x};
        const char* next = p;
        const long cp = decodeUtf8(next);
        const Glyph g = glyphOf(font, cp);
        const bool space = cp == 0x20;
        if (wrapping && p != begin && sawContent)
        {
            const std::size_t offset = static_cast<std::size_t>(p - text);
            // The index carries over between lines and only moves forward, which needs breaks
            // sorted by offset. A candidate returned below is the last opportunity passed, so the
            // next line misses none.
            while (nextBreak < breaks.size() && breaks[nextBreak].byteOffset < offset)
                ++nextBreak;
            // In "ab cd" the opportunity at offset 3 ends the line after "ab", at 2, and resumes
            // at "c".
            if (nextBreak < breaks.size() && breaks[nextBreak].byteOffset == offset)
                candidate = {contentEnd, p, contentWidth};
        }
        Pen trial = pen;
        trial.step(font, g);
        // Spaces are exempt, so they may run past the limit without forcing a break.
        if (wrapping && !space && trial.x > limit)
        {
            if (candidate.end)
                return candidate;
            // The first character is accepted even when it is too wide, so each line consumes
            // something and the layout terminates.
            if (p != begin)
                return {contentEnd, p, contentWidth};
        }
        pen = trial;
        if (!space)
        {
            contentWidth = pen.x;
            contentEnd = next;
            sawContent = true;
        }
        p = next;
    }
    // Spaces that overrun at the end of the text are dropped: with limit 20, 18 of content and a
    // space of 5, the width is 18.
    if (wrapping && pen.x > limit)
        return {contentEnd, nullptr, contentWidth};
    return {p, nullptr, pen.x};
}

bool drawsSomething(const FlatFont& font, const BitmapCharacter& g)
{
    return g.width != 0 && g.height != 0 && g.page >= 0 &&
           static_cast<std::size_t>(g.page) < font.pageCount;
}

} // namespace

// The result points into font.characters, so the font must outlive it and keep those entries in
// place.
FlatFont flatFontOf(const BitmapFontData& font)
{
    FlatFont flat;
    flat.bmp.assign(0x10000, -1);
    for (const auto& entry : font.characters)
    {
        if (entry.first < 0 || entry.first >= 0x10000)
            continue;
        flat.bmp[static_cast<std::size_t>(entry.first)] =
            static_cast<std::int32_t>(flat.glyphs.size());
        flat.glyphs.push_back(&entry.second);
        flat.ids.push_back(entry.first);
    }
    flat.zero = flat.bmp[0];
    std::size_t capacity = 8;
    // Five pairs need 10 slots, so capacity goes from 8 to 16; without the spare slots a failed
    // lookup would never end.
    while (capacity < 2 * font.kernings.size())
        capacity *= 2;
    if (!font.kernings.empty())
        flat.pairs.assign(capacity, FlatFont::Pair{EMPTY, 0});
    flat.shift = shiftOf(capacity);
    for (const auto& pair : font.kernings)
    {
        double amount = pair.second;
        const auto fraction = font.kerningFractions.find(pair.first);
        if (fraction != font.kerningFractions.end())
            amount += static_cast<double>(fraction->second);
        const std::uint64_t key = keyOf(pair.first.first, pair.first.second);
        std::size_t at = (key * MULTIPLIER) >> flat.shift;
        while (flat.pairs[at].key != EMPTY)
            at = (at + 1) & (capacity - 1);
        flat.pairs[at] = {key, amount};
    }
    flat.lineHeight = font.lineHeight;
    flat.base = font.base;
    flat.lineHeightFraction = font.lineHeightFraction;
    flat.baseFraction = font.baseFraction;
    flat.pageCount = font.textureIds.size();
    return flat;
}

TextBounds flatLayoutTextUtf8(const FlatFont& font, const char* text, float wrapWidth,
                              std::vector<GlyphQuad>& quads)
{
    thread_local std::vector<LineBreak> breaks;
    TextBounds bounds;
    const float lineHeight =
        static_cast<float>(font.lineHeight + static_cast<double>(font.lineHeightFraction));
    bounds.lineHeight = lineHeight;
    // Empty text reports its line height but no lines, whereas text ending in a line feed gets a
    // last empty line from the loop below.
    if (*text == '\0')
        return bounds;
    const double limit = wrapWidth > 0 ? wrapWidth : 0;
    if (limit > 0)
        findLineBreaks(text, &breaks);
    else
        breaks.clear();
    std::size_t nextBreak = 0;
    double widest = 0;
    int lineCount = 0;
    for (const char* begin = text; begin; ++lineCount)
    {
        const Line line = findLine(font, text, begin, limit, breaks, nextBreak);
        const float originX = static_cast<float>((limit - line.width) * 0.0f);
        const float originY = 0.0f - static_cast<float>(lineCount) * lineHeight;
        // Starting afresh on each line keeps kerning from reaching across a break.
        Pen pen;
        for (const char* p = begin; p < line.end;)
        {
            const char* start = p;
            long cp = decodeUtf8(p);
            const Glyph g = glyphOf(font, cp);
            const double x = pen.step(font, g);
            // The pen has already stepped, so a glyph with nothing to draw still takes its
            // advance.
            if (!g.glyph || !drawsSomething(font, *g.glyph))
                continue;
            const BitmapCharacter& c = *g.glyph;
            const float left =
                static_cast<float>(x + c.xoffset + static_cast<double>(c.xoffsetFraction));
            // Heights grow upwards from the line's origin: base 26 and yoffset 6 put the top at
            // 20, and a height of 18 puts the bottom at 2.
            const float top =
                static_cast<float>(font.base - c.yoffset + static_cast<double>(font.baseFraction) -
                                   static_cast<double>(c.yoffsetFraction));
            GlyphQuad quad;
            quad.page = c.page;
            quad.codepoint = static_cast<int>(cp == UTF8_INVALID ? 0xFFFD : cp);
            quad.byteOffset = static_cast<std::size_t>(start - text);
            // Keep the grouping of these float sums; another order can round differently and break
            // the bit-for-bit match.
            quad.x0 = originX + left;
            quad.y0 = originY + (top - c.height);
            quad.x1 = originX + (left + c.width);
            quad.y1 = originY + top;
            quad.u0 = c.uLeft;
            quad.v0 = c.vBottom;
            quad.u1 = c.uRight;
            quad.v1 = c.vTop;
            quads.push_back(quad);
        }
        widest = std::max(widest, pen.x);
        begin = line.next;
    }
    bounds.width = static_cast<float>(widest);
    bounds.lineCount = lineCount;
    bounds.height = static_cast<float>(lineCount) * lineHeight;
    return bounds;
}

} // namespace viewer
