// fuzz_text_layout: any bytes as UTF-8 text, laid out in a style the first bytes choose, with and
// without quads, as character boxes, and through the caret functions. Traps when the bounds of
// measuring and of placing differ, when the boxes do not cover the text's bytes once and in
// order, when a figure is not finite, when the font's flat tables lay the text out otherwise
// than its maps, or when the line-break rules of our own and ICU's iterator give different
// opportunities for a text the rules cover; the sanitizers catch what reads or writes astray.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <viewer/text/GlyphTable.h>
#include <viewer/text/TextLayout.h>

#include "LineBreaks.h"

namespace
{

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A small font: glyph 0, space, A, B, '-', '.', Hebrew alef, Arabic beh with two of its forms,
// lam-alef; A B kerns.
struct Font
{
    std::map<int, BitmapCharacter> characters;
    std::map<std::pair<int, int>, short> kernings;
    viewer::LayoutFont tables;
    viewer::GlyphTable flatTables;
    viewer::LayoutFont flat; // the same, read from the flat tables

    Font()
    {
        const int glyphs[][2] = {{0, 4},      {32, 4},     {65, 6},     {66, 6},
                                 {45, 3},     {46, 2},     {0x05D0, 6}, {0x0628, 5},
                                 {0xFE91, 4}, {0xFE90, 7}, {0xFEFB, 8}, {0x2026, 5}};
        for (const auto& g : glyphs)
        {
            BitmapCharacter c;
            c.width = static_cast<short>(g[1] - 1);
            c.height = 8;
            c.xadvance = static_cast<short>(g[1]);
            characters[g[0]] = c;
        }
        kernings[{65, 66}] = -2;
        tables.characters = &characters;
        tables.kernings = &kernings;
        tables.lineHeight = 10;
        tables.base = 8;
        tables.pageCount = 1;
        flatTables.build(characters, kernings, nullptr);
        flat = tables;
        flat.glyphs = &flatTables;
    }
};

bool sameFigure(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameQuads(const std::vector<viewer::GlyphQuad>& a, const std::vector<viewer::GlyphQuad>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const viewer::GlyphQuad& p = a[i];
        const viewer::GlyphQuad& q = b[i];
        if (p.page != q.page || p.codepoint != q.codepoint || p.byteOffset != q.byteOffset ||
            !sameFigure(p.x0, q.x0) || !sameFigure(p.y0, q.y0) || !sameFigure(p.x1, q.x1) ||
            !sameFigure(p.y1, q.y1) || !sameFigure(p.u0, q.u0) || !sameFigure(p.v1, q.v1))
            return false;
    }
    return true;
}

float pick(std::uint8_t b, const float* values, int count)
{
    return values[b % count];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Font font;
    constexpr std::size_t STYLE_BYTES = 8;
    if (size < STYLE_BYTES)
        return 0;
    const float widths[] = {0, 1, 7, 13, 30, 100, 1e30f, -5, NAN, INFINITY};
    const float small[] = {0, 0.5f, 2, -1, NAN, INFINITY, 1e-30f, 40};
    viewer::TextStyle style;
    style.wrapWidth = pick(data[0], widths, 10);
    style.wrap = static_cast<viewer::TextWrap>(data[1] % 3);
    style.align = static_cast<viewer::TextAlign>(data[1] / 3 % 6);
    style.direction = static_cast<viewer::TextDirection>(data[2] % 3);
    style.justifyLastLine = (data[2] & 0x80) != 0;
    style.verticalAlign = static_cast<viewer::VerticalAlign>(data[3] % 4);
    style.boxHeight = pick(data[3] >> 2, small, 8);
    style.maxLines = data[4] % 4;
    style.overflow = static_cast<viewer::TextOverflow>(data[4] >> 2 & 1);
    style.colorMarkup = (data[4] & 0x80) != 0;
    style.tabWidth = pick(data[5], small, 8);
    style.letterSpacing = pick(data[6], small, 8);
    style.lineHeight = pick(data[7], small, 8);
    const viewer::TextColorSpan span{1, 5, {1, 0, 0, 1}};
    if (data[5] & 0x80)
    {
        style.colorSpans = &span;
        style.colorSpanCount = 1;
    }
    const std::string text(reinterpret_cast<const char*>(data + STYLE_BYTES),
                           size - STYLE_BYTES); // NUL-terminated by std::string
    const char* t = text.c_str();
    const std::size_t length = std::strlen(t);

    const viewer::TextBounds measured = viewer::layoutTextUtf8(font.tables, t, style);
    std::vector<viewer::GlyphQuad> quads;
    const viewer::TextBounds placed = viewer::layoutTextUtf8(font.tables, t, style, &quads);
    check(measured.lineCount == placed.lineCount && measured.truncated == placed.truncated);
    check(std::isfinite(placed.width) && std::isfinite(placed.top) && std::isfinite(placed.bottom));
    for (const viewer::GlyphQuad& q : quads)
        check(std::isfinite(q.x0) && std::isfinite(q.y0) && q.byteOffset <= length);
    std::vector<viewer::GlyphQuad> flatQuads;
    const viewer::TextBounds flatPlaced = viewer::layoutTextUtf8(font.flat, t, style, &flatQuads);
    check(sameQuads(quads, flatQuads) && sameFigure(placed.width, flatPlaced.width) &&
          placed.lineCount == flatPlaced.lineCount);

    std::vector<viewer::CharacterBox> boxes;
    const viewer::TextBounds boxed = viewer::layoutCharactersUtf8(font.tables, t, style, &boxes);
    check(boxed.lineCount == placed.lineCount);
    std::size_t next = 0;
    for (const viewer::CharacterBox& b : boxes)
    {
        check(b.byteOffset == next && b.byteLength > 0 && std::isfinite(b.x));
        next = b.byteOffset + b.byteLength;
    }
    check(next == length);

    const std::size_t caret = viewer::caretFromPoint(boxes, boxed, 5, -3);
    check(caret <= length);
    const viewer::CaretPosition position = viewer::caretPosition(boxes, boxed, caret);
    check(std::isfinite(position.x));
    std::vector<viewer::SelectionRectangle> rectangles;
    viewer::selectionRectangles(boxes, boxed, 0, length / 2, &rectangles);

    std::vector<viewer::LineBreak> breaks;
    viewer::findLineBreaks(t, &breaks);
    for (std::size_t i = 1; i < breaks.size(); ++i)
        check(breaks[i - 1].byteOffset < breaks[i].byteOffset);
    check(breaks.empty() || breaks.back().byteOffset == length);

    // The rules of our own (where they cover the text) against the iterator.
    viewer::LineBreakStream own(t, length);
    viewer::LineBreakStream icu(t, length, false);
    viewer::LineBreak a{0, false};
    viewer::LineBreak b{0, false};
    for (;;)
    {
        const bool more = own.next(a);
        check(more == icu.next(b));
        if (!more)
            break;
        check(a.byteOffset == b.byteOffset && a.mandatory == b.mandatory);
    }
    return 0;
}
