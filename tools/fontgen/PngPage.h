// A page as an 8-bit grey PNG, encoded by stb_image_write.
#ifndef FONTGEN_PNG_PAGE_H
#define FONTGEN_PNG_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height bytes, the top row first. False only when memory runs out.
bool encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height,
                   std::string& png);
// The same for RGBA pages: four bytes a pixel, red first.
bool encodeRgbaPng(const std::vector<std::uint8_t>& pixels, int width, int height,
                   std::string& png);

#endif // FONTGEN_PNG_PAGE_H
