// Carets: hit tests, caret places and selections over the boxes layoutCharactersUtf8 gives, with
// no font and no OpenGL.
#include <algorithm>
#include <cmath>
#include <new>

#include "TextLayout.h"

namespace viewer
{

namespace
{

// One grapheme cluster as shown: the boxes [first, last] of one line.
struct Cluster
{
    std::size_t begin; // byte offsets
    std::size_t end;
    float left;
    float right;
    bool rightToLeft;
    int line;
};

// Calls f for each cluster, in the text's order.
template <typename F> void forEachCluster(const std::vector<CharacterBox>& boxes, F f)
{
    // Relies on boxes being in the text's order. A cluster runs to the next clusterStart or to a
    // change of line, whichever comes first.
    for (std::size_t i = 0; i < boxes.size();)
    {
        const CharacterBox& first = boxes[i];
        Cluster c{first.byteOffset,  first.byteOffset + first.byteLength,
                  first.x,           first.x + first.advance,
                  first.rightToLeft, first.line};
        std::size_t j = i + 1;
        for (; j < boxes.size() && !boxes[j].clusterStart && boxes[j].line == first.line; ++j)
        {
            c.end = boxes[j].byteOffset + boxes[j].byteLength;
            if (boxes[j].advance > 0)
            {
                // Widens the cluster to cover its boxes in whatever order they are shown: boxes at
                // 10 to 18 and 18 to 22 give 10 to 22.
                c.left = std::min(c.left, boxes[j].x);
                c.right = std::max(c.right, boxes[j].x + boxes[j].advance);
            }
        }
        f(c);
        i = j;
    }
}

// Both values are measured from the origin, so the difference is the ascent wherever verticalAlign
// has put the lines.
float ascentOf(const TextBounds& bounds)
{
    return bounds.top - bounds.baseline;
}

float baselineOf(const TextBounds& bounds, int line)
{
    return bounds.baseline - static_cast<float>(line) * bounds.lineHeight;
}

} // namespace

// Picks the line from y, then the cluster edge on that line nearest to x. Only cluster edges are
// offered, so a caret never lands inside a grapheme cluster.
std::size_t caretFromPoint(const std::vector<CharacterBox>& boxes, const TextBounds& bounds,
                           float x, float y)
{
    if (boxes.empty())
        return 0;
    int line = 0;
    if (bounds.lineHeight > 0 && std::isfinite(y))
    {
        const double below = std::floor((static_cast<double>(bounds.top) - y) / bounds.lineHeight);
        line = static_cast<int>(std::clamp(below, 0.0, std::max(0.0, bounds.lineCount - 1.0)));
    }
    std::size_t best = boxes.front().byteOffset;
    double bestDistance = INFINITY;
    bool onLine = false;
    auto consider = [&](std::size_t offset, float at)
    {
        const double d = std::fabs(static_cast<double>(at) - x);
        if (!(d >= bestDistance))
        {
            best = offset;
            bestDistance = d;
        }
    };
    forEachCluster(boxes,
                   [&](const Cluster& c)
                   {
                       if (c.line != line)
                           return;
                       onLine = true;
                       // In right-to-left text a cluster begins at its right edge, so the offsets
                       // swap sides.
                       consider(c.begin, c.rightToLeft ? c.right : c.left);
                       consider(c.end, c.rightToLeft ? c.left : c.right);
                   });
    if (!onLine) // a line without characters of its own: the first after it
    {
        // Boxes are in the text's order, so the first with a line number this high is the next
        // character; if there is none, the caret goes to the end of the text.
        for (const CharacterBox& b : boxes)
        {
            if (b.line >= line)
                return b.byteOffset;
        }
        return boxes.back().byteOffset + boxes.back().byteLength;
    }
    return best;
}

// The caret stands at the logical start of the character holding byteOffset, or after the last
// character when the offset is at or past the end. Without boxes it stands at x 0 on the first
// baseline.
CaretPosition caretPosition(const std::vector<CharacterBox>& boxes, const TextBounds& bounds,
                            std::size_t byteOffset)
{
    CaretPosition caret{0, bounds.baseline, bounds.lineHeight, 0};
    if (boxes.empty())
        return caret;
    // Finds the first box that ends after the offset, which needs the boxes sorted by offset. An
    // offset inside a character goes to its start: with boxes for bytes 0 to 1 and 1 to 3, offset
    // 2 finds the second.
    const auto at = std::lower_bound(boxes.begin(), boxes.end(), byteOffset,
                                     [](const CharacterBox& b, std::size_t offset)
                                     { return b.byteOffset + b.byteLength <= offset; });
    if (at == boxes.end())
    {
        const CharacterBox& last = boxes.back();
        // The logical end of the last character, which is its left side when it runs right to
        // left.
        caret.x = last.rightToLeft ? last.x : last.x + last.advance;
        caret.line = last.line;
    }
    else
    {
        caret.x = at->rightToLeft ? at->x + at->advance : at->x;
        caret.line = at->line;
    }
    caret.baseline = baselineOf(bounds, caret.line);
    return caret;
}

// Gives one rectangle for each unbroken run as shown, so a single byte range can yield several on
// one line where directions mix. An empty or reversed range gives none and still returns true.
bool selectionRectangles(const std::vector<CharacterBox>& boxes, const TextBounds& bounds,
                         std::size_t byteBegin, std::size_t byteEnd,
                         std::vector<SelectionRectangle>* rectangles)
{
    if (!rectangles)
        return false;
    rectangles->clear();
    struct Span
    {
        int line;
        float left;
        float right;
        bool selected;
    };
    std::vector<Span> spans;
    try
    {
        // Every box with room, in the order shown: a run is what is selected between two that
        // are not (letter spacing and kerning between neighbours do not split it).
        for (const CharacterBox& b : boxes)
        {
            if (b.advance > 0)
                spans.push_back({b.line, b.x, b.x + b.advance,
                                 b.byteOffset >= byteBegin && b.byteOffset < byteEnd});
        }
        // Text order and display order differ in mixed-direction lines, and the merging below
        // needs neighbours on screen to be neighbours here.
        std::stable_sort(spans.begin(), spans.end(),
                         [](const Span& a, const Span& b)
                         { return a.line != b.line ? a.line < b.line : a.left < b.left; });
        const float ascent = ascentOf(bounds);
        for (std::size_t i = 0; i < spans.size();)
        {
            if (!spans[i].selected)
            {
                ++i;
                continue;
            }
            Span run = spans[i];
            std::size_t j = i + 1;
            for (; j < spans.size() && spans[j].line == run.line && spans[j].selected; ++j)
                run.right = std::max(run.right, spans[j].right);
            const float top = baselineOf(bounds, run.line) + ascent;
            // Each rectangle is one line height tall, measured down from the line's top: a top of
            // 30 and a line height of 20 give 10 to 30.
            rectangles->push_back({run.left, top - bounds.lineHeight, run.right, top});
            i = j;
        }
    }
    catch (const std::bad_alloc&)
    {
        // A failed call leaves an empty list, not half a selection.
        rectangles->clear();
        return false;
    }
    return true;
}

} // namespace viewer
