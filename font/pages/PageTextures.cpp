/*
 * Chooses, for one glyph, the texture it is drawn from and the entry of its font's decode table it
 * is drawn with, both from the glyph's page and chnl.
 */
#include "PageTextures.h"

#include <cstddef>

#include <viewer/text/FontPages.h>

namespace viewer
{

unsigned int glyphTextureOf(const std::vector<unsigned int>& pageTextures,
                            const std::vector<unsigned int>& channelTextures,
                            const BitmapCharacter& glyph)
{
    unsigned int textureId = pageTextures[static_cast<std::size_t>(glyph.page)];
    const int channel = singleChannelOf(glyph.chnl);
    if (channel >= 0)
    {
        const std::size_t channelIndex = channelPlaneIndex(glyph.page, channel);
        // A plane may have no texture, its entry 0 or past the table's end; the glyph then keeps
        // its page's texture.
        if (channelIndex < channelTextures.size() && channelTextures[channelIndex] != 0)
            textureId = channelTextures[channelIndex];
    }
    return textureId;
}

std::size_t decodeIndexOf(const BitmapFontData& font, const BitmapCharacter& glyph)
{
    if (font.pageDecodes.empty())
        return NO_DECODE;
    const std::size_t page = static_cast<std::size_t>(glyph.page);
    // Dividing this index by DECODES_PER_PAGE gives the page back, which fieldStyleOf relies on.
    return page * DECODES_PER_PAGE +
           static_cast<std::size_t>(decodeSlotOf(glyph.chnl, font.pageLayouts[page]));
}

} // namespace viewer
