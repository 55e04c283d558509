// What bmpconv does to a picture between reading and writing it, and the output forms that
// are more than a call into the codec: colours reduced to a palette (libimagequant), alpha
// composited over a background, a PNG in the smallest form that holds the picture exactly
// (libspng), a JPEG (libjpeg), and what --info says of a picture beyond its bitmap fields.
//
// Failure: bool results, a sentence in `reason`; nothing here throws. printPictureInfo
// writes to standard output, as --info does.
#ifndef BMPCONV_PICTURE_WORK_H
#define BMPCONV_PICTURE_WORK_H

#include <viewer/image/Picture.h>

#include <cstddef>
#include <string>
#include <vector>

// Reduces the picture to at most `colours` colours (2 to 256, alpha included), with
// Floyd-Steinberg error diffusion or none.
bool quantise(Image::Picture& picture, int colours, bool dither, std::string& reason);

// "#RGB", "#RRGGBB" (the # may be left out) or one of a few names (black, white, red, green,
// blue, grey or gray, yellow, cyan, magenta), to red, green, blue.
bool parseColour(const std::string& text, unsigned char rgb[3]);

// Every pixel over the background colour, opaque afterwards.
void composite(Image::Picture& picture, const unsigned char rgb[3]);

// The smallest of the PNG forms that hold every pixel exactly: grey, grey and alpha, RGB or
// RGBA at 8 bits, or a palette of 1, 2, 4 or 8 bits (with alpha in tRNS) when the picture
// has at most 256 colours.
bool encodeSmallestPng(const Image::Picture& picture, std::vector<unsigned char>& out,
                       std::string& reason);

// The picture's red, green and blue as a baseline JPEG of `quality` (1 to 100); alpha is not
// written (the caller composites or refuses it first).
bool encodeJpeg(const Image::Picture& picture, int quality, std::vector<unsigned char>& out,
                std::string& reason);

// --info's lines for a picture of another format (PNG, JPEG, GIF, TGA, PNM, PSD, icons and
// cursors): the format, the size and depth its header states, an icon's images.
void printPictureInfo(const unsigned char* bytes, std::size_t size);

#endif
