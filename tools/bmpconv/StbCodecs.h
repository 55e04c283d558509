// The picture formats bmpconv reads and writes through stb (its own unit, compiled without
// our warnings): PNG, TGA, JPEG, GIF (the first frame), PNM and PSD in, PNG out.
//
// Failure: bool results, a sentence in `reason`; nothing here throws or prints.
#ifndef BMPCONV_STB_CODECS_H
#define BMPCONV_STB_CODECS_H

#include <viewer/image/Picture.h>

#include <cstddef>
#include <string>
#include <vector>

// True when the bytes start like a picture stb_image reads, with a size it can tell.
bool stbRecognises(const unsigned char* bytes, std::size_t size);

// Decodes a picture stb_image recognises into RGBA; pictures of more than
// Image::MAX_PICTURE_PIXELS are refused before they are decoded.
bool stbDecode(const unsigned char* bytes, std::size_t size, Image::Picture& picture,
               std::string& reason);

// The picture as a PNG file, RGBA, 8 bits a channel.
bool stbEncodePng(const Image::Picture& picture, std::vector<unsigned char>& out,
                  std::string& reason);

#endif
