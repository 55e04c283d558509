// BidiReorder: a line's items gathered in the text's order, then put in display order (the
// bidi rules L1 and L2).
#include "LineItems.h"

#include <new>

#include "Graphemes.h"
#include "Pen.h"
#include "Truncation.h"

namespace viewer::layout
{

bool gatherItems(const Reader& reader, Line& line, const Settings& s, LineWork& work, bool clusters)
{
    work.items.clear();
    GraphemeBreaks graphemes;
    Pen pen;
    try
    {
        const char* p = line.begin;
        while (line.end ? p < line.end : *p != '\0')
        {
            // Read in place: a copy of what was just written costs more than the reading.
            work.items.emplace_back();
            Item& item = work.items.back();
            reader.read(p, item.c);
            if (item.c.kind == Kind::LineEnd) // only without an end given
            {
                line.next = item.c.next;
                line.forced = true;
                work.items.pop_back();
                break;
            }
            item.clusterStart = clusters && graphemes.startsCluster(item.c.codepoint);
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
    // Tabs take the room the text's order gives them (a pass of the pen for them alone); the
    // rest is placed as shown.
    bool tabs = false;
    for (const Item& item : work.items)
        tabs = tabs || item.c.kind == Kind::Tab;
    int last = -1;
    for (std::size_t i = 0; i < work.items.size(); ++i)
    {
        Item& item = work.items[i];
        if (tabs)
        {
            const double before = pen.x;
            pen.step(reader.font, item.c, s);
            if (item.c.kind == Kind::Tab)
                item.advance = pen.x - before;
        }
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
        const LineEndRole role = item.synthetic || item.c.kind == Kind::Tab ? LineEndRole::Separator
                                 : mayHaveLineEndRole(item.c.codepoint)
                                     ? lineEndRoleOf(item.c.codepoint)
                                     : LineEndRole::None;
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

} // namespace viewer::layout
