// The XML format: every element named for a record, wherever it stands, is one record of its
// attributes. Plain documents, as tools write them, are read as a stream; the rest by pugixml's
// tree, which reads every document the same way.
#include <new>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "DescriptorBuilder.h"
#include "DescriptorReaders.h"

namespace viewer
{

namespace
{

// Deeper nesting is left to the tree; no tool writes it.
constexpr std::size_t MAX_STREAM_DEPTH = 256;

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

// ---------------------------------------------------------------------------
// The stream
// ---------------------------------------------------------------------------

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names as pugixml reads them, ASCII only: a byte past 0x7F sends the document to the tree.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || isDigit(c) || c == '-' || c == '.';
}

const char* nameEnd(const char* p, const char* end)
{
    while (p != end && isNameChar(*p))
        ++p;
    return p;
}

const char* skipSpace(const char* p, const char* end)
{
    while (p != end && isXmlSpace(*p))
        ++p;
    return p;
}

const char* findLiteral(const char* p, const char* end, const char* literal)
{
    const std::size_t n = std::strlen(literal);
    while (static_cast<std::size_t>(end - p) >= n)
    {
        const void* first = std::memchr(p, literal[0], static_cast<std::size_t>(end - p - n + 1));
        if (!first)
            return nullptr;
        p = static_cast<const char*>(first);
        if (std::memcmp(p, literal, n) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

// Reads the document as a stream of start tags, each one record of its attributes, written once
// its tag is whole: no tree, no copy of the file. It reads only what it knows pugixml reads the
// same way (elements, attributes in either quote, comments, processing instructions, text, and a
// file cut anywhere: the element the cut falls in is not read). Anything else (a DOCTYPE, CDATA,
// a NUL byte, a name beyond ASCII, a malformed tag, an end tag that closes another element,
// nesting past MAX_STREAM_DEPTH) it leaves to the tree: read() says so, and what it wrote up to
// there is thrown away.
class XmlStream
{
public:
    XmlStream(DescriptorBuilder& builder, std::string& scratch) : builder(builder), scratch(scratch)
    {
    }

    // False: the tree must read the document (what was written stays to be reset).
    bool read(const char* p, const char* end)
    {
        while (p != end)
        {
            const char* lt =
                static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
            const char* textEnd = lt ? lt : end;
            if (std::memchr(p, '\0', static_cast<std::size_t>(textEnd - p)))
                return false;
            if (!lt)
                return true;
            p = lt + 1;
            if (p == end)
                return true; // cut: nothing of it is read
            if (*p == '?')
            {
                // A processing instruction (the declaration among them): its target, then "?>"
                // or blanks and anything up to "?>".
                if (p + 1 == end)
                    return true;
                if (!isNameStart(p[1]))
                    return false;
                const char* target = nameEnd(p + 1, end);
                if (target == end)
                    return true;
                if (*target != '?' && !isXmlSpace(*target))
                    return false;
                const char* close = findLiteral(target, end, "?>");
                if (!close)
                    return noNul(p, end) ? !(*target == '?' && target + 1 != end) : false;
                if (std::memchr(p, '\0', static_cast<std::size_t>(close - p)))
                    return false;
                if (*target == '?' && close != target)
                    return false;
                p = close + 2;
            }
            else if (*p == '!')
            {
                const std::size_t left = static_cast<std::size_t>(end - p);
                if (left < 3)
                    return std::memcmp(p, "!--", left) == 0 && noNul(p, end);
                if (std::memcmp(p, "!--", 3) != 0)
                    return false;
                const char* close = findLiteral(p + 3, end, "-->");
                if (!close)
                    return noNul(p, end);
                if (std::memchr(p, '\0', static_cast<std::size_t>(close - p)))
                    return false;
                p = close + 3;
            }
            else if (*p == '/')
            {
                const char* name = p + 1;
                const char* nameStop = nameEnd(name, end);
                if (nameStop == end)
                    return true; // cut inside the end tag
                if (open.empty() || !sameName(open.back(), name, nameStop))
                    return false;
                const char* q = skipSpace(nameStop, end);
                if (q == end)
                    return true;
                if (*q != '>')
                    return false;
                open.pop_back();
                p = q + 1;
            }
            else if (isNameStart(*p))
            {
                const char* next = nullptr;
                const Result r = startTag(p, end, next);
                if (r != Result::Whole)
                    return r == Result::Cut;
                p = next;
            }
            else
                return false;
        }
        return true;
    }

private:
    enum class Result
    {
        Whole, // read, and written when it is a record
        Cut,   // the file ends inside it: it is not read, and nothing follows
        Tree   // the tree must read the document
    };

    // No NUL byte from p to end: the cut is a cut, not a NUL that pugixml would stop at first.
    static bool noNul(const char* p, const char* end)
    {
        return !std::memchr(p, '\0', static_cast<std::size_t>(end - p));
    }

    static bool sameName(const Slice& name, const char* begin, const char* end)
    {
        return name.size() == static_cast<std::size_t>(end - begin) &&
               std::memcmp(name.begin, begin, name.size()) == 0;
    }

    // p: the element's name. next: the byte after its tag.
    Result startTag(const char* p, const char* end, const char*& next)
    {
        const Slice name{p, nameEnd(p, end)};
        const Record record = recordOf(name);
        attributes.clear();
        const char* q = name.end;
        if (q == end)
            return cutUnlessNul(p, end);
        if (!isXmlSpace(*q) && *q != '/' && *q != '>')
            return Result::Tree;
        while (true)
        {
            q = skipSpace(q, end);
            if (q == end)
                return cutUnlessNul(p, end);
            if (*q == '>' || *q == '/')
            {
                const bool empty = *q == '/';
                if (empty && q + 1 == end)
                    return cutUnlessNul(p, end);
                if (empty && q[1] != '>')
                    return Result::Tree;
                if (!empty)
                {
                    if (open.size() == MAX_STREAM_DEPTH)
                        return Result::Tree;
                    open.push_back(name);
                }
                next = q + (empty ? 2 : 1);
                write(record);
                return Result::Whole;
            }
            if (!isNameStart(*q))
                return Result::Tree;
            const Slice key{q, nameEnd(q, end)};
            q = skipSpace(key.end, end);
            if (q == end)
                return cutUnlessNul(p, end);
            if (*q != '=')
                return Result::Tree;
            q = skipSpace(q + 1, end);
            if (q == end)
                return cutUnlessNul(p, end);
            if (*q != '"' && *q != '\'')
                return Result::Tree;
            const char* value = q + 1;
            const char* close = static_cast<const char*>(
                std::memchr(value, *q, static_cast<std::size_t>(end - value)));
            if (!close)
                return cutUnlessNul(p, end);
            if (std::memchr(value, '\0', static_cast<std::size_t>(close - value)))
                return Result::Tree;
            if (record != Record::Other)
                attributes.push_back({key, {value, close}});
            q = close + 1;
            if (q == end)
                return cutUnlessNul(p, end);
            if (!isXmlSpace(*q) && *q != '/' && *q != '>')
                return Result::Tree;
        }
    }

    Result cutUnlessNul(const char* p, const char* end) const
    {
        return noNul(p, end) ? Result::Cut : Result::Tree;
    }

    void write(Record record)
    {
        if (record == Record::Other)
            return;
        builder.begin(record);
        for (const auto& attribute : attributes)
        {
            Slice value = attribute.second;
            if (std::memchr(value.begin, '&', value.size()))
            {
                decodeEntities(value, scratch);
                value = sliceOf(scratch);
            }
            builder.field(attribute.first, value);
        }
        builder.end();
    }

    DescriptorBuilder& builder;
    std::string& scratch;
    std::vector<Slice> open; // the names of the elements open, innermost last
    std::vector<std::pair<Slice, Slice>> attributes;
};

} // namespace

bool readXmlDescriptor(const char* begin, const char* end, FontDescriptor& font, std::string& error)
{
    {
        DescriptorBuilder builder(font);
        std::string scratch;
        XmlStream stream(builder, scratch);
        if (stream.read(begin, end))
            return true;
    }
    // What the stream wrote is the start of what the tree reads again.
    font = FontDescriptor();
    font.format = FontFormat::Xml;
    return readXmlDescriptorTree(begin, end, font, error);
}

bool readXmlDescriptorTree(const char* begin, const char* end, FontDescriptor& font,
                           std::string& error)
{
    // The tree costs several times the document's size (a node for every element, forty bytes
    // for every attribute): past the limit it is not built.
    if (static_cast<std::size_t>(end - begin) > MAX_XML_TREE_BYTES)
    {
        error = "The XML descriptor holds what only a full XML parse reads (a DOCTYPE, CDATA, a "
                "NUL byte, a name beyond ASCII, deep nesting or a malformed tag), which is "
                "refused past " +
                std::to_string(MAX_XML_TREE_BYTES >> 20) + " MB.";
        return false;
    }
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
    return true;
}

} // namespace viewer
