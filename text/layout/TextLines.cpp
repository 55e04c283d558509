// TextLines: the walk over a text, line by line: paragraphs and their bidi levels, each line
// found, truncated, aligned and handed to the sink; walkTextLines, with the vertical placement.
// Its parts: LineWrapping (where lines end), Truncation (the ellipsis), LineItems (bidi lines
// reordered, placed and justified), ColorMarkup (spans and tags), Pen (advances and kerning).
#include "TextLines.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ColorMarkup.h"
#include "Graphemes.h"
#include "LayoutCharacters.h"
#include "LayoutSettings.h"
#include "LineItems.h"
#include "LineWrapping.h"
#include "Pen.h"
#include "Truncation.h"

namespace viewer
{

namespace layout
{
namespace
{

// Where a line goes: its origin, the extra width Justify gives it, its index.
struct Placement
{
    // Added to a line's own coordinates to place it in the box; y grows upward, so lower lines
    // have smaller originY.
    double originX = 0;
    float originY = 0;
    double justify = 0; // the box's width less the line's, when the line is stretched
    int index = 0;
};

// Shared by the walks of one thread. Its busy flag is set while a line uses it, so a sink that
// starts another layout from a callback gets a separate LineWork instead of overwriting these
// items.
thread_local LineWork threadLineWork;

// One pass over one text. The results and the markup state start fresh with the object and only
// build up during run, so measuring and placing each make a Walk of their own.
class Walk
{
public:
    Walk(const LayoutFont& font, const char* text, const Settings& s, LineSink* sink)
        : font(font), text(text), s(s), sink(sink), reader(font, paragraph, bidi, s.markup),
          markupScan(text)
    {
    }

