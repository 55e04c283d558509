// BitmapCharacter: one glyph's record in a bitmap font's glyph table (see BitmapFontData.h).
// Default construction gives all zeros.
#ifndef VIEWER_TEXT_BITMAP_CHARACTER_H
#define VIEWER_TEXT_BITMAP_CHARACTER_H

namespace viewer
{

struct BitmapCharacter
{
    short x = 0;        // left edge of the glyph's rectangle in the atlas, pixels
    short y = 0;        // top edge, pixels from the atlas's top row
    short width = 0;    // rectangle size, pixels
    short height = 0;   //
    short xoffset = 0;  // pen position to the glyph's left edge
    short yoffset = 0;  // top of the line down to the glyph's top edge
    short xadvance = 0; // how far the pen moves after the glyph
    short page = 0;     // atlas page (index into textureIds)
    float uLeft = 0;    // texture coordinates of the rectangle, set by initUVs;
    float vTop = 0;     // v grows downwards: atlas row 0 is v = 0
    float uRight = 0;   //
    float vBottom = 0;  //
    // The descriptor's channel mask of a file-loaded glyph: 1 blue, 2 green, 4 red or 8 alpha
    // name the one channel of its page that holds it (packed fonts); any other value, 0
    // included, means the page's channels as the descriptor describes them. loadFont leaves it 0.
    short chnl = 0;
    // What a text, XML or JSON descriptor gave beyond the whole numbers above, which are its
    // values rounded (halves away from zero): xoffset + xoffsetFraction is the value as read.
    // 0 for whole numbers, for binary descriptors, for loadFont, and for a value clamped to the
    // 16-bit range. The layout and drawTextUtf8 place glyphs by the sums.
    float xoffsetFraction = 0;
    float yoffsetFraction = 0;
    float xadvanceFraction = 0;
};

} // namespace viewer

// The names the viewer has always used, kept global unless the includer opts out.
#ifndef VIEWER_NO_GLOBAL_NAMES
using viewer::BitmapCharacter;
#endif

#endif // VIEWER_TEXT_BITMAP_CHARACTER_H
