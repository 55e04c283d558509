// FontData: a bitmap font from its files, with no OpenGL and no window system: the descriptor's
// tables (info, common, pages, glyphs with their texture coordinates, kernings, the distance
// field) and every page decoded and kept in memory in its channels. For a renderer of any kind
// (Vulkan, an engine's sprite batch) or a program that only measures text.
//
// Typical use:
//     viewer::FontData font;
//     std::string error;
//     if (!viewer::loadFontData("fonts/sans24.fnt", font, error)) // text, XML, binary or JSON
//         std::cout << error << '\n';
//     std::vector<viewer::GlyphQuad> quads;                        // TextLayout.h
//     viewer::layoutTextUtf8(font, "Hello", viewer::TextStyle(), &quads);
//     // each quad is drawn from font.pages[quad.page] at its texture coordinates:
//     const viewer::FontPage& page = font.pages[0]; // page.layout: grey, ..., RGBA
//     upload(page.width, page.height, page.layout, page.pixels());
//
//     viewer::FontLoadOptions options;               // a text descriptor with no field line
//     options.distanceField = {viewer::DistanceFieldType::Msdf, 4};
//     viewer::loadFontData("fonts/sans-msdf.fnt", options, font, error);
//
// Conventions: the load is BitmapFontData::loadFontFile's without the upload (loadFontFile is
// loadFontData's two steps, prepareFontFile and loadFontPages, then BitmapFontData::loadFont of
// the result). It refuses what that refuses, with the same sentences (prepareFontFile and the
// page rules of FontPages.h: no glyphs, no atlas size, a glyph on a page not named, a page that
// cannot be found, read or decoded, a page of another size than scaleW x scaleH, a page name
// that leaves the descriptor's folder, the pixel limits, channel roles that leave a glyph
// neither glyph nor outline). Glyph rectangles are clipped to the atlas and their texture
// coordinates set as the renderer sets them (u = x / scaleW, v = y / scaleH, v down).
// Each page is kept in the fewest channels that hold it exactly (FontPage, PageChannels.h): a
// grey page takes one byte a texel, four 2048 x 2048 grey pages 16 MiB. A grey PNG page (as
// generators write them) is decoded straight to its one byte a texel; any other page is decoded
// to RGBA first, one page at a time, and kept in its channels.
// Options (FontLoadOptions.h): the distance field to use when the file states none (a field the
// file states wins), kept in the font's distanceField; mipmaps concern only the upload.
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
    std::string folder;          // the descriptor's, where its pages were found
    std::vector<FontPage> pages; // index = page, as pageFiles names them
    // characters, kernings and kerningFractions as flat tables, which the layout reads while
    // they match the maps (GlyphTable.h); made by loadFontData and loadFontPages. Code that
    // inserts or erases entries of the maps afterwards calls glyphs.build(characters, kernings,
    // &kerningFractions) again; until then the change is noticed and the layout reads the maps,
    // slower. A glyph changed in place is seen: the table points at the maps' glyphs.
    GlyphTable glyphs;
};

bool loadFontData(const char* path, FontData& font, std::string& error);
bool loadFontData(const char* path, const FontLoadOptions& options, FontData& font,
                  std::string& error);

// loadFontData's second step: every page of a prepared font (prepareFontFile) decoded and kept,
// the tables moved into `font`. On failure `font` is left as it was, and `prepared` too.
bool loadFontPages(PreparedFont& prepared, FontData& font, std::string& error);

} // namespace viewer

#endif // VIEWER_TEXT_FONT_DATA_H
