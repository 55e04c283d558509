// TextStyle, TextBounds and GlyphQuad, the plain values of the layout,
// moved to the text library (viewer::text, no OpenGL); this path keeps working.
#ifndef VIEWER_FONT_TEXT_STYLE_H
#define VIEWER_FONT_TEXT_STYLE_H

#include <viewer/text/TextStyle.h>

#endif // VIEWER_FONT_TEXT_STYLE_H
