// The AngelCode text format: one record a line, `tag key=value ...`.
#include "DescriptorBuilder.h"
#include "DescriptorReaders.h"

namespace viewer
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

// Every step consumes at least one byte, and no byte is scanned more than a fixed number of
// times, so a line of any length is read in linear time.
void parseTextLine(const char* p, const char* end, DescriptorBuilder& builder)
{
    p = skipBlanks(p, end);
    const char* tagBegin = p;
    while (p != end && !isBlank(*p))
        ++p;
    const Record record = recordOf({tagBegin, p});
    if (record == Record::Other)
        return;
    builder.begin(record);
    for (;;)
    {
        p = skipBlanks(p, end);
        if (p == end)
            break;
        const char* keyBegin = p;
        while (p != end && !isBlank(*p) && *p != '=')
            ++p;
        const Slice key{keyBegin, p};
        const char* q = skipBlanks(p, end);
        if (q == end || *q != '=')
            continue; // a word without a value (the key is not empty: it consumed a byte)
        p = skipBlanks(q + 1, end);
        Slice value{p, p};
        if (p != end && *p == '"')
        {
            // Ends at the first quote followed by a blank or the line end, so a quoted quote,
            // backslash or '=' stays inside.
            const char* c = p + 1;
            while (c != end && !(*c == '"' && (c + 1 == end || isBlank(c[1]))))
                ++c;
            value = {p + 1, c};
            p = c == end ? end : c + 1;
        }
        else
        {
            const char* valueBegin = p;
            while (p != end && !isBlank(*p) && *p != '=')
                ++p;
            if (p != end && *p == '=')
                p = valueBegin; // `key= next=1`: no value, and the word after is the next key
            else
                value = {valueBegin, p};
        }
        builder.field(key, value);
    }
    builder.end();
}

} // namespace

void readTextDescriptor(const char* p, const char* end, FontDescriptor& font)
{
    DescriptorBuilder builder(font);
    while (p != end)
    {
        const char* lineEnd = p;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        parseTextLine(p, lineEnd, builder);
        p = lineEnd;
        while (p != end && (*p == '\n' || *p == '\r'))
            ++p;
    }
}

} // namespace viewer
