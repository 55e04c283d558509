// FontData: a bitmap font from its files, with no OpenGL and no window system: the descriptor's
// tables (info, common, pages, glyphs with their texture coordinates, kernings, the distance
// field) and every page decoded into a picture in memory. For a renderer of any kind (Vulkan, an
// engine's sprite batch) or a program that only measures text.
//
// Typical use:
//     viewer::FontData font;
//     std::string error;
//     if (!viewer::loadFontData("fonts/sans24.fnt", font, error)) // text, XML, binary or JSON
//         std::cout << error << '\n';
//     std::vector<viewer::GlyphQuad> quads;                        // TextLayout.h
//     viewer::layoutTextUtf8(font, "Hello", viewer::TextStyle(), &quads);
//     // each quad is drawn from font.pagePictures[quad.page] at its texture coordinates
//
// Conventions: the load is BitmapFontData::loadFontFile's without the upload. It refuses what
// that refuses, with the same sentences (prepareFontFile and the page rules of FontPages.h: no
// glyphs, no atlas size, a glyph on a page not named, a page that cannot be found, read or
// decoded, a page of another size than scaleW x scaleH, a page name that leaves the
// descriptor's folder, the pixel limits). Glyph rectangles are clipped to the atlas and their
// texture coordinates set as the renderer sets them (u = x / scaleW, v = y / scaleH, v down).
// Pictures are RGBA, rows from the top.
//
// Failure: false with one sentence in `error` (a shortage of memory is one), `font` left as it
// was. Nothing throws or prints.
#ifndef VIEWER_TEXT_FONT_DATA_H
#define VIEWER_TEXT_FONT_DATA_H

#include <string>
#include <vector>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/FontPages.h>
#include <viewer/text/GlyphTable.h>

namespace viewer
{

// The descriptor's tables, checked, and its pages. Movable, not copyable (pictures are not).
struct FontData : FontDescriptor
{
    std::string folder;                    // the descriptor's, where its pages were found
    std::vector<PagePicture> pagePictures; // index = page, as pageFiles names them
    // characters, kernings and kerningFractions as flat tables, which the layout reads while
    // they match the maps (GlyphTable.h); made by loadFontData. Code that changes the maps
    // afterwards calls glyphs.build(characters, kernings, &kerningFractions) again; until then
    // a change of their entries is noticed and the layout reads the maps, slower, but a glyph
    // changed in place is not.
    GlyphTable glyphs;
};

bool loadFontData(const char* path, FontData& font, std::string& error);

} // namespace viewer

#endif // VIEWER_TEXT_FONT_DATA_H
