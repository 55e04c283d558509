// What the font loader takes, so that fontgen never writes a font the loader refuses: the text
// library's own limits, under the names fontgen's messages use.
#ifndef FONTGEN_LOADER_LIMITS_H
#define FONTGEN_LOADER_LIMITS_H

#include <cstddef>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/FontPages.h>

constexpr int LOADER_MAX_PAGES = viewer::MAX_FONT_PAGES;
constexpr std::size_t LOADER_MAX_FILE_BYTES = viewer::MAX_FONT_FILE_BYTES; // a descriptor, a page
constexpr long long LOADER_MAX_PAGE_PIXELS = viewer::MAX_PAGE_PIXELS;      // one page
constexpr long long LOADER_MAX_FONT_PIXELS = viewer::MAX_FONT_PIXELS;      // all pages together

#endif // FONTGEN_LOADER_LIMITS_H
