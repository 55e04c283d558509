// A page as an 8-bit grey PNG, deflated by zlib (zlib1g-dev).
//
// zlib rather than stb_image_write: its deflate at a low level is several times as fast as
// stb's for files no larger, and it is the library every PNG reader is built on. libspng would
// only wrap the same zlib calls around a second dependency. Rows go unfiltered: a glyph page is
// mostly runs of zeros, which deflate takes better as they are than after PNG's filters (on
// every code point of DejaVu Sans at 64 px: 1.87 MB at level 2 unfiltered, 2.18 MB with the
// Up filter, 1.90 MB from stb_image_write). bench/fontgen compares the two encoders.
#ifndef FONTGEN_PNG_PAGE_H
#define FONTGEN_PNG_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height bytes, the top row first. False only when memory runs out.
bool encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height,
                   std::string& png);

#endif // FONTGEN_PNG_PAGE_H
