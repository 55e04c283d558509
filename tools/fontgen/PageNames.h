// The page files of a descriptor output: named after it, never one that another font's
// descriptor in the same folder names, and with the pages of the output's previous font that
// the new one no longer names found for removal.
//
// Naming: page k of OUT.fnt (or .xml, .json) is OUT_k.png (or .bmp); when another descriptor
// of the same stem stands in the folder (OUT.json beside OUT.fnt), the pages take the whole file
// name instead: OUT.fnt_k.png. Descriptors are the folder's files ending in .fnt, .xml or .json
// that the font library reads as one.
#ifndef FONTGEN_PAGE_NAMES_H
#define FONTGEN_PAGE_NAMES_H

#include <string>
#include <vector>

#include "Arguments.h"

struct PagePlan
{
    std::vector<std::string> pages; // page k's path
    // Pages the output's previous descriptor named, of fontgen's naming, in the folder, that
    // neither the new font nor another font's descriptor names.
    std::vector<std::string> stale;
};

// Fails, naming both, when a page would replace one that another descriptor names. digits: the
// least number of digits of a page number.
bool planPages(const std::string& descriptorPath, int pageCount, PageFormat format, int digits,
               PagePlan& plan);

#endif // FONTGEN_PAGE_NAMES_H
