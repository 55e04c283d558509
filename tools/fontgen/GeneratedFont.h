// GeneratedFont: what fontgen renders from a face, before it is written out. Both layouts (the
// viewer's built-in font and the general packed one) fill it; the writers read it.
//
// Conventions: pixels are `channels` bytes each, coverage (0 empty, 255 full) or a distance field
// (RGBA for the multi-channel kinds), rows top first; glyph
// positions are those of the BMFont descriptor (x, y of the cell on its page, offsets from the pen
// on the top of the line). Glyphs are sorted by ascending id, kerning pairs by first then second.
#ifndef FONTGEN_GENERATED_FONT_H
#define FONTGEN_GENERATED_FONT_H

#include <cstdint>
#include <string>
#include <vector>

struct Glyph
{
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int xoffset = 0, yoffset = 0, xadvance = 0;
    double exactAdvance = 0; // xadvance unrounded, for --float-metrics
    int page = 0;
    int chnl = 15; // BMFont's channel bits: 15 all, 1 blue, 2 green, 4 red, 8 alpha
    std::vector<std::uint8_t> pixels; // width x height x the font's channels, top row first
};

struct KerningPair
{
    int first, second, amount;
    double exact; // the amount unrounded, for --float-metrics
};

struct GeneratedFont
{
    // The "info" line.
    std::string face; // printable ASCII, no double quote
    int size = 0;
    bool bold = false, italic = false, smooth = false;
    int padding[4] = {0, 0, 0, 0}; // up, right, down, left
    // Non-zero: the pages hold signed distance fields of fieldType ("sdf", "psdf", "msdf",
    // "mtsdf") spanning this many pixels, edge at 128.
    int distanceRange = 0;
    std::string fieldType;
    int spacing[2] = {1, 1}; // horizontal, vertical

    // The "common" line. The channel values are BMFont's: 0 glyph, 1 outline, 3 zero, 4 one.
    int lineHeight = 0, base = 0;
    int pageWidth = 0, pageHeight = 0;
    int alphaChannel = 0, redChannel = 0, greenChannel = 0, blueChannel = 0;
    // Bytes per texel of the pages: 1 (grey) or 4 (RGBA).
    int channels = 1;
    // Each glyph in one channel of an RGBA page, named by its chnl.
    bool packed = false;
    // Advances written with their fractions.
    bool floatMetrics = false;

    std::vector<Glyph> glyphs;
    std::vector<KerningPair> kernings;
    // The pages are drawn from the glyphs when they are written (drawPage), one at a time.
    int pageCount = 0;

    // Comment lines for the C++ source, telling where the font comes from.
    std::vector<std::string> origin;
    // Only 0 and 255 occur in the pages.
    bool hardEdges = false;
    // The C++ source is the viewer's built-in font: it includes its hand-written header.
    bool builtIn = false;
};

// A glyph's xadvance and a pair's amount as the descriptor writes them: whole, or with their
// fractions ("9.375").
std::string advanceText(const GeneratedFont& font, const Glyph& glyph);
std::string amountText(const GeneratedFont& font, const KerningPair& pair);

#endif // FONTGEN_GENERATED_FONT_H
