// Where a glyph of a page drawn texel for pixel is put: its fractional pen rounded to the nearest
// whole window pixel, so that its texels land one on one pixel (a distance field, sampled at any
// position, is drawn where the pen is). The text's origin is already a whole pixel; `scale` is
// the font's along the axis. Turned text lands on no pixel grid, and a zero scale draws nothing,
// so both round in the font's own units.
#pragma once

#include <cmath>

namespace viewer
{

inline float snappedToPixel(float v, float scale, bool turned)
{
    if (turned || scale == 0.0f || !std::isfinite(scale))
        return std::floor(v + 0.5f);
    return std::floor(v * scale + 0.5f) / scale;
}

} // namespace viewer
