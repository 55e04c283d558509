// The XML format, read with pugixml: every element named for a record, wherever it stands, is
// one record of its attributes.
#include <new>

#include <pugixml.hpp>

#include "DescriptorBuilder.h"
#include "DescriptorReaders.h"

namespace viewer
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

void appendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity at p (which is '&') decoded onto `out`; returns the byte after it, or null when it
// is not one we know, which the caller then copies as written.
const char* decodeEntity(const char* p, const char* end, std::string& out)
{
    constexpr std::size_t LONGEST = 12; // "&#x10FFFF;" and a little room
    const char* semicolon = p + 1;
    while (semicolon != end && *semicolon != ';' &&
           static_cast<std::size_t>(semicolon - p) < LONGEST)
        ++semicolon;
    if (semicolon == end || *semicolon != ';')
        return nullptr;
    const Slice name{p + 1, semicolon};
    static const struct
    {
        const char* name;
        char value;
    } named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : named)
    {
        if (name.is(entity.name))
        {
            out += entity.value;
            return semicolon + 1;
        }
    }
    if (name.size() < 2 || name.begin[0] != '#')
        return nullptr;
    const bool hex = name.begin[1] == 'x' || name.begin[1] == 'X';
    const char* digit = name.begin + (hex ? 2 : 1);
    if (digit == name.end)
        return nullptr;
    unsigned long cp = 0;
    for (; digit != name.end; ++digit)
    {
        const char c = *digit;
        int d = -1;
        if (isDigit(c))
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return nullptr;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (cp > MAX_CHARACTER_ID)
            return nullptr;
    }
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        return nullptr;
    appendUtf8(out, cp);
    return semicolon + 1;
}

void decodeEntities(Slice value, std::string& out)
{
    out.clear();
    for (const char* p = value.begin; p != value.end;)
    {
        if (*p == '&')
        {
            if (const char* next = decodeEntity(p, value.end, out))
            {
                p = next;
                continue;
            }
        }
        out += *p++;
    }
}

// The element pugixml was reading when it met a fault that cut its start tag (the end of the
// file inside it, or a malformed attribute), or null. Nothing follows that element, so it is
// the last node of the document.
pugi::xml_node cutElement(const pugi::xml_document& document, const pugi::xml_parse_result& result)
{
    if (result.status != pugi::status_bad_start_element &&
        result.status != pugi::status_bad_attribute)
        return pugi::xml_node();
    pugi::xml_node last = document;
    while (last.last_child())
        last = last.last_child();
    return last.type() == pugi::node_element ? last : pugi::xml_node();
}

void readElement(const pugi::xml_node& element, DescriptorBuilder& builder, std::string& scratch)
{
    const char* name = element.name();
    const Record record = recordOf({name, name + std::strlen(name)});
    if (record == Record::Other)
        return;
    builder.begin(record);
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        const char* key = attribute.name();
        const char* text = attribute.value();
        Slice value{text, text + std::strlen(text)};
        if (std::memchr(value.begin, '&', value.size()))
        {
            decodeEntities(value, scratch);
            value = sliceOf(scratch);
        }
        builder.field({key, key + std::strlen(key)}, value);
    }
    builder.end();
}

} // namespace

void readXmlDescriptor(const char* begin, const char* end, FontDescriptor& font)
{
    // Entities are decoded here, as the reader always has, rather than by pugixml, which would
    // end a value at &#0; and write surrogates and numbers past U+10FFFF as ill-formed UTF-8.
    // Comments, processing instructions, declarations and CDATA are parsed and dropped.
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(
        begin, static_cast<std::size_t>(end - begin), pugi::parse_minimal, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory)
        throw std::bad_alloc();
    const pugi::xml_node cut = cutElement(document, result);

    // Every element, in document order, without recursion: nesting depth costs no stack.
    DescriptorBuilder builder(font);
    std::string scratch;
    for (pugi::xml_node node = document.first_child(); node;)
    {
        if (node.type() == pugi::node_element && node != cut)
            readElement(node, builder, scratch);
        if (node.first_child())
        {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
}

} // namespace viewer
