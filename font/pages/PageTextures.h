// PageTextures: which texture a glyph is drawn with and which of its page's decodes
// (<viewer/text/PageChannels.h>), shared by drawText and TextBatch. A page is made without
// OpenGL by the text library (<viewer/text/FontPages.h>); here it is a texture. Private to the
// font library.
#ifndef VIEWER_FONT_PAGE_TEXTURES_H
#define VIEWER_FONT_PAGE_TEXTURES_H

#include <cstddef>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/text/BitmapCharacter.h>

namespace viewer
{

// No decode: the font's own atlas (loadFont), drawn as coverage in alpha.
constexpr std::size_t NO_DECODE = static_cast<std::size_t>(-1);
// Before a text's first glyph: no decode's uniforms are set yet.
constexpr std::size_t NO_UNIFORMS = static_cast<std::size_t>(-2);

// The texture a glyph is drawn with: its page's, or the channel plane of a packed glyph where
// that plane has one. The page must index pageTextures.
unsigned int glyphTextureOf(const std::vector<unsigned int>& pageTextures,
                            const std::vector<unsigned int>& channelTextures,
                            const BitmapCharacter& glyph);

// The index into font.pageDecodes a glyph is drawn with, or NO_DECODE for a font without
// decodes. The page must index font.pageLayouts where there are decodes.
std::size_t decodeIndexOf(const BitmapFontData& font, const BitmapCharacter& glyph);

} // namespace viewer

#endif // VIEWER_FONT_PAGE_TEXTURES_H
