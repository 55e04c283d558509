// The four descriptor readers, one per format, each in its own file over DescriptorBuilder.
// parseFontDescriptor (FontDescriptor.cpp) picks one by content and hands it the bytes after
// any byte order mark; each fills a freshly reset FontDescriptor. The binary and JSON readers
// fail on broken structure, the XML reader on a document only its tree can read that is larger
// than MAX_XML_TREE_BYTES, each with one sentence in `error`. They throw nothing but
// std::bad_alloc, which parseFontDescriptor turns into a refusal.
#ifndef VIEWER_FONT_DESCRIPTOR_READERS_H
#define VIEWER_FONT_DESCRIPTOR_READERS_H

#include <cstddef>
#include <string>

#include "FontDescriptor.h"

namespace viewer
{

void readTextDescriptor(const char* begin, const char* end, FontDescriptor& font);
bool readXmlDescriptor(const char* begin, const char* end, FontDescriptor& font,
                       std::string& error);
// The XML read by pugixml's tree alone, as readXmlDescriptor reads what its stream leaves.
bool readXmlDescriptorTree(const char* begin, const char* end, FontDescriptor& font,
                           std::string& error);
bool readBinaryDescriptor(const unsigned char* bytes, std::size_t size, FontDescriptor& font,
                          std::string& error);
bool readJsonDescriptor(const char* begin, const char* end, FontDescriptor& font,
                        std::string& error);

} // namespace viewer

#endif // VIEWER_FONT_DESCRIPTOR_READERS_H
