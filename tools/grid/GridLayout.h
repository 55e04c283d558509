// GridLayout.h: what the scene texture made by make_grid looks like, shared
// with the tests that check the file the build wrote.
//
//     const GridColour c = GRID_TOP_LEFT; // the red mark in the top-left cell
//
// A GRID_SIZE x GRID_SIZE picture of GRID_CELL-pixel cells; each cell starts
// with a grid line GRID_LINE_WIDTH pixels wide, and the picture's right and
// bottom edges end with one. The top-left cell is red and the cell to its
// right green, so a screenshot shows whether the picture stands upright and
// unmirrored; every other cell is the dark blue ground. Constants only.
#ifndef VIEWER_TOOLS_GRID_LAYOUT_H
#define VIEWER_TOOLS_GRID_LAYOUT_H

struct GridColour
{
    unsigned char r, g, b;
};

constexpr int GRID_SIZE = 512;
constexpr int GRID_CELL = 64; // 8 x 8 cells
constexpr int GRID_LINE_WIDTH = 2;

constexpr GridColour GRID_BACKGROUND = {30, 40, 90};
constexpr GridColour GRID_LINE = {225, 225, 225};
constexpr GridColour GRID_TOP_LEFT = {220, 40, 40};
constexpr GridColour GRID_TOP_SECOND = {40, 190, 60};

#endif
