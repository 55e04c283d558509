// What a page's channels hold (PageChannels.h): the layout a page is kept in and the decode a
// glyph is drawn with.
#include <viewer/text/PageChannels.h>

namespace viewer
{

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

// The descriptor's channel roles.
constexpr int GLYPH = 0;
constexpr int OUTLINE = 1;
constexpr int BOTH = 2;
constexpr int ONE = 4;

// Values outside 0 to 4 count as GLYPH, so 7 becomes 0. A 3 passes unchanged and, matching none of
// the constants, holds neither glyph nor outline.
int roleOf(int value)
{
    return value >= 0 && value <= 4 ? value : GLYPH;
}

bool holdsGlyph(int role)
{
    return role == GLYPH || role == BOTH;
}

// The sampled channel a colour channel (0 red, 1 green, 2 blue) of the page is read from: a grey
// page holds its grey in a, an alpha page's colour reads 1 in r, g and b.
int sampledColour(PageLayout layout, int channel)
{
    switch (layout)
    {
    case PageLayout::Grey:
        return 3;
    case PageLayout::Alpha:
        return 0;
    case PageLayout::GreyAlpha:
    case PageLayout::Rgb:
    case PageLayout::Rgba:
        break;
    }
    return channel;
}

// The page's grey: its one channel, or the luminance of its colours.
int greyOf(PageLayout layout)
{
    // Only RGB and RGBA pages can differ between colours and need the luminance. Grey gives 3,
    // GreyAlpha and Alpha give 0.
    return layout == PageLayout::Rgb || layout == PageLayout::Rgba ? LUMINANCE
                                                                   : sampledColour(layout, 0);
}

std::string rolesText(const FontDescriptor& d)
{
    return "alphaChnl=" + std::to_string(d.alphaChnl) + " redChnl=" + std::to_string(d.redChnl) +
           " greenChnl=" + std::to_string(d.greenChnl) + " blueChnl=" + std::to_string(d.blueChnl);
}

const char* layoutName(PageLayout layout)
{
    switch (layout)
    {
    case PageLayout::Grey:
        return "grey";
    case PageLayout::Alpha:
        return "white with alpha";
    case PageLayout::GreyAlpha:
        return "grey with alpha";
    case PageLayout::Rgb:
        return "RGB";
    case PageLayout::Rgba:
        break;
    }
    return "RGBA";
}

} // namespace

// ---------------------------------------------------------------------------
// Layouts
// ---------------------------------------------------------------------------
int bytesPerTexel(PageLayout layout)
{
    switch (layout)
    {
    case PageLayout::Grey:
    case PageLayout::Alpha:
        return 1;
    case PageLayout::GreyAlpha:
        return 2;
    case PageLayout::Rgb:
        return 3;
    case PageLayout::Rgba:
        break;
    }
    return 4;
}

bool hasAlpha(PageLayout layout)
{
    return layout == PageLayout::Alpha || layout == PageLayout::GreyAlpha ||
           layout == PageLayout::Rgba;
}

bool hasColourChannels(PageLayout layout)
{
    return layout == PageLayout::GreyAlpha || layout == PageLayout::Rgb ||
           layout == PageLayout::Rgba;
}

// One pass gathers four facts, and the order of the tests below then decides. An opaque white page
// is Grey, not Alpha, because opaque is asked before white; zero pixels also give Grey.
// alphaCopiesGrey is set only with GreyAlpha: texels of 80, 80, 80, 80 alone give GreyAlpha with
// it true.
PageLayout classifyPage(const unsigned char* rgba, std::size_t pixels, bool& alphaCopiesGrey)
{
    bool opaque = true, grey = true, white = true, copies = true;
    for (std::size_t i = 0; i < pixels; ++i)
    {
        const unsigned char* p = rgba + i * 4;
        opaque = opaque && p[3] == 255;
        grey = grey && p[0] == p[1] && p[1] == p[2];
        white = white && p[0] == 255 && p[1] == 255 && p[2] == 255;
        copies = copies && p[0] == p[3];
    }
    alphaCopiesGrey = false;
    if (!grey)
        return opaque ? PageLayout::Rgb : PageLayout::Rgba;
    if (opaque)
        return PageLayout::Grey;
    if (white)
        return PageLayout::Alpha;
    alphaCopiesGrey = copies;
    return PageLayout::GreyAlpha;
}

