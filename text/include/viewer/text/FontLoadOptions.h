// FontLoadOptions: how a font is loaded from its files (BitmapFontData::loadFontFile, and its
// two steps: viewer::loadFontData, then BitmapFontData::loadFont of the FontData).
//
//     viewer::FontLoadOptions options;
//     options.distanceField = {viewer::DistanceFieldType::Msdf, 4}; // a text descriptor that
//     font.loadFontFile("fonts/sans.fnt", options);                 // does not say
//
// The default options load a font as loadFontFile(path) does. loadFontData keeps the field in
// the FontData; the upload takes the field where the FontData states none, and the mipmaps.
#ifndef VIEWER_TEXT_FONT_LOAD_OPTIONS_H
#define VIEWER_TEXT_FONT_LOAD_OPTIONS_H

#include <viewer/text/DistanceField.h>

namespace viewer
{

struct FontLoadOptions
{
    // The field the pages hold when the file says nothing; a field the file states wins. One
    // without a type or a positive, finite range is none.
    DistanceField distanceField;
    // Text drawn smaller than its font: plain pages get mipmaps and are sampled several times a
    // pixel, distance fields are sampled several times a pixel. Off, such text is drawn with one
    // linear sample a pixel, as before. At its size and larger nothing differs.
    bool mipmaps = true;
};

} // namespace viewer

#endif // VIEWER_TEXT_FONT_LOAD_OPTIONS_H
