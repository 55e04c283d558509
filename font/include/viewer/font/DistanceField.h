// DistanceField: what a distance-field font's atlas holds and how far its field reaches. A font
// descriptor may say it (JSON "distanceField", XML <distanceField>, a text "distanceField"
// line); a font whose file does not say can be told with BitmapFontData::setDistanceField.
//
//     font.setDistanceField(viewer::DistanceField{viewer::DistanceFieldType::Msdf, 4});
//     if (font.getDistanceField().type == viewer::DistanceFieldType::None) ... // a plain font
//
// Conventions: `range` is the descriptor's distanceRange, the span of distances the field
// encodes, in atlas pixels. A field counts only with a type and a positive, finite range;
// anything else is no field (None, range 0), and the font draws as a plain bitmap font.
// FieldStyle is how the renderer's shader draws a font's field at one moment (drawText and
// TextBatch take it from the font); a program never needs to make one.
#ifndef VIEWER_FONT_DISTANCE_FIELD_H
#define VIEWER_FONT_DISTANCE_FIELD_H

#include <cmath>

namespace viewer
{

enum class DistanceFieldType
{
    None,  // a plain bitmap font: texels are coverage
    Sdf,   // one channel holds the distance, taken from where coverage is taken
    Psdf,  // the same, a pseudo-distance
    Msdf,  // the median of red, green and blue
    Mtsdf, // msdf for the fill, alpha holding a true distance
};

struct DistanceField
{
    DistanceFieldType type = DistanceFieldType::None;
    float range = 0;
};

inline bool operator==(const DistanceField& a, const DistanceField& b)
{
    return a.type == b.type && a.range == b.range;
}

inline bool operator!=(const DistanceField& a, const DistanceField& b)
{
    return !(a == b);
}

// The field as it counts: None with range 0 unless it has a type and a positive, finite range.
inline DistanceField usableDistanceField(const DistanceField& field)
{
    if (field.type == DistanceFieldType::None || !(field.range > 0) || !std::isfinite(field.range))
        return DistanceField();
    return field;
}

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
};

inline bool operator==(const FieldStyle& a, const FieldStyle& b)
{
    return a.kind == b.kind && a.range == b.range && a.outlineWidth == b.outlineWidth &&
           a.outlineColor[0] == b.outlineColor[0] && a.outlineColor[1] == b.outlineColor[1] &&
           a.outlineColor[2] == b.outlineColor[2] && a.outlineColor[3] == b.outlineColor[3];
}

inline bool operator!=(const FieldStyle& a, const FieldStyle& b)
{
    return !(a == b);
}

} // namespace viewer

#endif // VIEWER_FONT_DISTANCE_FIELD_H