// Expects the layout classifyPage found for the same texels, since the channels left out are then
// known: equal colours, white, or an alpha of 255. With another layout their values would be lost.
void packPage(const unsigned char* rgba, std::size_t pixels, PageLayout layout,
              std::vector<unsigned char>& texels)
{
    const std::size_t bytes = static_cast<std::size_t>(bytesPerTexel(layout));
    texels.resize(pixels * bytes);
    unsigned char* out = texels.data();
    for (std::size_t i = 0; i < pixels; ++i, out += bytes)
    {
        const unsigned char* p = rgba + i * 4;
        switch (layout)
        {
        case PageLayout::Grey:
            out[0] = p[0];
            break;
        case PageLayout::Alpha:
            out[0] = p[3];
            break;
        case PageLayout::GreyAlpha:
            out[0] = p[0];
            out[1] = p[3];
            break;
        case PageLayout::Rgb:
        case PageLayout::Rgba:
            for (std::size_t c = 0; c < bytes; ++c)
                out[c] = p[c];
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Decodes
// ---------------------------------------------------------------------------
int decodeSlotOf(int chnl, PageLayout layout)
{
    // Slots 1 to 4 stand for red, green, blue and alpha; slot 0 leaves the choice to the page's
    // roles. A chnl of 8 on a page without alpha falls back to slot 0, and preparePage repeats
    // that rule when it decides which slots are needed.
    switch (chnl)
    {
    case 4:
        return 1;
    case 2:
        return 2;
    case 1:
        return 3;
    case 8:
        return hasAlpha(layout) ? 4 : 0;
    default:
        return 0;
    }
}

// Slots 1 to 4 read the named channel and cannot fail. Slot 0 tries, in order, a page with colours
// of its own, a glyph in alpha, a glyph in the colours, and the grey in place of a missing alpha.
// It fails only when neither glyph nor outline is found.
bool channelDecodeOf(const FontDescriptor& descriptor, PageLayout layout, bool alphaCopiesGrey,
                     int slot, ChannelDecode& decode, std::string& error)
{
    decode = ChannelDecode();
    const int roles[4] = {roleOf(descriptor.redChnl), roleOf(descriptor.greenChnl),
                          roleOf(descriptor.blueChnl), roleOf(descriptor.alphaChnl)};
    const bool alpha = hasAlpha(layout);
    if (slot >= 1 && slot <= 4)
    {
        // The glyph names this channel: it is there, whatever zero or one the role claims.
        const int channel = slot - 1;
        // Alpha is sampled from 3 in any layout, while a colour goes through sampledColour: on a
        // grey page, slot 1 reads 3 as well.
        const int sampled = channel == 3 ? 3 : sampledColour(layout, channel);
        if (roles[channel] == OUTLINE)
        {
            decode.glyph = NO_CHANNEL;
            decode.outline = sampled;
        }
        else
        {
            decode.glyph = sampled;
            decode.glyphAndOutline = roles[channel] == BOTH;
        }
        return true;
    }

    // A grey that equals its alpha in each texel adds nothing to it, so such a page is not treated
    // as coloured.
    const bool colourful = layout == PageLayout::Rgb || layout == PageLayout::Rgba ||
                           (layout == PageLayout::GreyAlpha && !alphaCopiesGrey);
    const bool colourIsGlyph = roles[0] == GLYPH && roles[1] == GLYPH && roles[2] == GLYPH;
    // An alpha that holds only the outline fails this test and goes on to the role search below.
    // An RGB page with all roles 0 and packed 0 passes: it has no channel to take the glyph's
    // shape from, so the shape is the constant 1.
    if (descriptor.packed == 0 && colourIsGlyph && colourful &&
        (!alpha || holdsGlyph(roles[3]) || roles[3] == ONE))
    {
        decode.ownColour = true;
        if (alpha && roles[3] != ONE)
        {
            decode.glyph = 3;
            decode.glyphAndOutline = roles[3] == BOTH;
            if (decode.glyphAndOutline)
                decode.outline = 3;
        }
        else
        {
            decode.glyph = NO_CHANNEL;
            decode.glyphConstant = 1;
        }
        return true;
    }

    // Alpha wins over the colour channels when both are said to hold the glyph.
    if (alpha && holdsGlyph(roles[3]))
    {
        decode.glyph = 3;
        decode.glyphAndOutline = roles[3] == BOTH;
    }
    else
    {
        int first = NO_CHANNEL;
        for (int c = 0; c < 3 && first == NO_CHANNEL; ++c)
            first = holdsGlyph(roles[c]) ? c : NO_CHANNEL;
        // Equal roles mean the three colours hold one picture, read as the page's grey; otherwise
        // only the first channel with the glyph is read. With redChnl=1, greenChnl=0 and
        // blueChnl=0 on an RGB page without alpha, the glyph comes from 1 and the outline, found
        // below, from 0.
        const bool alike = roles[0] == roles[1] && roles[1] == roles[2];
        if (first != NO_CHANNEL)
        {
            decode.glyph = alike ? greyOf(layout) : sampledColour(layout, first);
            decode.glyphAndOutline = roles[first] == BOTH;
        }
        else if (!alpha && holdsGlyph(roles[3]))
        {
            // The glyph is said to be in an alpha the page does not have: its grey holds it.
            decode.glyph = greyOf(layout);
            decode.glyphAndOutline = roles[3] == BOTH;
        }
        else
            decode.glyph = NO_CHANNEL;
    }
    // Has to follow the choice of the glyph, whose channel a combined role shares. Otherwise an
    // outline in alpha is preferred to one in the colours.
    if (decode.glyphAndOutline)
        decode.outline = decode.glyph;
    else if (alpha && roles[3] == OUTLINE)
        decode.outline = 3;
    else
    {
        for (int c = 0; c < 3 && decode.outline == NO_CHANNEL; ++c)
            decode.outline = roles[c] == OUTLINE ? sampledColour(layout, c) : NO_CHANNEL;
    }
    // With all four roles at 4, for example, nothing is found and slot 0 is refused.
    if (decode.glyph == NO_CHANNEL && decode.outline == NO_CHANNEL)
    {
        error = "The descriptor's channels (" + rolesText(descriptor) +
                ") hold neither the glyph nor an outline of a " + layoutName(layout) + " page.";
        return false;
    }
    return true;
}

} // namespace viewer
