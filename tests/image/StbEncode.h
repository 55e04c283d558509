// PNG files made by stb_image_write and JPEG files made by libjpeg, as payloads of the bitmaps
// and icons the tests build.
#ifndef STB_ENCODE_H
#define STB_ENCODE_H

#include "BmpTestFiles.h"

// `pixels` holds width * height * channels bytes (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA).
Bytes stbPng(const Bytes& pixels, int width, int height, int channels);
Bytes libjpegJpeg(const Bytes& rgb, int width, int height, int quality);

#endif
