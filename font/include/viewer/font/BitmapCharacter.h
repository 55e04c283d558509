// BitmapCharacter, one glyph's record,
// moved to the text library (viewer::text, no OpenGL); this path keeps working.
#ifndef VIEWER_FONT_BITMAP_CHARACTER_H
#define VIEWER_FONT_BITMAP_CHARACTER_H

#include <viewer/text/BitmapCharacter.h>

#endif // VIEWER_FONT_BITMAP_CHARACTER_H
