// A bitmap file decoded by stb_image to RGBA, as a third reader of the encoder's files.
#ifndef STB_DECODE_H
#define STB_DECODE_H

#include "BmpTestFiles.h"

// Empty when stb_image refuses the file.
Bytes stbDecodeRgba(const Bytes& file);

#endif
