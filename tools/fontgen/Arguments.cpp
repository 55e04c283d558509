/*
 * Turns the command line into a checked Options value and holds the help text. parseArguments
 * walks argv once, passing each value through a small reader that checks syntax and range. Rules
 * that involve several options wait until the walk is over, so options may come in any order. Code
 * points from --chars and --text end in one sorted, merged range list. Helpers report failure by
 * returning false, and the reason reaches the user through the error string. Options are filled in
 * as they are read, so they are complete only when the result is Run.
 */
#include "Arguments.h"

#include <algorithm>
#include <cstdio>

#include "Files.h"

namespace
{

// Reads a decimal or 0x-hexadecimal number from the front of text, stopping before it could
// exceed limit. Returns false without moving pos when no digit is there or the number is over
// the limit.
bool readNumber(const std::string& text, std::size_t& pos, std::uint32_t limit,
                std::uint32_t& value)
{
    // Work goes on in a copy of the position, so a failed read leaves the caller's pos at the
    // start of the item. The position may equal text.size(), where the comparisons below see an
    // empty piece, but must not be beyond it, or compare throws.
    std::size_t at = pos;
    unsigned base = 10;
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0)
    {
        base = 16;
        at += 2;
    }
    // Remembering where the digits begin, after any prefix, is what lets a bare "0x" be refused:
    // it leaves at equal to firstDigit.
    const std::size_t firstDigit = at;
    // The sum is 64 bits wide so that it cannot wrap. Before each step it is at most limit, which
    // fits 32 bits, and times 16 plus 15 still fits easily.
    std::uint64_t number = 0;
    for (; at < text.size(); ++at)
    {
        const char c = text[at];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        number = number * base + digit;
        // Checking after each digit keeps the sum small however long the input is. With a limit of
        // 255, "2560" passes at 2, 25 and 255 or below, then fails once the sum is 2560.
        if (number > limit)
            return false;
    }
    if (at == firstDigit)
        return false;
    value = std::uint32_t(number);
    pos = at;
    return true;
}

// Reads a whole string as one number from low to high. A sign, a space or any trailing character
// fails, because readNumber must consume the text to its end. The value is written only on
// success. high must not be negative, since it is converted to unsigned to serve as readNumber's
// limit.
bool readInt(const std::string& text, int low, int high, int& value)
{
    std::size_t pos = 0;
    std::uint32_t number = 0;
    // "0" alone passes because of the size test, and "0x1F" passes because of the x test, while
    // "00" and "010" are refused. The empty test must come first, as text[0] is inspected after
    // it.
    if (text.empty() || (text[0] == '0' && text.size() > 1 && text[1] != 'x' && text[1] != 'X'))
        return false; // no leading zeros: "010" is not read as ten
    if (!readNumber(text, pos, std::uint32_t(high), number) || pos != text.size())
        return false;
    if (int(number) < low)
        return false;
    value = int(number);
    return true;
}

// "WxH", each side 1 to MAX_PAGE_SIDE.
bool readAtlas(const std::string& text, int& width, int& height)
{
    // The first lower-case x splits the text, so the width has to be decimal: "0x100x80" splits
    // into "0" and "100x80" and is refused, because the width 0 is below 1. The height may be
    // hexadecimal, as in "256x0x50" for 256 by 80.
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    // The width is stored before the height is read, so a bad height leaves the caller with a
    // changed width and a false result.
    return readInt(text.substr(0, x), 1, MAX_PAGE_SIDE, width) &&
           readInt(text.substr(x + 1), 1, MAX_PAGE_SIDE, height);
}

// count comma-separated numbers, each 0 to MAX_GAP.
bool readGaps(const std::string& text, int count, int* values)
{
    std::size_t start = 0;
    for (int i = 0; i < count; ++i)
    {
        // The last item runs to the end of the text instead of to a comma. Surplus items therefore
        // land in it and make readInt fail: for two values, "1,2,3" gives "1" and "2,3". Too few
        // items show up as a missing comma.
        const std::size_t comma = i + 1 < count ? text.find(',', start) : text.size();
        if (comma == std::string::npos ||
            !readInt(text.substr(start, comma - start), 0, MAX_GAP, values[i]))
            return false;
        start = comma + 1;
    }
    return true;
}

