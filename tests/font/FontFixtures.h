// Test fixtures for the font loader: one font held as plain values, written out as a descriptor
// in each of the four formats (text, XML, binary version 3, JSON), and 8-bit or 32-bit BMP
// pages written next to it. The tests, the fuzz seeds and the benchmark share them.
//
//     FontModel font = smallFont();
//     std::string text = writeText(font), xml = writeXml(font), json = writeJson(font);
//     std::vector<unsigned char> binary = writeBinary(font);
#ifndef FONT_TEST_FIXTURES_H
#define FONT_TEST_FIXTURES_H

#include <string>
#include <vector>

struct ModelGlyph
{
    int id, x, y, width, height, xoffset, yoffset, xadvance, page, chnl;
};

struct ModelKerning
{
    int first, second, amount;
};

struct FontModel
{
    int lineHeight = 20, base = 15, scaleW = 64, scaleH = 32;
    int packed = 0, alphaChnl = 0, redChnl = 4, greenChnl = 4, blueChnl = 4;
    std::vector<std::string> pages{"page0.bmp"};
    std::vector<ModelGlyph> glyphs;
    std::vector<ModelKerning> kernings;
    // The distance field as the descriptor writes it ("" for none); the binary format has none.
    std::string fieldType;
    std::string distanceRange;
};

// A few glyphs (ids 0, 65, 66, U+00E9, U+4E2D, U+1F600, U+FFFD), kerning across them, one page.
FontModel smallFont();

// `glyphs` glyphs with ids from 32 up and `kernings` pairs over them, rectangles tiled over a
// 1024 x 1024 page: the size of a large real font.
FontModel largeFont(int glyphs, int kernings);

std::string writeText(const FontModel& font);
std::string writeXml(const FontModel& font);
std::vector<unsigned char> writeBinary(const FontModel& font);
// The layout generators for the web write: members of the top-level object, a `char` string and
// an `index` beside each glyph's fields, info's padding and spacing as arrays.
std::string writeJson(const FontModel& font);

#endif // FONT_TEST_FIXTURES_H
