// Overlay.h: the text drawn over the scene every frame, and the orthographic
// projection it is drawn in.
//
//     showInfo();   // called by frame after the cube; leaves the perspective
//                   // projection loaded again
//
// Three white lines in bmFont: the cube's vertex and index counts in the
// top-left corner, a key hint on the bottom edge. Positions are window units,
// origin bottom-left, y up, so the text keeps its size in screen units when
// the framebuffer is larger than the window. toOrtho is the counterpart of
// toPerspective: it refreshes the size variables, sets the viewport and loads
// an orthographic projection in those units. A window with no area
// (minimised) gets no text and keeps its projection. Nothing here fails.
#ifndef VIEWER_OVERLAY_H
#define VIEWER_OVERLAY_H

void showInfo();
void toOrtho();

// The three lines for a window of width x height screen units, drawn with
// bmFont under the caller's GL state; nothing for a window with no area.
void drawInfo(int width, int height);

// Loads matrixProjection with the orthographic projection for a window of
// width x height screen units; a window with no area leaves it as it was.
void setOrtho(int width, int height);

#endif
