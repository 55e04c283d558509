// Overlay.h: the text drawn over the scene every frame, and the orthographic
// projection it is drawn in.
//
//     showInfo();   // called by frame after the cube; leaves the perspective
//                   // projection loaded again
//
// toOrtho is the counterpart of toPerspective: it refreshes the size
// variables, sets the viewport and loads an orthographic projection in window
// units, origin bottom-left, y up.
#ifndef VIEWER_OVERLAY_H
#define VIEWER_OVERLAY_H

void showInfo();
void toOrtho();

// Loads matrixProjection with the orthographic projection for a window of
// width x height screen units; a window with no area leaves it as it was.
void setOrtho(int width, int height);

#endif
