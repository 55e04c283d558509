// Packer: places glyph rectangles on pages with the MaxRects method (best short side fit:
// each rectangle, tallest first and then widest, goes into the free rectangle it leaves the
// least of along its tighter side), and with --atlas auto picks the smallest page that holds
// them all: for each of up to 64 widths (or each power of two) the least height that holds them,
// searched by halving, and of those the page of least area.
//
//     std::vector<PackBox> boxes = ...;          // width and height of each glyph's cell
//     PackLayout layout;
//     if (!packBoxes(boxes, settings, layout, error)) ... // error names what did not fit
//     // boxes[i].x, .y, .page are set; layout.width x layout.height is every page's size
//
// Conventions: spacing[0] empty pixels between neighbouring boxes across, spacing[1] down, none
// needed at a page's edges. Boxes of zero width or height take no room and are left at 0, 0 on
// page 0. Every page has the same size, as a BMFont descriptor has one page size.
#ifndef FONTGEN_PACKER_H
#define FONTGEN_PACKER_H

#include <string>
#include <vector>

struct PackBox
{
    int width = 0, height = 0;
    int x = 0, y = 0, page = 0;
    int plane = 0; // of the page's planes, below planes
};

struct PackSettings
{
    // A fixed page size, or with autoSize the largest a page may be.
    int width = 256, height = 256;
    bool autoSize = false;
    bool powerOfTwo = false; // both sides powers of two
    bool square = false;     // both sides equal
    int spacing[2] = {1, 1};
    // Boxes on each page lie in this many planes of their own (the channels of an RGBA page),
    // each plane packed as a page alone.
    int planes = 1;
};

struct PackLayout
{
    int width = 0, height = 0;
    int pages = 0;
    // The boxes' area over the pages' area, each plane counted.
    double fill = 0;
};

// Fails, with a message naming the box's index, when a box does not fit the largest page.
bool packBoxes(std::vector<PackBox>& boxes, const PackSettings& settings, PackLayout& layout,
               std::string& error);

#endif // FONTGEN_PACKER_H
