// The channel-role table without a context: every combination of the descriptor's packed and
// *Chnl values, a glyph's chnl and a page's layout is either a decode that reads only channels
// the page has, or refused with a message; and the layouts keep each page exactly.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/PageChannels.h>

using namespace viewer;

namespace
{

const PageLayout LAYOUTS[] = {PageLayout::Grey, PageLayout::Alpha, PageLayout::GreyAlpha,
                              PageLayout::Rgb, PageLayout::Rgba};

// Whether a sampled channel holds something of the page: a one-channel page samples its channel
// in alpha (red, green and blue read 1 there), an alpha-over-white page reads 1 in red too.
bool readable(int channel, PageLayout layout)
{
    if (channel == LUMINANCE)
        return layout == PageLayout::Rgb || layout == PageLayout::Rgba;
    if (layout == PageLayout::Grey)
        return channel == 3;
    if (layout == PageLayout::Alpha)
        return channel == 0 || channel == 3;
    if (layout == PageLayout::Rgb)
        return channel >= 0 && channel <= 2;
    return channel >= 0 && channel <= 3;
}

// One combination: true when it draws, false when it is refused (with the refusal checked).
bool checkCombination(const FontDescriptor& d, int chnl, PageLayout layout, bool copies)
{
    const std::string what = "packed " + std::to_string(d.packed) + " alphaChnl " +
                             std::to_string(d.alphaChnl) + " rgb " + std::to_string(d.redChnl) +
                             std::to_string(d.greenChnl) + std::to_string(d.blueChnl) + " chnl " +
                             std::to_string(chnl) + " layout " +
                             std::to_string(static_cast<int>(layout));
    const int slot = decodeSlotOf(chnl, layout);
    EXPECT_TRUE(slot >= 0 && slot < DECODES_PER_PAGE) << what;
    ChannelDecode decode;
    std::string error;
    if (!channelDecodeOf(d, layout, copies, slot, decode, error))
    {
        EXPECT_NE(error.find("neither the glyph nor an outline"), std::string::npos) << what;
        EXPECT_EQ(slot, 0) << what; // a glyph naming its channel always draws
        return false;
    }
    if (decode.glyph != NO_CHANNEL)
    {
        EXPECT_TRUE(readable(decode.glyph, layout)) << what;
    }
    if (decode.outline != NO_CHANNEL)
    {
        EXPECT_TRUE(readable(decode.outline, layout)) << what;
    }
    EXPECT_TRUE(decode.glyph != NO_CHANNEL || decode.outline != NO_CHANNEL ||
                decode.glyphConstant == 1)
        << what;
    EXPECT_TRUE(!decode.ownColour || hasColourChannels(layout)) << what;
    return true;
}

TEST(PageChannelsTable, EveryCombinationIsADecodeOfChannelsThePageHasOrARefusal)
{
    // Roles 0 to 4 and two outside the table; every chnl BMFont writes and two it does not.
    const int roles[] = {0, 1, 2, 3, 4, -1, 9};
    const int chnls[] = {0, 1, 2, 4, 8, 15, 3, 255};
    int refused = 0, drawn = 0;
    FontDescriptor d;
    for (int packed : {0, 1})
        for (int a : roles)
            for (int r : roles)
                for (int g : roles)
                    for (int b : roles)
                    {
                        d.packed = packed;
                        d.alphaChnl = a;
                        d.redChnl = r;
                        d.greenChnl = g;
                        d.blueChnl = b;
                        for (int chnl : chnls)
                            for (PageLayout layout : LAYOUTS)
                                for (bool copies : {false, true})
                                    (checkCombination(d, chnl, layout, copies) ? drawn : refused)++;
                    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(drawn, refused);
}

TEST(PageChannelsTable, EachLayoutKeepsItsPageExactly)
{
    const struct
    {
        const char* name;
        std::vector<unsigned char> rgba; // two pixels
        PageLayout layout;
        bool copies;
        std::vector<unsigned char> texels;
    } cases[] = {
        {"grey", {7, 7, 7, 255, 200, 200, 200, 255}, PageLayout::Grey, false, {7, 200}},
        {"alpha over white",
         {255, 255, 255, 0, 255, 255, 255, 90},
         PageLayout::Alpha,
         false,
         {0, 90}},
        {"grey and alpha",
         {10, 10, 10, 0, 30, 30, 30, 40},
         PageLayout::GreyAlpha,
         false,
         {10, 0, 30, 40}},
        {"grey copying alpha",
         {0, 0, 0, 0, 40, 40, 40, 40},
         PageLayout::GreyAlpha,
         true,
         {0, 0, 40, 40}},
        {"RGB", {1, 2, 3, 255, 4, 5, 6, 255}, PageLayout::Rgb, false, {1, 2, 3, 4, 5, 6}},
        {"RGBA", {1, 2, 3, 4, 5, 6, 7, 8}, PageLayout::Rgba, false, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases)
    {
        bool copies = !c.copies;
        EXPECT_EQ(classifyPage(c.rgba.data(), 2, copies), c.layout) << c.name;
        EXPECT_EQ(copies, c.copies) << c.name;
        std::vector<unsigned char> texels;
        packPage(c.rgba.data(), 2, c.layout, texels);
        EXPECT_EQ(texels, c.texels) << c.name;
        EXPECT_EQ(static_cast<int>(texels.size()), 2 * bytesPerTexel(c.layout)) << c.name;
    }
}

} // namespace
