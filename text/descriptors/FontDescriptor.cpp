// The public entry of the descriptor formats: which format the bytes are, and the reader for it
// (one file each: TextDescriptor.cpp, XmlDescriptor.cpp, BinaryDescriptor.cpp,
// JsonDescriptor.cpp, over the table building of DescriptorBuilder.cpp).
#include "FontDescriptor.h"

#include <cstring>
#include <new>

#include "DescriptorReaders.h"

namespace viewer
{

namespace
{

bool hasByteOrderMark(const unsigned char* bytes, std::size_t size)
{
    return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

bool isXmlSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

FontFormat detectFontFormat(const unsigned char* bytes, std::size_t size)
{
    if (!bytes)
        return FontFormat::Text;
    if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0)
        return FontFormat::Binary;
    std::size_t at = hasByteOrderMark(bytes, size) ? 3 : 0;
    while (at < size && isXmlSpace(bytes[at]))
        ++at;
    if (at < size && bytes[at] == '<')
        return FontFormat::Xml;
    if (at < size && bytes[at] == '{')
        return FontFormat::Json;
    return FontFormat::Text;
}

bool parseFontDescriptor(const unsigned char* bytes, std::size_t size, FontDescriptor& font,
                         std::string& error)
{
    font = FontDescriptor();
    error = "No error.";
    if (!bytes)
        size = 0;
    font.format = detectFontFormat(bytes, size);
    const std::size_t skip = hasByteOrderMark(bytes, size) ? 3 : 0;
    const char* begin = reinterpret_cast<const char*>(bytes) + skip;
    const char* end = reinterpret_cast<const char*>(bytes) + size;
    // The tables grow with the file; running out of memory is a refusal, not an exception.
    try
    {
        switch (font.format)
        {
        case FontFormat::Binary:
            return readBinaryDescriptor(bytes, size, font, error);
        case FontFormat::Json:
            return readJsonDescriptor(begin, end, font, error);
        case FontFormat::Xml:
            return readXmlDescriptor(begin, end, font, error);
        case FontFormat::Text:
            readTextDescriptor(begin, end, font);
            return true;
        }
    }
    catch (const std::bad_alloc&)
    {
        error = "There is not enough memory to read the descriptor.";
        return false;
    }
    return true;
}

} // namespace viewer