// The name becomes the C++ identifiers fontNAME and bitmapNAME and the header FontNAME.h.
bool isIdentifierTail(const std::string& name)
{
    // Refusing an empty name lets parseArguments use a non-empty cppName as the sign that --cpp
    // was given.
    if (name.empty())
        return false;
    // A digit may come first, since the name is only ever the tail of an identifier: "15" gives
    // font15.
    for (char c : name)
    {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// A notice becomes one comment line of the C++ source: printable ASCII only, and no trailing
// backslash, which would splice the next source line into the comment.
bool isCommentText(const std::string& text)
{
    for (char c : text)
    {
        // Bytes from 0x80 up are refused whether char is signed or not: as signed values they are
        // negative and fail the first test, as unsigned ones they fail the second.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    // Empty text passes, and the test for it also keeps back() from being called on an empty
    // string, which is undefined.
    return text.empty() || text.back() != '\\';
}

// Sets the message and returns false, so that a parser can report a problem and leave in a single
// return statement.
bool bad(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

} // namespace

// The names double as the TYPE words of --field: parseArguments finds a type by comparing the
// user's word with what this returns. A new field type needs a case here and an entry in the list
// there.
const char* fieldTypeName(FieldType type)
{
    switch (type)
    {
    case FieldType::Sdf:
        return "sdf";
    case FieldType::Psdf:
        return "psdf";
    case FieldType::Msdf:
        return "msdf";
    case FieldType::Mtsdf:
        return "mtsdf";
    case FieldType::None:
        break;
    }
    return "";
}

// Reads comma-separated code points and FIRST-LAST ranges, such as "32-126,0xA0", without allowing
// spaces. The items are collected in a local list, so ranges stays untouched on failure and is
// replaced, not extended, on success. Overlaps and order are left as typed; addCodePoints sorts
// and merges them later.
bool parseCharRanges(const std::string& text, std::vector<CharRange>& ranges, std::string& error)
{
    std::vector<CharRange> parsed;
    std::size_t pos = 0;
    while (true)
    {
        // Kept for the messages, which quote the text from the start of the offending item.
        const std::size_t itemStart = pos;
        CharRange range{};
        // Empty text fails here at once, and so does a trailing comma, because the loop comes back
        // with pos at the end and no digit to read.
        if (!readNumber(text, pos, MAX_CODE_POINT, range.first))
            return bad(error, "bad character range \"" + text + "\" at \"" +
                                  text.substr(itemStart) +
                                  "\": expected a code point from 0 to 0x10FFFF");
        // A single code point is a range of one, so "65" becomes 65 to 65 unless a dash follows
        // and replaces the end.
        range.last = range.first;
        if (pos < text.size() && text[pos] == '-')
        {
            ++pos;
            if (!readNumber(text, pos, MAX_CODE_POINT, range.last))
                return bad(error, "bad character range \"" + text + "\" at \"" +
                                      text.substr(itemStart) +
                                      "\": expected a last code point from 0 to 0x10FFFF");
            // Equal ends are allowed: "65-65" is one character.
            if (range.last < range.first)
                return bad(error, "bad character range \"" +
                                      text.substr(itemStart, pos - itemStart) +
                                      "\": the first code point is above the last");
        }
        parsed.push_back(range);
        // The end of the text is accepted only right after a complete item, and this test also
        // guards the text[pos] below.
        if (pos == text.size())
            break;
        if (text[pos] != ',')
            return bad(error, "bad character range \"" + text + "\" at \"" + text.substr(pos) +
                                  "\": expected a comma");
        ++pos;
    }
    ranges = parsed;
    return true;
}

// Decodes text strictly and appends its characters to codePoints, duplicates included, so several
// calls can gather into one list. On failure the characters before the bad byte have already been
// appended, and error names that byte's offset and value.
bool utf8CodePoints(const std::string& text, std::vector<std::uint32_t>& codePoints,
                    std::string& error)
{
    std::size_t at = 0;
    // A byte-order mark opens many text files; it names no character.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at = 3;
    while (at < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // A length of 0 marks a byte that cannot begin a character. It stays 0 for continuation
        // bytes 0x80 to 0xBF, for 0xC0 and 0xC1, which could only start overlong forms, and for
        // 0xF5 and above, which would exceed U+10FFFF.
        int length = 0;
        // least is the smallest code point that needs the chosen length. Anything below it is an
        // overlong form: E0 80 80 decodes to 0, under the 0x800 that three bytes require.
        std::uint32_t cp = 0, least = 0;
        if (lead < 0x80)
        {
            length = 1;
            cp = lead;
        }
        else if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
            cp = lead & 0x1F;
            least = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            cp = lead & 0x0F;
            least = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            cp = lead & 0x07;
            least = 0x10000;
        }
        // The length is checked against the text before any continuation byte is read, so a
        // character cut off at the end is reported as invalid instead of being read past the end.
        bool valid = length > 0 && at + std::size_t(length) <= text.size();
        for (int i = 1; valid && i < length; ++i)
        {
            const unsigned char next = static_cast<unsigned char>(text[at + std::size_t(i)]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds its low six bits. For E2 82 AC the lead gives 0x2, then
            // 0x82, then 0x20AC, the euro sign.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule out everything: ED A0 80 decodes to the surrogate
        // 0xD800 and F4 90 80 80 to 0x110000, and both are caught only by these range tests.
        valid = valid && cp >= least && cp <= MAX_CODE_POINT && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid)
        {
            // The longest message, with a 20-digit offset, takes 32 characters, so 64 bytes leave
            // room to spare. The offset counts from the start of the text, a byte-order mark
            // included.
            char where[64];
            std::snprintf(where, sizeof where, "byte %zu (0x%02X)", at, unsigned(lead));
            error = std::string("invalid UTF-8 at ") + where +
                    ": expected UTF-8 text (no overlong forms, surrogates or code points above "
                    "U+10FFFF)";
            return false;
        }
        // Line ends only end the lines of a file of characters; 0 is the missing-glyph box.
        if (cp != '\n' && cp != '\r' && cp != 0)
            codePoints.push_back(cp);
        // A valid character has a length of at least 1, so the loop moves forward on every pass.
        at += std::size_t(length);
    }
    return true;
}

namespace
{

// Returns the same code points as sorted ranges with a gap between neighbours. For example 67-70,
// 65 and 66 sort to 65, 66, 67-70 and come out as the single range 65-70. It takes its argument by
// value because it sorts it in place.
std::vector<CharRange> mergeRanges(std::vector<CharRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const CharRange& a, const CharRange& b) { return a.first < b.first; });
    std::vector<CharRange> merged;
    for (const CharRange& r : ranges)
    {
        // The + 1 joins ranges that merely touch, not just those that overlap. It cannot wrap,
        // since code points end at 0x10FFFF. The larger end is kept because a range may lie inside
        // the one before: 32-126 followed by 40-50 must still end at 126.
        if (!merged.empty() && r.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, r.last);
        else
            merged.push_back(r);
    }
    return merged;
}

} // namespace

// Adds each code point as a range of one and then merges the whole list. The merge happens even
// when codePoints is empty, and parseArguments relies on that to put the ranges from --chars in
// order.
void addCodePoints(const std::vector<std::uint32_t>& codePoints, std::vector<CharRange>& ranges)
{
    for (std::uint32_t cp : codePoints)
        ranges.push_back({cp, cp});
    ranges = mergeRanges(ranges);
}

// Fills options from argv, skipping argv[0], and stops at the first problem, with error set and
// Bad returned. Problems with single options are found during the walk, in the order typed;
// conflicts between options are found afterwards, in the order of the checks below.
ParseResult parseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    std::vector<std::string> positional;
    // These record that an option was typed. The value in options cannot tell, because it may
    // equal the default.
    bool sawPages = false, sawAtlas = false, sawChars = false, sawText = false;
    // Gathered apart from options.chars, since a later --chars replaces that list and would lose
    // characters added to it early.
    std::vector<std::uint32_t> textChars;
    // The complaint has to wait until the walk is over, as --size may still follow.
    std::string sizeOnly; // the first option seen that only the general layout takes
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        // Help and version win as soon as they are reached, even if later arguments are wrong. As
        // the separate value of another option, "--help" is consumed as that value and does not
        // get here.
        if (arg == "--help" || arg == "-h")
            return ParseResult::Help;
        if (arg == "--version")
            return ParseResult::Version;
        // Anything without two leading dashes is a path, including "-" and a single-dash word such
        // as "-size".
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0)
        {
            positional.push_back(arg);
            continue;
        }
        // After a bare "--" everything is a path, which allows file names that begin with two
        // dashes.
        if (arg == "--")
        {
            for (++i; i < argc; ++i)
                positional.push_back(argv[i]);
            break;
        }
        // "--name=value" or "--name value".
        std::string value;
        bool hasValue = false;
        // Only the first equals sign splits, so "--notice=a=b" has the value "a=b". hasValue keeps
        // "--name=" apart from a name with no value: the former has an empty value and does not
        // take the next argument.
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos)
        {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        // A new option must be entered in one of these two lists and also get a branch in the
        // chain below; with a list entry alone it would be accepted and do nothing. If it makes
        // sense only with --size, it belongs in generalOnly as well.
        const bool takesValue = arg == "--size" || arg == "--chars" || arg == "--atlas" ||
                                arg == "--cpp" || arg == "--notice" || arg == "--preview" ||
                                arg == "--pages" || arg == "--padding" || arg == "--spacing" ||
                                arg == "--format" || arg == "--sdf" || arg == "--field" ||
                                arg == "--threads" || arg == "--chars-file" || arg == "--text" ||
                                arg == "--face-index" || arg == "--hinting";
        const bool isFlag = arg == "--mono" || arg == "--no-kerning" ||
                            arg == "--no-missing-glyph" || arg == "--pot" || arg == "--square" ||
                            arg == "--pack-channels" || arg == "--float-metrics";
        if (!takesValue && !isFlag)
        {
            error = "unknown option " + arg;
            return ParseResult::Bad;
        }
        if (isFlag && hasValue)
        {
            error = arg + " takes no value";
            return ParseResult::Bad;
        }
        if (takesValue && !hasValue)
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return ParseResult::Bad;
            }
            // The next argument is taken as it stands, even if it begins with dashes. Advancing i
            // keeps the loop from reading it again as an option or a path.
            value = argv[++i];
        }
        // The field's range is its second value.
        std::string secondValue;
        // The range is always a separate argument, so both "--field msdf 8" and "--field=msdf 8"
        // work.
        if (arg == "--field")
        {
            if (i + 1 >= argc)
            {
                error = "--field needs a TYPE and a RANGE";
                return ParseResult::Bad;
            }
            secondValue = argv[++i];
        }

        const bool generalOnly =
            arg == "--chars" || arg == "--atlas" || arg == "--mono" || arg == "--no-kerning" ||
            arg == "--no-missing-glyph" || arg == "--padding" || arg == "--spacing" ||
            arg == "--sdf" || arg == "--field" || arg == "--threads" || arg == "--pot" ||
            arg == "--square" || arg == "--chars-file" || arg == "--text" ||
            arg == "--pack-channels" || arg == "--hinting" || arg == "--float-metrics";
        // Only the first such option is kept, to be named in the message if --size never comes.
        if (generalOnly && sizeOnly.empty())
            sizeOnly = arg;

        if (arg == "--size")
        {
            if (!readInt(value, 1, MAX_SIZE, options.size))
            {
                error = "bad --size \"" + value + "\": expected pixels per em from 1 to " +
                        std::to_string(MAX_SIZE);
                return ParseResult::Bad;
            }
        }
        else if (arg == "--chars")
        {
            // Repeating --chars replaces the earlier ranges, whereas repeated --text strings add
            // up in textChars.
            if (!parseCharRanges(value, options.chars, error))
                return ParseResult::Bad;
            sawChars = true;
        }
        else if (arg == "--text")
        {
            if (!utf8CodePoints(value, textChars, error))
            {
                error = "bad --text: " + error;
                return ParseResult::Bad;
            }
            sawText = true;
        }
        else if (arg == "--chars-file")
        {
            // An empty path is refused because an empty charsFile later means that the option was
            // not given. Only the path is stored here.
            if (value.empty())
            {
                error = "bad --chars-file: the path is empty";
                return ParseResult::Bad;
            }
            options.charsFile = value;
        }
        else if (arg == "--face-index")
        {
            if (!readInt(value, 0, MAX_FACE_INDEX, options.faceIndex))
            {
                error = "bad --face-index \"" + value + "\": expected a face's number from 0 to " +
                        std::to_string(MAX_FACE_INDEX);
                return ParseResult::Bad;
            }
        }
        else if (arg == "--atlas")
        {
            sawAtlas = true;
            // Set on every --atlas, so when the option is repeated the last one decides between
            // auto and a fixed size.
            options.atlasAuto = value == "auto";
            if (options.atlasAuto)
                options.atlasWidth = options.atlasHeight = MAX_AUTO_PAGE_SIDE;
            else if (!readAtlas(value, options.atlasWidth, options.atlasHeight))
            {
                error = "bad --atlas \"" + value +
                        "\": expected auto or WIDTHxHEIGHT, each from 1 to " +
                        std::to_string(MAX_PAGE_SIDE);
                return ParseResult::Bad;
            }
        }
        else if (arg == "--cpp")
        {
            if (!isIdentifierTail(value))
            {
                error = "bad --cpp \"" + value + "\": expected letters, digits and underscores";
                return ParseResult::Bad;
            }
            options.cppName = value;
        }
        else if (arg == "--notice")
        {
            if (!isCommentText(value))
            {
                error = "bad --notice: expected one line of printable ASCII not ending in a "
                        "backslash";
                return ParseResult::Bad;
            }
            options.notices.push_back(value);
        }
        else if (arg == "--preview")
            options.previewPath = value;
        else if (arg == "--padding" || arg == "--spacing")
        {
            const bool padding = arg == "--padding";
            // --spacing fills only the first two entries, and the copy below takes just as many.
            // The numbers go through this local array so that options changes only once all of
            // them are valid.
            int values[4];
            if (!readGaps(value, padding ? 4 : 2, values))
            {
                error = "bad " + arg + " \"" + value + "\": expected " +
                        (padding ? "UP,RIGHT,DOWN,LEFT" : "H,V") + ", each from 0 to " +
                        std::to_string(MAX_GAP);
                return ParseResult::Bad;
            }
            std::copy_n(values, padding ? 4 : 2, padding ? options.padding : options.spacing);
        }
        else if (arg == "--sdf" || arg == "--field")
        {
            // "--sdf 8" is brought to the same form as "--field sdf 8", so both share the checks
            // below. shown repeats the option the way the user typed it, for the messages.
            const std::string type = arg == "--sdf" ? "sdf" : value;
            const std::string range = arg == "--sdf" ? value : secondValue;
            const std::string shown = arg == "--sdf" ? "--sdf \"" + value + "\""
                                                     : "--field " + type + " \"" + range + "\"";
            // None is not in the list, so it cannot be chosen from the command line.
            const FieldType types[] = {FieldType::Sdf, FieldType::Psdf, FieldType::Msdf,
                                       FieldType::Mtsdf};
            const auto found = std::find_if(std::begin(types), std::end(types),
                                            [&](FieldType t) { return type == fieldTypeName(t); });
            if (found == std::end(types))
            {
                error = "bad --field \"" + type + "\": expected sdf, psdf, msdf or mtsdf";
                return ParseResult::Bad;
            }
            options.field = *found;
            // FreeType's spread is a whole number of pixels each way.
            if (options.field == FieldType::Sdf)
            {
                // Half the range lies on each side of the outline, hence the even number: 8 gives
                // 4 pixels each way, while 7 would need 3.5. The remainder is tested only after
                // readInt has succeeded and stored the range.
                if (!readInt(range, MIN_SDF_RANGE, MAX_SDF_RANGE, options.fieldRange) ||
                    options.fieldRange % 2 != 0)
                {
                    error = "bad " + shown + ": expected an even range of pixels from " +
                            std::to_string(MIN_SDF_RANGE) + " to " + std::to_string(MAX_SDF_RANGE);
                    return ParseResult::Bad;
                }
            }
            else if (!readInt(range, MIN_OUTLINE_FIELD_RANGE, MAX_OUTLINE_FIELD_RANGE,
                              options.fieldRange))
            {
                error = "bad " + shown + ": expected a range of pixels from " +
                        std::to_string(MIN_OUTLINE_FIELD_RANGE) + " to " +
                        std::to_string(MAX_OUTLINE_FIELD_RANGE);
                return ParseResult::Bad;
            }
        }
        else if (arg == "--threads")
        {
            if (!readInt(value, 1, MAX_THREADS, options.threads))
            {
                error = "bad --threads \"" + value + "\": expected a count from 1 to " +
                        std::to_string(MAX_THREADS);
                return ParseResult::Bad;
            }
        }
        else if (arg == "--format")
        {
            // The same words appear in the error message below and in helpText, so a new format
            // has to be added in all three places.
            const struct
            {
                const char* name;
                DescriptorFormat format;
            } formats[] = {{"text", DescriptorFormat::Text},
                           {"xml", DescriptorFormat::Xml},
                           {"binary", DescriptorFormat::Binary},
                           {"json", DescriptorFormat::Json}};
            const auto found = std::find_if(std::begin(formats), std::end(formats),
                                            [&](const auto& f) { return value == f.name; });
            if (found == std::end(formats))
            {
                error = "bad --format \"" + value + "\": expected text, xml, binary or json";
                return ParseResult::Bad;
            }
            options.format = found->format;
        }
        else if (arg == "--pages")
        {
            if (value != "png" && value != "bmp")
            {
                error = "bad --pages \"" + value + "\": expected png or bmp";
                return ParseResult::Bad;
            }
            options.pages = value == "png" ? PageFormat::Png : PageFormat::Bmp;
            sawPages = true;
        }
        else if (arg == "--mono")
            options.mono = true;
        else if (arg == "--pot")
            options.powerOfTwo = true;
        else if (arg == "--square")
            options.square = true;
        else if (arg == "--pack-channels")
            options.packChannels = true;
        else if (arg == "--float-metrics")
            options.floatMetrics = true;
        else if (arg == "--hinting")
        {
            if (value == "none")
                options.hinting = Hinting::None;
            else if (value == "light")
                options.hinting = Hinting::Light;
            else if (value == "normal")
                options.hinting = Hinting::Normal;
            else
            {
                error = "bad --hinting \"" + value + "\": expected none, light or normal";
                return ParseResult::Bad;
            }
        }
        else if (arg == "--no-kerning")
            options.kerning = false;
        else if (arg == "--no-missing-glyph")
            options.missingGlyph = false;
    }

    // At least one face and the output are required. The split into faces and output further down
    // relies on this count.
    if (positional.size() < 2)
    {
        error = "a FACE and an OUTPUT are needed";
        return ParseResult::Bad;
    }
    if (!options.general() && positional.size() > 2)
    {
        error = "several faces need --size (without --size fontgen makes the viewer's built-in "
                "font from one face)";
        return ParseResult::Bad;
    }
    if (!options.general() && !sizeOnly.empty())
    {
        error =
            sizeOnly + " needs --size (without --size fontgen makes the viewer's built-in font)";
        return ParseResult::Bad;
    }
    // Characters by name stand alone unless ranges are asked for too.
    if (!sawChars && (sawText || !options.charsFile.empty()))
        options.chars.clear();
    addCodePoints(textChars, options.chars);
    // Looking at the first code point of each range is enough, since a range that holds 0 must
    // begin there. utf8CodePoints drops 0, so --text cannot be what asks for it.
    const bool asksForZero = std::any_of(options.chars.begin(), options.chars.end(),
                                         [](const CharRange& r) { return r.first == 0; });
    if (!options.missingGlyph && asksForZero)
    {
        error = "--no-missing-glyph leaves out character 0, which --chars asks for";
        return ParseResult::Bad;
    }
    // Used only in messages. It goes by the field type, so "--field sdf 8" is reported as --sdf.
    const std::string fieldOption = options.field == FieldType::Sdf ? "--sdf" : "--field";
    // A non-zero range serves as the sign that a field was asked for.
    if (options.fieldRange && options.mono)
    {
        error = fieldOption + " and --mono exclude each other";
        return ParseResult::Bad;
    }
    if (options.fieldRange && options.format == DescriptorFormat::Binary)
    {
        error = fieldOption + ": the binary format has no record for a distance field";
        return ParseResult::Bad;
    }
    // An explicit "--format text" together with --cpp passes, as it asks for what --cpp holds
    // anyway.
    if (options.format != DescriptorFormat::Text && !options.cppName.empty())
    {
        error = "--cpp holds a text descriptor: --format does not apply";
        return ParseResult::Bad;
    }
    // The one-channel types sdf and psdf remain allowed with --cpp, because they need just one
    // byte a pixel.
    if ((options.field == FieldType::Msdf || options.field == FieldType::Mtsdf) &&
        !options.cppName.empty())
    {
        error = "--cpp holds one byte a pixel: a multi-channel --field needs page files";
        return ParseResult::Bad;
    }
    if (options.floatMetrics && options.format == DescriptorFormat::Binary)
    {
        error = "--float-metrics: the binary format holds whole pixels only";
        return ParseResult::Bad;
    }
    if (options.packChannels && options.field != FieldType::None)
    {
        error = "--pack-channels and " + fieldOption +
                " exclude each other: a field's texel "
                "is not shared";
        return ParseResult::Bad;
    }
    if (options.packChannels && !options.cppName.empty())
    {
        error = "--cpp holds one byte a pixel: --pack-channels needs page files";
        return ParseResult::Bad;
    }
    // Tests whether --pages was typed, not its value, since options.pages holds some format either
    // way.
    if (sawPages && !options.cppName.empty())
    {
        error = "--pages does not apply to --cpp, whose pages are arrays";
        return ParseResult::Bad;
    }
    // The defaults that depend on --size can be set only now, when it is known whether --size was
    // given. An explicit --pages or --atlas is left alone.
    if (!sawPages && options.general())
        options.pages = PageFormat::Png;
    if (!sawAtlas && options.general())
    {
        options.atlasAuto = true;
        options.atlasWidth = options.atlasHeight = MAX_AUTO_PAGE_SIDE;
    }
    // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 256 & 255 is
    // 0, but 80 & 79 is 64. Zero would pass too, but readAtlas lets no side below 1 through.
    const auto powerOfTwo = [](int v) { return (v & (v - 1)) == 0; };
    // Only sides the user typed are checked here. With auto there are none to contradict --pot or
    // --square.
    if (!options.atlasAuto && options.powerOfTwo &&
        !(powerOfTwo(options.atlasWidth) && powerOfTwo(options.atlasHeight)))
    {
        error = "--pot: the --atlas sides must be powers of two";
        return ParseResult::Bad;
    }
    if (!options.atlasAuto && options.square && options.atlasWidth != options.atlasHeight)
    {
        error = "--square: the --atlas sides must be equal";
        return ParseResult::Bad;
    }
    // The last path is the output and all before it are faces, kept in the order typed because,
    // for each character, the first face that has it is used.
    options.facePaths.assign(positional.begin(), positional.end() - 1);
    options.outputPath = positional.back();
    if (options.outputPath.empty())
    {
        error = "the OUTPUT path is empty";
        return ParseResult::Bad;
    }
    // The descriptor names its pages after the output file inside double quotes.
    const std::string file = fileName(options.outputPath);
    // This and the following name checks are skipped with --cpp, which puts the pages into the
    // source as arrays, so no page file name is derived from OUTPUT.
    if (options.cppName.empty() && !isCommentText(file))
    {
        error = "the OUTPUT file name must be printable ASCII";
        return ParseResult::Bad;
    }
    // A quote is printable ASCII and passes the check above, but inside the descriptor it would
    // end the quoted page name early.
    if (options.cppName.empty() && file.find('"') != std::string::npos)
    {
        error = "the OUTPUT file name must not hold a double quote";
        return ParseResult::Bad;
    }
    // The page names begin with the file name, and the font loader reads them as Windows
    // descriptors write them: a backslash separates folders and "X:" begins an absolute path.
    // Such a font would not load, so it is not made.
    if (options.cppName.empty() && file.find('\\') != std::string::npos)
    {
        error = "the OUTPUT file name must not hold a backslash: the font loader would read "
                "its page names as paths into a folder";
        return ParseResult::Bad;
    }
    // This catches names such as "a:font". The size test guards file[1] for names of one
    // character.
    if (options.cppName.empty() && file.size() >= 2 && file[1] == ':')
    {
        error = "the OUTPUT file name must not have ':' as its second character: the font "
                "loader would read its page names as absolute paths";
        return ParseResult::Bad;
    }
    return ParseResult::Run;
}

