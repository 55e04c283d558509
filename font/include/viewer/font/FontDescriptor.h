// FontDescriptor, the descriptor readers of all four formats,
// moved to the text library (viewer::text, no OpenGL); this path keeps working.
#ifndef VIEWER_FONT_FONT_DESCRIPTOR_H
#define VIEWER_FONT_FONT_DESCRIPTOR_H

#include <viewer/text/FontDescriptor.h>

#endif // VIEWER_FONT_FONT_DESCRIPTOR_H
