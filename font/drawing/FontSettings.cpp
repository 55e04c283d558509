// BitmapFontData's settings: window size, colour, scale, angle, pixel size, outline and
// distance field; none calls OpenGL. The rest of the class is in BitmapFontData.cpp.
#include "BitmapFontData.h"

#include <cmath>

#include <viewer/glutil/Projection.h>

namespace viewer
{

void BitmapFontData::setWindowSize(int width, int height)
{
    // A minimised window has no area; an infinite scale would give no defined picture, so drawing
    // is skipped until the window has a size again.
    hasWindowArea = width != 0 && height != 0;
    matrixProjection = orthoProjection(matrixProjection, width, height);
}

void BitmapFontData::setColor(float r, float g, float b, float a)
{
    color = Vector4(r, g, b, a);
}

void BitmapFontData::setColor(const float* rgba)
{
    if (rgba)
        color = Vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void BitmapFontData::setColor(const Vector4& rgba)
{
    color = rgba;
}

void BitmapFontData::setScale(float sx, float sy)
{
    scale = Vector2(sx, sy);
}

void BitmapFontData::setScale(const Vector2& s)
{
    scale = s;
}

void BitmapFontData::setAngle(float angle)
{
    this->angle = angle;
}

void BitmapFontData::setPixelSize(float px)
{
    const int size = info.size < 0 ? -info.size : info.size;
    if (size == 0 || !std::isfinite(px))
        return;
    const float factor = px / static_cast<float>(size);
    setScale(factor, factor);
}

void BitmapFontData::setOutline(float widthPixels, const float* rgba)
{
    if (!rgba)
        return;
    setOutline(widthPixels, Vector4(rgba[0], rgba[1], rgba[2], rgba[3]));
}

void BitmapFontData::setOutline(float widthPixels, const Vector4& rgba)
{
    outlineWidth = widthPixels > 0 && std::isfinite(widthPixels) ? widthPixels : 0;
    outlineColor = rgba;
}

void BitmapFontData::setDistanceField(const viewer::DistanceField& field)
{
    distanceField = viewer::usableDistanceField(field);
}

viewer::DistanceField BitmapFontData::getDistanceField() const
{
    return distanceField;
}

} // namespace viewer