// Returns a string literal, which lives as long as the program and must not be freed.
const char* helpText()
{
    // The limits in this text, such as 1024, 8192 and 65535, are typed by hand, while the error
    // messages above take theirs from the constants, so changing a constant means changing the
    // text too. The raw string keeps line breaks and indentation exactly, and a closing
    // parenthesis directly followed by a double quote would end it.
    return R"(usage: fontgen [OPTIONS] FACE [FACE...] OUTPUT
       fontgen --help | --version

Renders a TrueType or OpenType face (anything FreeType opens) into a bitmap font:
a BMFont descriptor OUTPUT (text by default) plus its pages as 8-bit grey PNG or
BMP files beside it, named after OUTPUT without its .fnt, .xml or .json ending:
OUT.fnt, OUT_0.png, OUT_1.png, ... Each page's grey level is the glyph coverage,
0 empty to 255 full.
With --cpp, OUTPUT is instead one C++ source holding the descriptor and the pages.

Without --size it makes the viewer's built-in font: 20-pixel lines, a 15-pixel em,
every advance 10 pixels, the characters 32-126 and 160-255 in one 256x80 page with
hard edges, seven glyphs in fixed cells and every glyph fitted to fixed metric
ranges. --chars, --atlas, --mono, --no-kerning, --no-missing-glyph, --padding and
--spacing need --size.

With several faces (--size only), each character comes from the first face that
has it; the line height, baseline, name and missing-glyph box are the first
face's, and kerning pairs are each face's own among its characters. The closing line
counts the characters taken from each face and those that none has.

Options:
  --size PIXELS    render at PIXELS per em (1 to 1024) with the face's own
                   proportional advances, line height and baseline, packed into
                   as many pages as the glyphs need
  --chars RANGES   the characters to render, as comma-separated code points or
                   FIRST-LAST ranges in decimal or 0x hexadecimal, e.g.
                   32-126,160-255,0x4E00-0x4E2F (default 32-126,160-255);
                   characters the face lacks are skipped and counted; 0 stands
                   for the face's missing-glyph box, which is written anyway
                   unless --no-missing-glyph is given
  --text STRING    the characters of STRING (UTF-8) as well; without --chars,
                   only they (line ends are left out)
  --chars-file FILE
                   the characters of the UTF-8 text file FILE as well; without
                   --chars, only they (line ends and a byte-order mark are left
                   out; a file that is not UTF-8 is refused, naming the byte)
  --face-index N   the face number N (0 to 65535) of each FACE, for collections
                   (.ttc, .otc); an N a file does not hold is refused with a list
                   of the faces it does hold (default 0)
  --atlas WxH      the size of every page in pixels, each side 1 to 8192
  --atlas auto     (the default) the smallest page that holds every glyph, or
                   several pages of 4096x4096 when one cannot; glyphs are placed by
                   a MaxRects packer (best short side fit, largest glyphs first),
                   and the closing line tells how much of the pages they cover
  --pot            pages whose sides are powers of two (with --atlas WxH, W and H
                   must be)
  --square         square pages (with --atlas WxH, W and H must be equal)
  --padding UP,RIGHT,DOWN,LEFT
                   empty pixels added around each glyph's image, inside its
                   rectangle (its offsets move out by as much; the advance stays),
                   each 0 to 255 (default 0,0,0,0), e.g. room for an effect
  --spacing H,V    empty pixels between neighbouring rectangles on a page, across
                   and down, each 0 to 255 (default 1,1, so sampling never
                   bleeds into a neighbour)
  --field TYPE RANGE
                   pages of signed distance fields instead of coverage, made from
                   the unhinted outline (a field is drawn at any size): 128 on the
                   outline, higher inside, 0 and 255 at RANGE/2 pixels out and in,
                   recorded as distanceField fieldType="TYPE" distanceRange=RANGE
                   in the text, XML and JSON descriptors (the binary format has no
                   such record). TYPE is one of
                     sdf    one channel, FreeType's SDF renderer (RANGE even, 4 to 64)
                     psdf   one channel, the pseudo-distance to the nearest edge
                     msdf   RGBA pages: red, green and blue each the distance to the
                            nearest edge of its colour, corners kept sharp by their
                            median; alpha 255
                     mtsdf  msdf with the true distance in alpha
                   (psdf, msdf, mtsdf: our own generator, RANGE 2 to 64). Inside
                   and outside follow the outline's fill rule, so overlapping
                   contours come out as FreeType fills them
  --sdf RANGE      the same as --field sdf RANGE
  --threads N      make the fields of our own on N threads, 1 to 256 (default:
                   one per core)
  --hinting MODE   none, light or normal: FreeType's fitting of the outlines to
                   the pixel grid (default normal for plain fonts, none for fields);
                   with the same MODE plain and field fonts get the same advances
  --float-metrics  write each advance and kerning amount with its fraction
                   (xadvance=9.375) in the text, XML and JSON descriptors, for
                   loaders that keep them; offsets are whole pixels as the images
                   are placed; not with --format binary
  --pack-channels  four glyphs share each texel, one in each channel of RGBA
                   pages (chnl 1 blue, 2 green, 4 red, 8 alpha; packed=1), a
                   quarter of the texture memory; not with --field or --cpp
  --mono           hard-edged glyphs (0 or 255) from FreeType's monochrome
                   rasteriser instead of anti-aliased coverage (0 to 255)
  --no-kerning     leave out the kerning pairs; by default every pair among the
                   rendered characters that the face's kerning moves, rounded to
                   whole pixels, is written: the pair adjustments of the GPOS
                   table's 'kern' feature (every script's, read through HarfBuzz),
                   or for a face whose GPOS has none, its old 'kern' table
  --no-missing-glyph
                   leave out the face's missing-glyph box (character 0), which
                   the viewer otherwise draws for characters the font lacks
  --format FORMAT  the descriptor's format: text (BMFont's, the default), xml
                   (BMFont's), binary (BMFont's version 3; page names numbered to
                   one length) or json (pages, chars, info, common and kernings,
                   the layout web text engines read). A trailing .fnt, .xml or
                   .json of OUTPUT is left out of the page names
  --pages FORMAT   png or bmp: the page files' format (default png with --size,
                   bmp without); both 8-bit grey, PNG deflated by zlib
  --cpp NAME       write OUTPUT as a C++ source defining the descriptor text
                   fontNAME and the pages bitmapNAME, bitmapNAME_1, ...
  --notice TEXT    add TEXT as a comment line to the C++ source's head, e.g. the
                   face's licence (repeatable; printable ASCII)
  --preview FILE   also write FILE, a binary PGM showing page 0 and sample lines
                   set with the font, four times enlarged
  --help, -h       show this text
  --version        show the version

