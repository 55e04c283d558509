// LineWrapping: where a line ends: at the last line-break opportunity (or cluster boundary)
// that fits the wrap width, at a line end, or at the text's end. Private to the library.
#ifndef VIEWER_TEXT_LINE_WRAPPING_H
#define VIEWER_TEXT_LINE_WRAPPING_H

#include <cstddef>

#include "LayoutCharacters.h"
#include "LineBreaks.h"

namespace viewer::layout
{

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

// Greedy: as many characters as fit, ended at the last break opportunity that still fits (the
// spaces before it hang: they belong to neither line); a line's first cluster always stays, and
// without an opportunity the line breaks before the cluster that does not fit. An opportunity
// with nothing but spaces before it on the line is not taken.
Line findLine(const Reader& reader, const char* text, const char* begin, const Settings& s,
              BreakCursor& cursor);

} // namespace viewer::layout

#endif // VIEWER_TEXT_LINE_WRAPPING_H
