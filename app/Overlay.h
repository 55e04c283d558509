// Overlay.h: the text drawn over the scene every frame.
//
//     showInfo();   // called by frame after the cube; leaves the perspective
//                   // projection loaded again
//
// Three white lines in bmFont: the cube's vertex and index counts in the
// top-left corner, a key hint on the bottom edge. Positions are window units,
// origin bottom-left, y up, so the text keeps its size in screen units when
// the framebuffer is larger than the window. showInfo draws them under the
// orthographic projection (toOrtho, Projection.h) and switches back to
// perspective. A window with no area (minimised) gets no text. Nothing here
// fails.
#ifndef VIEWER_OVERLAY_H
#define VIEWER_OVERLAY_H

void showInfo();

// The three lines for a window of width x height screen units, drawn with
// bmFont under the caller's GL state; nothing for a window with no area.
void drawOverlayText(int width, int height);

#endif
