// HandWrittenText: the peer TextBatch is held against in bench_text: what a program would write by
// hand to draw glyph quads. Each frame writes the quads' vertices (clip-space position and texture
// coordinates as floats, the string's colour as four normalised bytes: 20 bytes), uploads them
// with one glBufferData and draws them with one indexed call; no grouping by page (the
// benchmark's font has one). The quads are laid out once (draw: a program that knows its quads),
// or each frame by layoutTextUtf8 (layAndDraw: the batch's own work but for its machinery).
//
//     HandWrittenText peer;                 // context current
//     peer.lay(font, {{x, y, "text"}, ...});
//     for (each frame)
//         peer.draw(white);                 // or peer.layAndDraw(font, strings, white)
#ifndef BENCH_HAND_WRITTEN_TEXT_H
#define BENCH_HAND_WRITTEN_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/text/TextStyle.h>

struct PlacedText
{
    float x, y;
    std::string text;
};

class HandWrittenText
{
public:
    HandWrittenText();
    ~HandWrittenText();
    HandWrittenText(const HandWrittenText&) = delete;
    HandWrittenText& operator=(const HandWrittenText&) = delete;

    // The strings' quads, as drawTextUtf8 would place them (font at scale 1, angle 0).
    void lay(const BitmapFontData& font, const std::vector<PlacedText>& strings);
    void draw(const float rgba[4]);
    void layAndDraw(const BitmapFontData& font, const std::vector<PlacedText>& strings,
                    const float rgba[4]);
    std::size_t quadCount() const { return quads.size(); }

private:
    struct Vertex
    {
        float x, y, u, v;
        std::uint8_t rgba[4];
    };
    struct Quad
    {
        float x0, y0, x1, y1; // window pixels
        float u0, v0, u1, v1;
    };

    void layQuads(const BitmapFontData& font, const std::vector<PlacedText>& strings);

    std::vector<Quad> quads;
    std::vector<viewer::GlyphQuad> laid;
    std::vector<Vertex> vertices;
    float toClipX = 0, toClipY = 0; // 2 / window size
    unsigned int textureId = 0;
    unsigned int programId = 0, vaoId = 0, vboId = 0, eboId = 0;
};

#endif // BENCH_HAND_WRITTEN_TEXT_H
