// MultiChannelField: signed distance fields computed from a glyph's outline (GlyphShape), after
// Chlumský's "Shape Decomposition for Multi-channel Distance Fields" (2015) and its later error
// correction.
//
//     GlyphShape shape;                       // from shapeFromOutline
//     colourEdges(shape);                     // msdf and mtsdf need coloured edges
//     FieldImage image;
//     if (!generateField(shape, OutlineField::Msdf, 4, 1024, image, error)) ...
//
// What each kind holds, per texel: psdf one channel, the signed pseudo-distance to the nearest
// edge; msdf red, green and blue, each the signed pseudo-distance to the nearest edge of its
// colour, alpha 255; mtsdf the same with the true signed distance in alpha. A value v encodes
// the distance (v / 255 - 1/2) x range pixels, inside positive: 127.5 on the outline, 0 and 255
// at range/2 pixels out and in, as readers of distance fields take it.
//
// Inside and outside come from the outline's fill rule, never from which way a contour runs,
// so reversed and overlapping contours fill as FreeType fills them: each edge's side is found by
// testing the fill just beside it, an edge (or the part of one) with fill on both sides or on
// neither is no boundary and is left out, and a texel whose median disagrees with the fill at
// its centre takes the true distance in every channel. Texels where interpolating between
// neighbours would draw an edge the shape lacks (a clash of channels) are flattened to their
// median.
//
// Cost: the texel count times the edge count at most (most edges are culled by their bounds),
// plus the fill tests, which grow with the flattened outline's size times the edges tested.
#ifndef FONTGEN_MULTI_CHANNEL_FIELD_H
#define FONTGEN_MULTI_CHANNEL_FIELD_H

#include <cstdint>
#include <string>
#include <vector>

#include "GlyphShape.h"

enum class OutlineField
{
    Psdf,
    Msdf,
    Mtsdf
};

// Bytes per texel of a field's image: 1 for psdf, 4 (RGBA) for msdf and mtsdf.
int fieldChannels(OutlineField kind);

struct FieldImage
{
    int width = 0, height = 0;
    int left = 0, top = 0; // the image's top-left corner in pixels from the glyph's origin, y up
    int channels = 1;
    std::vector<std::uint8_t> pixels; // width x height x channels, top row first
};

// The field's box: the outline's bounds grown by range / 2 on every side, on whole pixels.
// width and height are 0 for an empty shape.
void fieldBox(const GlyphShape& shape, double range, FieldImage& box);

// Computes the field over fieldBox's box. Fails, with a message, when that box is wider or
// taller than maxSide. An empty shape gives an empty image.
bool generateField(const GlyphShape& shape, OutlineField kind, double range, int maxSide,
                   FieldImage& image, std::string& error);

#endif // FONTGEN_MULTI_CHANNEL_FIELD_H
