// LineWrapping: greedy line finding over the break opportunities and grapheme clusters.
#include "LineWrapping.h"

#include "Graphemes.h"
#include "Pen.h"

namespace viewer::layout
{

namespace
{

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
        Character c;
        reader.read(q, c);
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

} // namespace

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
    };
    Candidate candidate{nullptr, nullptr, 0, false};
    bool hasCandidate = false;
    // A soft hyphen's opportunity after the candidate that its hyphen did not fit: the cursor
    // has gone past it and goes back to the line's start should the line break at the candidate.
    bool skippedAfterCandidate = false;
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
        Character c;
        reader.read(p, c);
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
                        candidate = {p, p, trial.x, true};
                    skippedAfterCandidate = trial.x > limit;
                    hasCandidate = hasCandidate || trial.x <= limit;
                }
                else
                {
                    candidate = {contentEnd, p, contentWidth, false};
                    skippedAfterCandidate = false;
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
                // The cursor stands after the last opportunity it handed out, none of which lies
                // between the candidate and here unless one was skipped.
                if (skippedAfterCandidate && byWord)
                    cursor.rewind(lineMark);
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

} // namespace viewer::layout
