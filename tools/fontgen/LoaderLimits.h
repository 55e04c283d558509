// What the font loader takes, so that fontgen never writes a font the loader refuses. The page
// count is the loader's own public constant; the other limits are private to it
// (font/FontPages.h: MAX_FONT_FILE_BYTES, MAX_PAGE_PIXELS, MAX_FONT_PIXELS) and are repeated
// here: change both together.
#ifndef FONTGEN_LOADER_LIMITS_H
#define FONTGEN_LOADER_LIMITS_H

#include <cstddef>

#include <viewer/font/FontDescriptor.h>

constexpr int LOADER_MAX_PAGES = viewer::MAX_FONT_PAGES;
constexpr std::size_t LOADER_MAX_FILE_BYTES = std::size_t(256) << 20; // a descriptor or a page
constexpr long long LOADER_MAX_PAGE_PIXELS = 1LL << 26;               // one page
constexpr long long LOADER_MAX_FONT_PIXELS = 1LL << 28;               // all pages together

#endif // FONTGEN_LOADER_LIMITS_H
