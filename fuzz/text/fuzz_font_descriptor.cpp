// Feeds arbitrary bytes to parseFontDescriptor (whichever of the four formats they look like)
// and checks what a parse promises: ids and pages in range, success unless binary structure is
// broken or JSON is not well-formed, a message exactly on failure, and glyph and kerning tables
// that come back the same after being written out again as a text descriptor. The same bytes,
// terminated, are decoded as UTF-8, which must move on at every step and stop at the terminator.
// XML is also read by pugixml's tree alone, which must give the same tables as the reader's
// stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DescriptorChecks.h"
#include "DescriptorReaders.h"
#include "FontFixtures.h"
#include <viewer/text/FontDescriptor.h>
#include <viewer/text/Utf8.h>

using namespace viewer;

namespace
{

FontModel modelOf(const FontDescriptor& font)
{
    FontModel model;
    model.pages.clear();
    addTables(font, model);
    return model;
}

void checkRoundTrip(const FontDescriptor& font)
{
    const std::string text = writeText(modelOf(font));
    FontDescriptor again;
    std::string error;
    check(parseFontDescriptor(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                              again, error));
    checkSameTables(again, font);
}

void checkUtf8(const std::uint8_t* bytes, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size); // terminated by c_str
    const char* end = text.c_str() + std::char_traits<char>::length(text.c_str());
    for (const char* p = text.c_str(); *p != '\0';)
    {
        const char* before = p;
        const long cp = decodeUtf8(p);
        check(p > before && p <= end && p - before <= 4);
        check(cp == UTF8_INVALID ||
              (cp >= 0 && cp <= MAX_CHARACTER_ID && !(cp >= 0xD800 && cp <= 0xDFFF)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FontDescriptor font;
    std::string error;
    const bool parsed = parseFontDescriptor(bytes, size, font, error);
    check(parsed == (error == "No error."));
    check(parsed || font.format == FontFormat::Binary || font.format == FontFormat::Json ||
          (font.format == FontFormat::Xml && size > MAX_XML_TREE_BYTES));
    checkTables(font);
    if (font.format == FontFormat::Xml)
    {
        const std::size_t skip =
            size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        FontDescriptor tree;
        tree.format = FontFormat::Xml;
        std::string treeError;
        const char* begin = reinterpret_cast<const char*>(bytes);
        check(readXmlDescriptorTree(begin + skip, begin + size, tree, treeError) == parsed);
        checkSameTables(tree, font);
        check(tree.pageFiles == font.pageFiles && tree.hasCommon == font.hasCommon &&
              tree.scaleW == font.scaleW && tree.lineHeight == font.lineHeight &&
              tree.kerningFractions == font.kerningFractions && tree.info.face == font.info.face);
    }
    if (parsed)
        checkRoundTrip(font);
    checkUtf8(bytes, size);
    return 0;
}
