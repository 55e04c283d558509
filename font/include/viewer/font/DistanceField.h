// DistanceField: the field of a distance-field font (<viewer/text/DistanceField.h>, where the
// descriptor's part lives) and how the renderer's shader draws it.
//
//     font.setDistanceField(viewer::DistanceField{viewer::DistanceFieldType::Msdf, 4});
//     if (font.getDistanceField().type == viewer::DistanceFieldType::None) ... // a plain font
//
// FieldStyle is how the renderer's shader draws a font's field at one moment (drawText and
// TextBatch take it from the font), PageStyle how it draws a plain page from files; a program
// never needs to make either.
#ifndef VIEWER_FONT_DISTANCE_FIELD_H
#define VIEWER_FONT_DISTANCE_FIELD_H

#include <viewer/text/DistanceField.h>
#include <viewer/text/PageChannels.h>

namespace viewer
{

// How the shader reads a page; the values are the shader's own.
enum class FieldKind : int
{
    OneChannel = 0,   // sdf, psdf: the coverage channel, as a plain font's page holds it
    Median = 1,       // msdf: the median of red, green and blue
    MedianAndTrue = 2 // mtsdf: the median for the fill, alpha (a true distance) for the outline
};

struct FieldStyle
{
    FieldKind kind = FieldKind::OneChannel;
    float range = 0;        // atlas texels the field spans
    float outlineWidth = 0; // atlas texels beyond the edge, 0 for none
    float outlineColor[4] = {0, 0, 0, 0};
    int channel = 3;    // the sampled channel OneChannel reads (PageChannels.h: 4 luminance)
    int maxSamples = 1; // samples a minified pixel takes along each axis at most
};

inline bool operator==(const FieldStyle& a, const FieldStyle& b)
{
    return a.kind == b.kind && a.range == b.range && a.outlineWidth == b.outlineWidth &&
           a.outlineColor[0] == b.outlineColor[0] && a.outlineColor[1] == b.outlineColor[1] &&
           a.outlineColor[2] == b.outlineColor[2] && a.outlineColor[3] == b.outlineColor[3] &&
           a.channel == b.channel && a.maxSamples == b.maxSamples;
}

inline bool operator!=(const FieldStyle& a, const FieldStyle& b)
{
    return !(a == b);
}

struct PageStyle
{
    ChannelDecode decode;
    float outlineColor[4] = {0, 0, 0, 1};
    int maxSamples = 1; // samples a minified pixel takes along each axis at most
};

inline bool operator==(const PageStyle& a, const PageStyle& b)
{
    return a.decode == b.decode && a.outlineColor[0] == b.outlineColor[0] &&
           a.outlineColor[1] == b.outlineColor[1] && a.outlineColor[2] == b.outlineColor[2] &&
           a.outlineColor[3] == b.outlineColor[3] && a.maxSamples == b.maxSamples;
}

inline bool operator!=(const PageStyle& a, const PageStyle& b)
{
    return !(a == b);
}

} // namespace viewer

#endif // VIEWER_FONT_DISTANCE_FIELD_H
