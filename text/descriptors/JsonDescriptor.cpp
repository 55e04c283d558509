// The JSON layout, read with nlohmann's JSON as a stream of events (SAX): each object of
// `chars` and `kernings` and the `info`, `common` and `distanceField` objects is one record,
// written when its object closes. No document tree is built, so reading needs, beyond the tables,
// the memory of one record; and nothing of a record the input cuts off is kept.
#include <nlohmann/json.hpp>

#include "DescriptorBuilder.h"
#include "DescriptorReaders.h"

namespace viewer
{

namespace
{

using Json = nlohmann::json;

// The top-level member being read.
enum class Section
{
    Info,
    Common,
    DistanceField,
    Pages,
    Chars,
    Kernings,
    Other // anything else: skipped
};

Section sectionOf(const std::string& key)
{
    if (key == "info")
        return Section::Info;
    if (key == "common")
        return Section::Common;
    if (key == "distanceField")
        return Section::DistanceField;
    if (key == "pages")
        return Section::Pages;
    if (key == "chars")
        return Section::Chars;
    if (key == "kernings")
        return Section::Kernings;
    return Section::Other;
}

// Depth 1 is the top-level object. `common` and `distanceField` are records at depth 2; the
// arrays `pages`, `chars` and `kernings` open at depth 2 and hold their elements, the records
// of chars and kernings at depth 3. Deeper values are skipped.
class JsonEvents
{
public:
    explicit JsonEvents(FontDescriptor& font) : font(font), builder(font) {}

    bool null()
    {
        if (!(inRecord && depth == recordDepth))
            beginsElement(false); // a member left as if absent, but a place in a list
        return true;
    }
    bool boolean(bool value) { return scalar(value ? 1.0 : 0.0); }
    bool number_integer(Json::number_integer_t value) { return scalar(static_cast<double>(value)); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        return scalar(static_cast<double>(value));
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(value); }
    bool string(Json::string_t& value)
    {
        if (inRecord && depth == recordDepth)
            builder.field(sliceOf(member), sliceOf(value));
        else if (beginsElement(false) && section == Section::Pages)
            putPage(font, listIndex - 1, value);
        return true;
    }
    bool binary(Json::binary_t&) { return true; } // never in JSON text

    bool start_object(std::size_t)
    {
        ++depth;
        if (depth == 2 && section == Section::Common)
            openRecord(Record::Common);
        else if (depth == 2 && section == Section::Info)
            openRecord(Record::Info);
        else if (depth == 2 && section == Section::DistanceField)
            openRecord(Record::DistanceField);
        else if (beginsElement(true))
        {
            if (section == Section::Chars)
                openRecord(Record::Char);
            else if (section == Section::Kernings)
                openRecord(Record::Kerning);
        }
        return true;
    }
    bool key(Json::string_t& name)
    {
        if (depth == 1)
            section = sectionOf(name);
        else if (inRecord && depth == recordDepth)
            member.swap(name);
        return true;
    }
    bool end_object()
    {
        if (inRecord && depth == recordDepth)
        {
            builder.end();
            inRecord = false;
        }
        --depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        ++depth;
        if (inRecord && depth == recordDepth + 1)
        {
            // A list a record member holds: info's padding and spacing.
            inMemberList = true;
            itemIndex = 0;
            return true;
        }
        if (depth == 2 && (section == Section::Pages || section == Section::Chars ||
                           section == Section::Kernings))
        {
            inList = true;
            listIndex = 0;
        }
        else
            beginsElement(true);
        return true;
    }
    bool end_array()
    {
        if (inMemberList && depth == recordDepth + 1)
            inMemberList = false;
        if (inList && depth == 2)
        {
            inList = false;
            if (section == Section::Chars)
                font.characterCount = clampToInt(listIndex);
        }
        --depth;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault)
    {
        // What nlohmann says, without its "[json.exception.parse_error.101] " tag.
        const std::string what = fault.what();
        const std::size_t tag = what.find("] ");
        reason = tag == std::string::npos ? what : what.substr(tag + 2);
        return false;
    }

    std::string reason;

private:
    bool scalar(double value)
    {
        if (inRecord && depth == recordDepth)
            builder.number(sliceOf(member), value);
        else if (inMemberList && depth == recordDepth + 1)
            builder.item(sliceOf(member), itemIndex++, value);
        else
            beginsElement(false);
        return true;
    }

    // Counts a value that stands directly in one of the top-level arrays, as it begins (a
    // container once its depth has grown), and says whether it does.
    bool beginsElement(bool container)
    {
        if (!inList || depth != (container ? 3u : 2u))
            return false;
        ++listIndex;
        return true;
    }

    void openRecord(Record record)
    {
        builder.begin(record);
        inRecord = true;
        recordDepth = depth;
        member.clear();
    }

    FontDescriptor& font;
    DescriptorBuilder builder;
    std::size_t depth = 0;
    Section section = Section::Other;
    bool inList = false;
    long long listIndex = 0; // elements of the current top-level array begun so far
    bool inRecord = false;
    std::size_t recordDepth = 0;
    std::string member; // the member of the record being read
    bool inMemberList = false;
    std::size_t itemIndex = 0; // items of the member's list read so far
};

} // namespace

bool readJsonDescriptor(const char* begin, const char* end, FontDescriptor& font,
                        std::string& error)
{
    JsonEvents events(font);
    if (Json::sax_parse(begin, end, &events))
        return true;
    error = "The JSON descriptor is not well-formed: " + events.reason;
    return false;
}

} // namespace viewer
