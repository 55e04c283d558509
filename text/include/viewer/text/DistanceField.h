// DistanceField: what a distance-field font's atlas holds and how far its field reaches. A font
// descriptor may say it (JSON "distanceField", XML <distanceField>, a text "distanceField"
// line); a font whose file does not say can be told with BitmapFontData::setDistanceField.
//
//     if (font.distanceField.type == viewer::DistanceFieldType::None) ... // a plain font
//
// Conventions: `range` is the descriptor's distanceRange, the span of distances the field
// encodes, in atlas pixels. A field counts only with a type and a positive, finite range;
// anything else is no field (None, range 0), and the font draws as a plain bitmap font.
#ifndef VIEWER_TEXT_DISTANCE_FIELD_H
#define VIEWER_TEXT_DISTANCE_FIELD_H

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

} // namespace viewer

#endif // VIEWER_TEXT_DISTANCE_FIELD_H
