// A page as an 8-bit grey or RGBA PNG, deflated by zlib (zlib1g-dev).
//
// zlib rather than stb_image_write: its deflate at a low level is several times as fast as
// stb's for files no larger, and it is the library every PNG reader is built on; libspng would
// only wrap the same zlib calls in a second dependency. Coverage pages go unfiltered: they are
// mostly runs of zeros, which deflate takes better as they are than after PNG's filters (every
// code point of DejaVu Sans at 64 px on 256 x 256 pages, at level 2: 1.87 MB unfiltered, 1.99
// MB with each row's best filter, 1.90 MB from stb_image_write; on one page of 3308 x 3786,
// 2.40 MB unfiltered, 2.52 with the Up filter). Distance fields are smooth ramps, which the filters
// flatten: each row gets the filter whose output sums to the least, as PNG's authors suggest
// (Latin-1 at 42 px, msdf: 217 KB against 335 KB unfiltered and 248 KB from stb). bench/fontgen
// compares the encoders.
#ifndef FONTGEN_PNG_PAGE_H
#define FONTGEN_PNG_PAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height bytes, the top row first; filtered for a distance field's page. A
// large page is deflated in pieces on up to `threads` threads; the bytes do not depend on how
// many. False only when memory runs out.
bool encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png,
                   bool filtered = false, std::size_t threads = 1);
// The same for RGBA pages (distance fields, filtered): four bytes a pixel, red first.
bool encodeRgbaPng(const std::vector<std::uint8_t>& pixels, int width, int height, std::string& png,
                   std::size_t threads = 1);

#endif // FONTGEN_PNG_PAGE_H
