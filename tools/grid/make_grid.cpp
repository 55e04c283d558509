// Writes the viewer's scene texture: a 512 x 512, 24-bit bottom-up bitmap
// with a light grid on a dark blue ground. The top-left cell is red and the
// cell to its right green, so a screenshot shows at once whether the picture
// stands upright and unmirrored.
//
// Usage: make_grid OUTPUT.bmp
#include <viewer/image/Bmp.h>

#include <cstdio>
#include <vector>

#include "GridLayout.h"

namespace
{

// Colour of the pixel in column x, row y counted from the top.
GridColour colourAt(int x, int y)
{
    const bool onLine = x % GRID_CELL < GRID_LINE_WIDTH || y % GRID_CELL < GRID_LINE_WIDTH ||
                        x >= GRID_SIZE - GRID_LINE_WIDTH || y >= GRID_SIZE - GRID_LINE_WIDTH;
    if (onLine)
        return GRID_LINE;
    if (y < GRID_CELL && x < GRID_CELL)
        return GRID_TOP_LEFT;
    if (y < GRID_CELL && x < 2 * GRID_CELL)
        return GRID_TOP_SECOND;
    return GRID_BACKGROUND;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf("usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }

    // Bottom-up like ordinary bitmap files: the array's first row is the
    // bottom of the picture and the height is positive.
    std::vector<unsigned char> pixels(size_t(GRID_SIZE) * GRID_SIZE * 3);
    for (int row = 0; row < GRID_SIZE; ++row)
    {
        const int y = GRID_SIZE - 1 - row;
        for (int x = 0; x < GRID_SIZE; ++x)
        {
            const GridColour c = colourAt(x, y);
            unsigned char* p = &pixels[(size_t(row) * GRID_SIZE + size_t(x)) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }

    Image::Bmp bmp;
    if (!bmp.save(argv[1], GRID_SIZE, GRID_SIZE, 3, pixels.data()))
    {
        std::printf("[ERROR] %s: %s\n", argv[1], bmp.getErrorMessage().c_str());
        return 1;
    }
    return 0;
}
