// Writes the viewer's scene texture: a 512 x 512, 24-bit bottom-up bitmap
// with a light grid on a dark blue ground. The top-left cell is red and the
// cell to its right green, so a screenshot shows at once whether the picture
// stands upright and unmirrored.
//
// Usage: make_grid OUTPUT.bmp
#include <viewer/image/Bmp.h>

#include <cstdio>
#include <vector>

namespace
{

const int SIZE = 512;
const int CELL = 64; // 8 x 8 cells
const int LINE = 2;  // grid line width, in pixels, at the start of each cell

struct Colour
{
    unsigned char r, g, b;
};

const Colour BACKGROUND = {30, 40, 90};
const Colour GRID_LINE = {225, 225, 225};
const Colour TOP_LEFT = {220, 40, 40};
const Colour TOP_SECOND = {40, 190, 60};

// Colour of the pixel in column x, row y counted from the top.
Colour colourAt(int x, int y)
{
    const bool onLine = x % CELL < LINE || y % CELL < LINE || x >= SIZE - LINE || y >= SIZE - LINE;
    if (onLine)
        return GRID_LINE;
    if (y < CELL && x < CELL)
        return TOP_LEFT;
    if (y < CELL && x < 2 * CELL)
        return TOP_SECOND;
    return BACKGROUND;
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
    std::vector<unsigned char> pixels(size_t(SIZE) * SIZE * 3);
    for (int row = 0; row < SIZE; ++row)
    {
        const int y = SIZE - 1 - row;
        for (int x = 0; x < SIZE; ++x)
        {
            const Colour c = colourAt(x, y);
            unsigned char* p = &pixels[(size_t(row) * SIZE + size_t(x)) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }

    Image::Bmp bmp;
    if (!bmp.save(argv[1], SIZE, SIZE, 3, pixels.data()))
    {
        std::printf("[ERROR] %s: %s\n", argv[1], bmp.getErrorMessage().c_str());
        return 1;
    }
    return 0;
}
