// The overlay pass of every frame.
#include "Overlay.h"

#include <charconv>

#include "App.h"
#include "Cube.h"
#include "Projection.h"

namespace
{
constexpr float TEXT_LEFT = 1;    // window units from the left edge
constexpr int HINT_BASELINE = 1;  // on the bottom edge; descenders are cut off
constexpr int LINE_CAPACITY = 48; // a prefix and a decimal int, with the NUL

// The prefix followed by the number in decimal, written into line: the frame
// path allocates nothing.
const char* composeLine(char (&line)[LINE_CAPACITY], const char* prefix, int number)
{
    char* p = line;
    char* const last = line + LINE_CAPACITY - 1; // room kept for the NUL
    while (*prefix != '\0' && p != last)
        *p++ = *prefix++;
    p = std::to_chars(p, last, number).ptr; // on overflow, last: the text is cut short
    *p = '\0';
    return line;
}
} // namespace

void showInfo()
{
    toOrtho();
    drawOverlayText(windowWidth, windowHeight);
    toPerspective();
}

void drawOverlayText(int width, int height)
{
    // A minimised window would give the font an infinite scale.
    if (width <= 0 || height <= 0)
        return;
    bmFont.setWindowSize(width, height);
    bmFont.setColor(1, 1, 1, 1);

    // The first line's top touches the window's top edge; the second sits one
    // line below it, its leading space putting the colons one above the other.
    char line[LINE_CAPACITY];
    int y = height - bmFont.base;
    bmFont.drawText(TEXT_LEFT, static_cast<float>(y),
                    composeLine(line, "Vertex Count: ", CUBE_VERTEX_COUNT));
    y -= bmFont.lineHeight;
    bmFont.drawText(TEXT_LEFT, static_cast<float>(y),
                    composeLine(line, " Index Count: ", CUBE_INDEX_COUNT));
    bmFont.drawText(TEXT_LEFT, static_cast<float>(HINT_BASELINE),
                    "Press D key to change drawing mode.");
}
