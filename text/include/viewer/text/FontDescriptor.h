// FontDescriptor: the contents of a BMFont descriptor file, read from its bytes in any of its
// four formats, with no OpenGL and no file access. BitmapFontData::loadFontFile builds on it;
// it is also usable alone, to inspect a font.
//
// Typical use:
//     FontDescriptor font;
//     std::string error;
//     if (!parseFontDescriptor(bytes, size, font, error))
//         report(error);
//     for (const auto& [id, glyph] : font.characters) ...
//
// Formats, told apart by content: binary when the bytes begin with "BMF" (version 3 only);
// otherwise, after an optional UTF-8 byte order mark and blanks, XML when the first byte is '<',
// JSON when it is '{', and the AngelCode text format else. Each gives the same tables for the
// same font.
//
// Conventions:
// - Text: lines end at LF, CR or CR LF; fields are separated by runs of blanks (space, tab);
//   blank lines, '#' comment lines and unknown records or keys are skipped. A value may stand
//   after blanks (`id=  32`); a quoted value ends at the first '"' followed by a blank or the end
//   of the line, so `letter="""` holds one '"' and no escape is interpreted. Numbers are an
//   optional sign, digits and an optional fraction, rounded to the nearest integer (halves away
//   from zero); trailing text is ignored (`12px` is 12); a value with no digit leaves the field
//   as if absent. Glyph offsets and advances, kerning amounts, lineHeight and base also keep
//   what they had beyond the integer (the *Fraction members), unless the value clamps.
// - XML: elements are recognised by name wherever they stand (font, common, pages, page, chars,
//   char, kernings, kerning, distanceField); comments, processing instructions and declarations
//   are skipped; attribute values take the entities &lt; &gt; &amp; &quot; &apos; and &#N; /
//   &#xN; (others stay as written). Values convert as in the text format. Documents as tools
//   write them are read as a stream, costing nothing beyond the tables; one holding a DOCTYPE,
//   CDATA, a NUL byte, a name beyond ASCII, nesting deeper than 256 or a malformed tag is read
//   by pugixml's tree instead, which costs several times its size and is refused past
//   MAX_XML_TREE_BYTES before it is built. Either way a document pugixml cannot parse whole (a
//   NUL byte ends it) is read up to its first fault; an element whose start tag the fault or the
//   end of the file cuts is not read at all.
// - JSON (read with nlohmann's JSON): the members `info`, `common`, `distanceField` (objects),
//   `pages` (file names), `chars` and `kernings` (arrays of objects) of the top-level object, in
//   any order; a member of a record takes the name the text format gives its key. Numbers may be
//   fractional and round as text numbers do; a number written as a string converts as text, true
//   and false are 1 and 0; other members and values are skipped. The chars count is the length
//   of `chars`.
// - Binary: the five block types of version 3; blocks of other types are skipped.
// - The info record (text and XML `info`, JSON `info`, the binary info block): face and charset
//   as written, the numbers as other numbers; padding ("up,right,down,left") and spacing
//   ("horizontal,vertical") as comma lists (JSON: arrays), a missing or unreadable item left 0.
// - A char record needs an id in 0..0x10FFFF and a kerning record a first, a second and an
//   amount, with both ids in that range; records without them are dropped. A later record for
//   the same id or pair replaces the earlier one. Glyph fields and amounts clamp to 16 bits.
// - The distance field: fieldType (sdf, psdf, msdf, mtsdf) and distanceRange (fractions kept);
//   a record without a known type and a positive range says nothing. The binary format holds
//   none.
// - Counts announced by the descriptor (chars count, kernings count, pages) bound nothing and
//   reserve nothing; page ids from 0 to MAX_FONT_PAGES - 1 are kept, others dropped (an id of
//   MAX_FONT_PAGES or more sets namesTooManyPages, which the font loader refuses).
//
// Failure: parseFontDescriptor returns false with a sentence in `error` for a binary file whose
// structure is broken (a wrong version, a block that overruns the file or is not whole), for
// JSON that is not well-formed (where, and the parser's reason), for a JSON page name holding
// a NUL character (a file name would end there), for an XML document for the tree larger than
// MAX_XML_TREE_BYTES, and when memory runs out; text content never fails here. `font` is reset
// first and holds, on failure, what was read before the fault. Nothing throws or prints.
#ifndef VIEWER_TEXT_FONT_DESCRIPTOR_H
#define VIEWER_TEXT_FONT_DESCRIPTOR_H

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <viewer/text/BitmapCharacter.h>
#include <viewer/text/DistanceField.h>

namespace viewer
{

constexpr int MAX_FONT_PAGES = 256;
constexpr int MAX_CHARACTER_ID = 0x10FFFF;
// The largest XML descriptor read by pugixml's tree (see the conventions).
constexpr std::size_t MAX_XML_TREE_BYTES = std::size_t(16) << 20;

enum class FontFormat
{
    Text,
    Xml,
    Binary,
    Json
};

// The info record: how the font was made. It bounds nothing; BitmapFontData::setPixelSize scales
// by its size.
struct FontInfo
{
    std::string face;
    int size = 0; // pixels per em; negative: BMFont's "match char height", counted by magnitude
    int bold = 0;
    int italic = 0;
    std::string charset;
    int unicode = 0;
    int stretchH = 0;              // percent
    int smooth = 0;                // 1: smoothed
    int aa = 0;                    // supersampling level, 1 for none
    int padding[4] = {0, 0, 0, 0}; // up, right, down, left
    int spacing[2] = {0, 0};       // horizontal, vertical
    int outline = 0;               // pixels
};

struct FontDescriptor
{
    FontFormat format = FontFormat::Text;
    int lineHeight = 0;
    int base = 0;
    float lineHeightFraction = 0; // beyond the rounded value, as for glyphs (BitmapCharacter.h)
    float baseFraction = 0;
    int scaleW = 0; // atlas page size in pixels, as the common record gives it
    int scaleH = 0;
    int pages = 0; // as announced; pageFiles is what counts
    int packed = 0;
    // What each channel of a page holds: 0 glyph, 1 outline, 2 glyph and outline, 3 zero, 4 one.
    int alphaChnl = 0;
    int redChnl = 0;
    int greenChnl = 0;
    int blueChnl = 0;
    int characterCount = 0;             // announced by "chars count" (JSON: the chars given)
    bool hasCommon = false;             // a common record was read
    std::vector<std::string> pageFiles; // index = page id; "" where no page of that id was given
    bool namesTooManyPages = false;     // a page id of MAX_FONT_PAGES or more was given (dropped)
    std::map<int, BitmapCharacter> characters; // texture coordinates left 0
    std::map<std::pair<int, int>, short> kernings;
    // The pairs whose amount was read with a fraction: what it has beyond the rounded amount.
    std::map<std::pair<int, int>, float> kerningFractions;
    viewer::DistanceField distanceField; // None unless the descriptor says
    FontInfo info;                       // as the info record gives it
};

FontFormat detectFontFormat(const unsigned char* bytes, std::size_t size);

bool parseFontDescriptor(const unsigned char* bytes, std::size_t size, FontDescriptor& font,
                         std::string& error);

} // namespace viewer

#endif // VIEWER_TEXT_FONT_DESCRIPTOR_H
