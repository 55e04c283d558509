// The descriptor in BMFont's other formats: XML, binary version 3, and the JSON layout that
// web text engines read (pages, chars, info, common, kernings). The text format is in
// Writers.cpp, which the C++ source shares.
#ifndef FONTGEN_FORMATS_H
#define FONTGEN_FORMATS_H

#include <string>
#include <vector>

#include "GeneratedFont.h"

// pageFiles: each page's file name, as the descriptor names it.
std::string xmlDescriptor(const GeneratedFont& font, const std::vector<std::string>& pageFiles);
std::string jsonDescriptor(const GeneratedFont& font, const std::vector<std::string>& pageFiles);
// Fails, with a message, where a value does not fit its field (more than 256 pages).
bool binaryDescriptor(const GeneratedFont& font, const std::vector<std::string>& pageFiles,
                      std::string& bytes);

#endif // FONTGEN_FORMATS_H
