// PageTextures: which texture a glyph is drawn with, shared by drawText and TextBatch. A page's
// planes are made without OpenGL by the text library (<viewer/text/FontPages.h>); here they are
// textures. Private to the font library.
#ifndef VIEWER_FONT_PAGE_TEXTURES_H
#define VIEWER_FONT_PAGE_TEXTURES_H

#include <vector>

#include <viewer/text/BitmapCharacter.h>

namespace viewer
{

// The texture a glyph is drawn with: its page's, or the channel plane of a packed glyph where
// that plane has one. The page must index pageTextures.
unsigned int glyphTextureOf(const std::vector<unsigned int>& pageTextures,
                            const std::vector<unsigned int>& channelTextures,
                            const BitmapCharacter& glyph);

} // namespace viewer

#endif // VIEWER_FONT_PAGE_TEXTURES_H