    // One pass over the text; with a sink it also places and hands out every line. box: the
    // alignment box's width; firstBaseline: where the first line goes.
    void run(double box, float firstBaseline)
    {
        const bool byWord = s.wrapping && s.wrap == TextWrap::Word;
        // Only word wrapping asks for break opportunities; otherwise the stream is made over zero
        // bytes, the cursor gets null, and the text's length is never counted.
        LineBreakStream stream(text, byWord ? std::strlen(text) : 0);
        BreakCursor cursor(byWord ? &stream : nullptr);
        const bool wantsBoxes = sink && sink->wantsCharacters();
        // p is null once a line has no successor, so a text that ends in a line end still gets
        // whatever last line findLine reports after it.
        for (const char* p = text; p; ++lineCount)
        {
            // Wrapped lines inside a paragraph keep its levels; they are resolved again only when
            // a line starts at or past the paragraph's end.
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
            // True only when text remains after the last permitted line: with maxLines 2, the line
            // of index 1 gives 1 + 1 == 2 and must also have a next line.
            const bool lastKept = s.maxLines > 0 && lineCount + 1 == s.maxLines && line.next;
            if (s.ellipsis && !streaming &&
                (lastKept || (!s.wrapping && s.wrapWidth > 0 && line.width > s.wrapWidth)))
            {
                cutForEllipsis(reader, line, s);
                truncated = true;
            }
            // Text dropped after the last kept line counts as truncated even where no ellipsis was
            // asked for.
            truncated = truncated || lastKept;
            const bool rightToLeft = (paragraph.level & 1) != 0;
            // Read after the ellipsis cut, so alignment and justification work from what the line
            // will show. A streamed line still has width 0 here; emit fills it in.
            double width = line.width;
            double justify = 0;
            if (s.align == TextAlign::Justify && (!line.forced || s.justifyLastLine))
            {
                // With a target of 300 and a line of 260, justify becomes 40 and width 300. A line
                // already at or over the target is left as it is, never squeezed.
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
                // A stretched line starts at the box's left edge. Otherwise the free room is
                // shared by the factor: box 300, width 100 and factor 1 give an originX of 200.
                const float factor = justify > 0 ? 0.0f : alignmentFactor(s.align, rightToLeft);
                place.originX = (box - width) * factor;
                // Computed from the index rather than summed line by line, so rounding does not
                // build up: first baseline -16 and line height 20 put the third line at -56.
                place.originY = firstBaseline - static_cast<float>(lineCount) * s.lineHeight;
                place.justify = justify;
                place.index = lineCount;
                // emit writes the line's natural width back, and for a streamed line its end and
                // next as well, so nothing below may rely on those before this call.
                if (emit(line, place, wantsBoxes))
                    width = std::max(width, line.width + justify);
                else
                {
                    // The bounds stay right: measuring needs no memory.
                    sink->outOfMemory();
                    // A streamed line has no reliable next or width when emit fails; finding it
                    // again supplies both, and the loop needs next to go on. The cursor is not
                    // consulted without word wrapping.
                    if (streaming)
                        line = findLine(reader, text, p, s, cursor);
                    width = std::max(width, line.width);
                }
            }
            widest = std::max(widest, width);
            // line.next is known here even for a streamed line.
            if (lineCount + 1 >= s.lineLimit && line.next)
            {
                truncated = true;
                // The break skips the loop's own increment, so this line is counted here;
                // lineCount - 1 below is then the index of the last line kept.
                ++lineCount;
                // Characters past the last line still get boxes, so a caller can map their bytes
                // to a place: the end of that line.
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
        // The reader is reset before it reads anything of the new paragraph, whose bounds and
        // level are set just below.
        reader.startParagraph();
        paragraph.begin = p;
        paragraph.end = paragraphEndAfter(p);
        paragraph.level = s.direction == TextDirection::RightToLeft ? 1 : 0;
        // Stays false when no bidi is needed and also when resolve fails; the lines then go
        // through emitInOrder in the text's order, with the level the direction gave.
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
        // A count of 0 leaves the ellipsis loop below without work and makes the gap count start
        // at -1.
        const Ellipsis ellipsis = line.ellipsis ? ellipsisOf(reader) : Ellipsis{0, 0};
        double perStretch = 0;
        double perGap = 0;
        // Only Justify gives a positive value, and a streamed line is left-aligned, so line.end is
        // set for the counting loop.
        if (place.justify > 0)
        {
            int stretchCount = 0;
            // n clusters have n - 1 gaps, hence the -1. With an ellipsis of three characters the
            // count starts at 2, and five clusters bring it to 7, the gaps between eight shown
            // pieces.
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
            // Spaces take all the extra width when there are any: 40 over 5 spaces is 8 each. Only
            // a line without spaces is spread between clusters: 40 over 4 gaps is 10 each.
            if (stretchCount > 0)
                perStretch = place.justify / stretchCount;
            else if (gapCount > 0)
                perGap = place.justify / gapCount;
        }
        sink->beginLine(static_cast<float>(place.originX), place.originY);
        Pen pen;
        GraphemeBreaks graphemes;
        // Cluster boundaries are looked up only for boxes or gap spreading; plain glyph output
        // skips that cost.
        const bool clusters = wantsBoxes || perGap > 0;
        const bool colours = s.spanCount > 0 || s.markup;
        const double baseFraction = fractionOf(font, font.baseFraction);
        bool first = true;
        // Inlined: a call per character costs more than most of what it does.
        auto place1 = [&](const Character& c, bool cluster) __attribute__((always_inline))
        {
            // Added before the step, so the gap lies in front of the cluster and outside the
            // advance of either neighbour's box. The line's first shown character gets none, which
            // matches the n - 1 count.
            if (perGap > 0 && cluster && takesPart(c) && !first)
                pen.x += perGap;
            // Removed characters and soft hyphens at the line's start do not use up the exemption
            // from the gap.
            first = first && !takesPart(c);
            const double at = pen.step(font, c, s);
            // Added after the step, so the stretch belongs to the space itself and shows in its
            // box's advance.
            if (perStretch > 0 && (c.codepoint == SPACE || c.codepoint == NO_BREAK_SPACE))
                pen.x += perStretch;
            if (c.glyph && takesPart(c) && c.kind != Kind::Tab && drawsSomething(font, *c.glyph))
            {
                LaidGlyph laid;
                laid.glyph = c.glyph;
                laid.codepoint = static_cast<int>(c.codepoint);
                laid.byteOffset = static_cast<std::size_t>(c.begin - text);
                // The sum is kept in double and narrowed only here, relative to the line's origin,
                // which the sink adds.
                laid.left = static_cast<float>(at + c.glyph->xoffset +
                                               fractionOf(font, c.glyph->xoffsetFraction));
                // Measured upward from the baseline: a base of 20 and a yoffset of 5 put the
                // glyph's top at 15.
                laid.top = static_cast<float>(font.base - c.glyph->yoffset + baseFraction -
                                              fractionOf(font, c.glyph->yoffsetFraction));
                laid.rgba = colours ? colorOf(laid.byteOffset) : nullptr;
                sink->addGlyph(laid);
            }
            return at;
        };
        const char* p = line.begin;
        // A streamed line has no end yet and runs until a line end or the text's terminator; in
        // the second case next stays null, which ends the walk.
        while (line.end ? p < line.end : *p != '\0')
        {
            Character c;
            reader.read(p, c);
            if (c.kind == Kind::LineEnd) // only without an end given
            {
                line.next = c.next;
                break;
            }
            const bool cluster = clusters && graphemes.startsCluster(c.codepoint);
            // Applied before the character is placed, so the new colour holds for the glyphs that
            // follow the tag.
            if (c.markup)
                markup.apply(c.begin);
            // Only the soft hyphen at the break turns into a visible one; earlier ones on the line
            // stay without width. The copy keeps begin and next, so the glyph still points to the
            // soft hyphen's bytes.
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
                // Includes the space stretch but not kerning, letter spacing or gaps, which the
                // pen added before at.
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
            // Streaming happens only without wrapping, so the line can have ended only at a line
            // end or the text's end.
            line.forced = true;
        }
        for (int i = 0; i < ellipsis.count; ++i)
        {
            Character c;
            // begin and next are equal: the ellipsis covers no bytes of the text, and its glyphs
            // report the offset of the cut. It therefore gets no character box.
            c.begin = line.end;
            c.next = line.end;
            c.codepoint = ellipsis.codepoint;
            c.glyph = reader.glyphOf(ellipsis.codepoint, c.id);
            c.level = paragraph.level;
            pen.previous = NO_GLYPH; // no kerning around the ellipsis
            place1(c, true);
        }
        // The natural width, without the stretch: a pen at 300 with 40 of justification gives 260,
        // and run adds the 40 back.
        line.width = pen.x - place.justify;
        lastLineEnd = static_cast<float>(place.originX + pen.x);
        if (wantsBoxes)
        {
            // The hidden stretch reaches to the next line's start, or to the text's terminator
            // when this is the last line.
            const char* stop = line.next ? line.next : line.end + std::strlen(line.end);
            boxesOf(line.end, stop, place.index, lastLineEnd);
        }
    }

    // Places one line and hands it to the sink; false when the work arrays cannot grow.
    bool emit(Line& line, const Placement& place, bool wantsBoxes)
    {
        // Catches up on the tags between the previous line's shown end and this line, such as
        // those an ellipsis cut, so that their colours still carry over.
        followMarkup(line.begin);
        struct Followed
        {
            Walk& walk;
            const Line& line;
            // Runs on leaving emit, when a streamed line's end is known. The line's own tags were
            // applied while its characters were gone through, so the scan jumps past them rather
            // than applying them twice.
            ~Followed() { walk.markupScan = line.end ? line.end : walk.markupScan; }
        } followed{*this, line};
        // This path needs no work arrays, so it cannot fail for lack of them.
        if (!paragraph.bidi)
        {
            emitInOrder(line, place, wantsBoxes);
            return true;
        }
        LineWork local;
        LineWork& work = threadLineWork.busy ? local : threadLineWork;
        work.busy = true;
        // Clears the flag on every way out, the early returns included; a flag left set would send
        // all later bidi lines of the thread to a local LineWork.
        struct Release
        {
            LineWork& work;
            ~Release() { work.busy = false; }
        } release{work};

        if (!gatherItems(reader, line, s, work, wantsBoxes || place.justify > 0))
            return false;
        // Colours in the text's order, as the markup goes (none without spans or markup).
        for (Item& item : work.items)
        {
            if (s.spanCount == 0 && !s.markup)
                break;
            if (item.c.markup)
                markup.apply(item.c.begin);
            // Colours are resolved and copied in this pass because the markup's current colour
            // changes with later tags, while the glyphs are handed out afterwards in display
            // order.
            const float* rgba =
                item.c.glyph ? colorOf(static_cast<std::size_t>(item.c.begin - text)) : nullptr;
            item.colored = rgba != nullptr;
            if (rgba)
                std::copy(rgba, rgba + 4, item.color);
        }
        const std::size_t n = work.items.size();
        bool ordered = false;
        if (paragraph.bidi)
            ordered = orderItems(reader, work);
        // Without a display order the items are shown in the text's order, which is wrong for
        // mixed directions but keeps every character.
        if (!ordered)
        {
            try
            {
                work.order.resize(n);
            }
            catch (const std::bad_alloc&)
            {
                // run then tells the sink and measures the line instead.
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
            // order maps a place on the screen, counted from the left, to an index in the text's
            // order.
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
            // Points into the work arrays, which the next line overwrites, so a sink has to copy
            // the colour during the call.
            laid.rgba = item.colored ? item.color : nullptr;
            sink->addGlyph(laid);
        }
        const bool rightToLeft = (paragraph.level & 1) != 0;
        // Where the text ends on screen: the left edge in a right-to-left paragraph, the right
        // edge otherwise. Boxes without room of their own go there.
        lastLineEnd = static_cast<float>(rightToLeft ? place.originX : place.originX + placed);
        if (wantsBoxes)
        {
            // Boxes go out in the text's order, not in display order, so their byte offsets
            // ascend.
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

    // A glyph's colour: its span's, else the markup's, else null (the string's).
    const float* colorOf(std::size_t byteOffset) const
    {
        // A span wins over a tag at the same byte; null from both leaves the glyph in the string's
        // colour.
        const float* span = spanColor(s, byteOffset);
        return span ? span : markup.top();
    }

    // Takes in the colour tags from where the markup was followed up to `to` (what lies between
    // two lines, or what an ellipsis cut).
    void followMarkup(const char* to)
    {
        if (!s.markup)
            return;
        while (markupScan < to && *markupScan != '\0')
        {
            bool literal = false;
            const int n = *markupScan == '[' ? markupLength(markupScan, literal) : 0;
            // A literal match is stepped over as a whole but changes no colour.
            if (n > 0 && !literal)
                markup.apply(markupScan);
            if (n > 0)
                markupScan += n;
            else
                decodeUtf8(markupScan);
        }
    }

    // Boxes without room at x for [begin, end).
    void boxesOf(const char* begin, const char* end, int index, float x)
    {
        // Starts afresh for each call, without the state of the line shown before it.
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
            // What is left of the current paragraph goes first, with the levels it already has;
            // later paragraphs need theirs resolved before the reader reads them.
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
    // paragraph and bidi have to stay declared before reader, which is constructed from them.
    Paragraph paragraph;
    BidiLevels bidi;
    Reader reader;
    float lastLineEnd = 0;
    MarkupColors markup;
    const char* markupScan; // the markup before it has been followed
};

} // namespace
} // namespace layout

TextBounds walkTextLines(const LayoutFont& font, const char* text, const TextStyle& style,
                         LineSink* sink)
{
    return layout::walkTextLinesUpTo(font, text, style, sink, layout::LINE_LIMIT);
}

TextBounds layout::walkTextLinesUpTo(const LayoutFont& font, const char* text,
                                     const TextStyle& style, LineSink* sink, int lineLimit)
{
    layout::Settings s = layout::settingsOf(font, style);
    // Takes the stricter of the two limits but at least 1, so a limit of 0 or less still lays out
    // one line.
    s.lineLimit = std::max(1, std::min(s.lineLimit, lineLimit));
    TextBounds bounds;
    bounds.lineHeight = s.lineHeight;
    // Null or empty text gives bounds with only the line height set, and the sink is not called at
    // all.
    if (!text || *text == '\0')
        return bounds;
    const double base = font.base + layout::fractionOf(font, font.baseFraction);
    // What the font's line has below the baseline: a height of 24 with a base of 19 leaves 5. It
    // comes from the font's own height, not the style's line height.
    const double descent =
        font.lineHeight + layout::fractionOf(font, font.lineHeightFraction) - base;

    // The box is the wrap width, or the widest line, known only after a first pass; so is the
    // line count a box's middle or bottom needs.
    const bool middleOrBottom =
        s.vertical == VerticalAlign::Middle || s.vertical == VerticalAlign::Bottom;
    int lineCount = 0;
    double widest = 0;
    bool truncated = false;
    // Without a sink this is the only pass. Left-aligned text at the top or on the baseline is
    // placed at once, since neither its origin nor its first baseline depends on later lines.
    const bool measureFirst =
        !sink || middleOrBottom || (s.wrapWidth == 0 && s.align != TextAlign::Left);
    if (measureFirst)
    {
        layout::Walk measure(font, text, s, nullptr);
        // Without a wrap width the box is 0 here, so no line is stretched and widest is the
        // natural width that becomes the box below.
        measure.run(s.wrapWidth, 0);
        lineCount = measure.lineCount;
        widest = measure.widest;
        truncated = measure.truncated;
    }
    const double box = s.wrapWidth > 0 ? s.wrapWidth : widest;
    const auto firstBaselineOf = [&](int lines) -> double
    {
        // Three lines of height 24 with base 19 and descent 5 make a block of 72. In a box of 100,
        // Middle puts the first baseline at -(100 - 72) / 2 - 19 = -33.
        const double block = (lines - 1) * static_cast<double>(s.lineHeight) + base + descent;
        switch (s.vertical)
        {
        case VerticalAlign::Top:
            return -base;
        case VerticalAlign::Middle:
            return -(s.boxHeight - block) / 2 - base;
        case VerticalAlign::Bottom:
            // In the same example the first baseline is -100 + 5 + 48 = -47, the last is -95, and
            // its descent ends exactly at -100.
            return -s.boxHeight + descent + (lines - 1) * static_cast<double>(s.lineHeight);
        case VerticalAlign::Baseline:
            break;
        }
        // Baseline: the first line's baseline lies at y 0, so the text rises above it.
        return 0;
    };
    // lineCount is still 0 when nothing was measured, but then the alignment is Top or Baseline,
    // which do not use it.
    const double firstBaseline = firstBaselineOf(std::max(lineCount, 1));
    if (sink)
    {
        layout::Walk place(font, text, s, sink);
        place.run(box, static_cast<float>(firstBaseline));
        lineCount = place.lineCount;
        widest = measureFirst ? widest : place.widest;
        truncated = place.truncated;
    }
    bounds.width = static_cast<float>(widest);
    bounds.lineCount = lineCount;
    // Counts whole line heights, so it can differ from top - bottom: three lines of 30 with a font
    // height of 24 give 90 here but 84 between top and bottom.
    bounds.height = static_cast<float>(lineCount) * s.lineHeight;
    bounds.truncated = truncated;
    bounds.baseline = static_cast<float>(firstBaseline);
    bounds.top = static_cast<float>(firstBaseline + base);
    bounds.bottom = static_cast<float>(firstBaseline - (lineCount - 1) * s.lineHeight - descent);
    return bounds;
}

} // namespace viewer
