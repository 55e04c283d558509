// bmpconv's PNG output through stb_image_write (its own unit, compiled without our warnings).
// Inputs are decoded by the codec (Formats.h), not here.
//
// Failure: bool results, a sentence in `reason`; nothing here throws or prints.
#ifndef BMPCONV_STB_CODECS_H
#define BMPCONV_STB_CODECS_H

#include <viewer/image/Picture.h>

#include <cstddef>
#include <string>
#include <vector>

// The picture as a PNG file, RGBA, 8 bits a channel.
bool stbEncodePng(const Image::Picture& picture, std::vector<unsigned char>& out,
                  std::string& reason);

#endif