Every file is written under a temporary name beside its target and put in place
only when all of them are complete; the old files are kept aside until every new
one is in place and put back if any step fails, so a run that fails leaves the old
files as they were. The face, OUTPUT and the preview must be regular files (or, for
the outputs, not exist yet), and the folders of OUTPUT and the preview must exist.
No output may be a face, an existing font file or another output (compared as files,
so links count): such a run is refused, naming both. When another descriptor of the
same stem stands in the folder (OUT.xml beside OUT.fnt), the pages are named after
the whole file name instead (OUT.fnt_0.png), and a run that would replace a page
that another descriptor in the folder names is refused, naming both. Pages that the
previous OUTPUT named, of these forms, and that the new font no longer names are
removed, unless another descriptor names them.

A font that its loader would refuse is not written: more than 256 pages, more than
268435456 pixels in all pages together, or a descriptor over 256 MB; the message
names the limit and the option that would help. Kerning amounts are rounded from the
exact scaled value, halves away from zero, and clamped to -32768..32767, as every
format holds them. A GPOS table whose kerning would take more than about a second to
read (one made to cost) is set aside for the face's kern table, or without one the
run is refused.

Exit status: 0 on success, 1 when the face cannot be opened, the output folder is
missing or the font cannot be made or written (also for lack of memory), 2 for
bad arguments (with the problem and a pointer to --help).
)";
}
