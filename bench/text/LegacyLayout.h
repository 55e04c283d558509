// LegacyLayout: the layout before the Unicode rules (line breaks at U+0020 only, left to right,
// Left, Center and Right), the peer bench_layout measures the new rules against.
#ifndef BENCH_LEGACY_LAYOUT_H
#define BENCH_LEGACY_LAYOUT_H

#include <vector>

#include <viewer/text/TextLayout.h>

namespace viewer
{

class LegacySink
{
public:
    virtual void beginLine(float originX, float originY) = 0;
    virtual void addGlyph(const LaidGlyph& glyph) = 0;

protected:
    ~LegacySink() = default;
};

TextBounds legacyLayoutTextUtf8(const LayoutFont& font, const char* text, const TextStyle& style,
                                std::vector<GlyphQuad>* quads);

} // namespace viewer

#endif // BENCH_LEGACY_LAYOUT_H
