// PageChannels: what a font page's channels hold and how a glyph is drawn from them, worked out
// without OpenGL from the page's pixels and the descriptor's packed, *Chnl and chnl values.
//
//     bool copies = false;
//     const PageLayout layout = classifyPage(rgba, pixels, copies);
//     ChannelDecode decode;
//     const int slot = decodeSlotOf(glyph.chnl, layout);
//     if (!channelDecodeOf(descriptor, layout, copies, slot, decode, error)) refuse(error);
//
// A page is kept in the fewest channels that hold it exactly: grey (one byte a texel), alpha
// over white (one), grey and alpha (two), RGB (three) or RGBA (four). Sampled, a page gives
// (r, g, b, a) as its file holds them, except that a one-channel page (grey, or alpha over
// white) gives that channel in a and 1 in r, g and b; a page without alpha gives a = 1.
//
// What the channels hold. Each of alphaChnl, redChnl, greenChnl, blueChnl is 0 glyph, 1 outline,
// 2 glyph and outline (below one half the outline alone: outline = min(2v, 1), glyph =
// max(2v - 1, 0)), 3 zero or 4 one; a value outside 0 to 4 counts as 0, as an absent one does.
// - A glyph whose chnl names one channel (1 blue, 2 green, 4 red, 8 alpha; packed fonts) that
//   the page has is drawn from that channel in the text colour: its outline alone where the
//   channel's role is 1, glyph and outline where it is 2, else its glyph (a channel a glyph is
//   named for holds it, whatever zero or one its role claims).
// - Any other glyph (chnl 15, 0, ..., or alpha named on a page without alpha) by the page's
//   roles, the first rule that applies:
//   1. Own colours: packed = 0, red, green and blue all 0 (glyph), the page holds colour (RGB,
//      RGBA, or grey and alpha whose grey is not a copy of its alpha), and alpha is 0, 2 or 4 or
//      absent. The glyph is drawn in the page's colours times the text colour, its coverage its
//      alpha (2: both, decoded) or 1 where it has none or alpha is 4: an RGB page draws opaque.
//   2. The glyph from alpha when the page has alpha and alphaChnl is 0 or 2; else from the
//      colour channels whose role is 0 or 2: their grey (luminance, Rec. 601) when all three
//      say the same, else the first of red, green, blue; else, on a page without alpha whose
//      descriptor puts the glyph in alpha, from its grey. In the text colour.
//   3. The outline from the glyph's channel when its role is 2, else from the first of alpha
//      (if the page has it), red, green and blue whose role is 1.
//   A page whose roles leave neither a glyph nor an outline is refused.
// - Outlines are drawn beneath the glyph in the outline colour, in the same pass.
//
// Failure: channelDecodeOf returns false with a sentence in `error`; nothing throws or prints.
#ifndef VIEWER_TEXT_PAGE_CHANNELS_H
#define VIEWER_TEXT_PAGE_CHANNELS_H

#include <cstddef>
#include <string>
#include <vector>

#include <viewer/text/FontDescriptor.h>

namespace viewer
{

enum class PageLayout
{
    Grey,      // one channel, no alpha
    Alpha,     // white colour channels and an alpha: alpha alone
    GreyAlpha, // equal colour channels and an alpha
    Rgb,       // colour channels that differ, no alpha
    Rgba,
};

// The bytes a texel of the layout takes: 1, 1, 2, 3, 4.
int bytesPerTexel(PageLayout layout);

// Whether a sampled page has an alpha of its own, and red, green and blue of its own.
bool hasAlpha(PageLayout layout);
bool hasColourChannels(PageLayout layout);

// The layout of `pixels` RGBA pixels; alphaCopiesGrey: a grey and alpha page whose grey equals
// its alpha everywhere (a glyph copied into every channel), which holds no colour.
PageLayout classifyPage(const unsigned char* rgba, std::size_t pixels, bool& alphaCopiesGrey);

// The texels of the layout, bytesPerTexel a pixel, in the order red, green, blue, alpha with the
// channels the layout drops left out (grey: the grey; alpha: the alpha; grey and alpha: both).
void packPage(const unsigned char* rgba, std::size_t pixels, PageLayout layout,
              std::vector<unsigned char>& texels);

// Channel numbers of a sampled texel; LUMINANCE weighs red, green and blue.
constexpr int NO_CHANNEL = -1;
constexpr int LUMINANCE = 4;

// How a glyph is drawn from its sampled page.
struct ChannelDecode
{
    int glyph = 3;                // channel of the glyph's coverage, or NO_CHANNEL: glyphConstant
    float glyphConstant = 0;      // the coverage where no channel holds the glyph
    bool glyphAndOutline = false; // the glyph's channel holds both (role 2)
    int outline = NO_CHANNEL;     // channel of the outline, or none
    bool ownColour = false;       // the glyph takes the page's colours, times the text colour

    // A coverage channel in a with no outline and no colour: as every page drew before channels.
    bool plainCoverage() const
    {
        return glyph == 3 && !glyphAndOutline && outline == NO_CHANNEL && !ownColour;
    }
};

inline bool operator==(const ChannelDecode& a, const ChannelDecode& b)
{
    return a.glyph == b.glyph && a.glyphConstant == b.glyphConstant &&
           a.glyphAndOutline == b.glyphAndOutline && a.outline == b.outline &&
           a.ownColour == b.ownColour;
}

inline bool operator!=(const ChannelDecode& a, const ChannelDecode& b)
{
    return !(a == b);
}

// Which of a page's decodes a glyph uses: 0 the page's roles, 1 to 4 red, green, blue and
// alpha alone (its chnl names that channel and the page has it).
constexpr int DECODES_PER_PAGE = 5;
int decodeSlotOf(int chnl, PageLayout layout);

// The decode of glyphs in `slot` on a page of the layout.
bool channelDecodeOf(const FontDescriptor& descriptor, PageLayout layout, bool alphaCopiesGrey,
                     int slot, ChannelDecode& decode, std::string& error);

} // namespace viewer

#endif // VIEWER_TEXT_PAGE_CHANNELS_H
