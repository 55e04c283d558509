// fontgen's command line: the options, the character-range syntax and the help text.
//
//     Options options;
//     std::string error;
//     switch (parseArguments(argc, argv, options, error)) ...
//
// Parsing never touches files; it only checks the form of every value. A refusal names the
// option and what was wrong with its value.
#ifndef FONTGEN_ARGUMENTS_H
#define FONTGEN_ARGUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

// Code points first to last, both included.
struct CharRange
{
    std::uint32_t first, last;
};

constexpr std::uint32_t MAX_CODE_POINT = 0x10FFFF;
constexpr int MAX_SIZE = 1024;      // pixels per em
constexpr int MAX_PAGE_SIDE = 8192; // pixels
// The largest page --atlas auto makes: every GPU of OpenGL 3.3 takes 4096-texel textures.
constexpr int MAX_AUTO_PAGE_SIDE = 4096;
constexpr int MIN_SDF_RANGE = 4, MAX_SDF_RANGE = 64; // FreeType's spreads 2 to 32, both ways
// Our own fields reach range / 2 each way; under 2 the edge's one pixel would not fit.
constexpr int MIN_OUTLINE_FIELD_RANGE = 2, MAX_OUTLINE_FIELD_RANGE = 64;
constexpr int MAX_THREADS = 256;
constexpr int MAX_GAP = 255; // pixels of padding or spacing on one side

// "32-126,160-255,0x4E00-0x4E2F": comma-separated items, each a code point or FIRST-LAST, in
// decimal or 0x hexadecimal, none above U+10FFFF. Empty items, FIRST > LAST, signs, spaces and
// trailing garbage are refused.
bool parseCharRanges(const std::string& text, std::vector<CharRange>& ranges, std::string& error);

// The code points of UTF-8 text, in order, leaving out line ends (LF, CR), NUL and a byte-order
// mark at the start. Overlong forms, surrogates, code points above U+10FFFF and cut sequences are
// refused with a message naming the offending byte's offset.
bool utf8CodePoints(const std::string& text, std::vector<std::uint32_t>& codePoints,
                    std::string& error);

// The code points added to ranges, which come back sorted and merged.
void addCodePoints(const std::vector<std::uint32_t>& codePoints, std::vector<CharRange>& ranges);

constexpr int MAX_FACE_INDEX = 65535; // FreeType takes the face's number in 16 bits

enum class PageFormat
{
    Png,
    Bmp
};

enum class DescriptorFormat
{
    Text,
    Xml,
    Binary,
    Json
};

// What the pages hold: coverage, or a distance field of one of the four kinds. Sdf is
// FreeType's renderer; the others are computed from the outline (MultiChannelField.h).
enum class FieldType
{
    None,
    Sdf,
    Psdf,
    Msdf,
    Mtsdf
};

// "sdf", "psdf", "msdf" or "mtsdf", as descriptors name them; "" for None.
const char* fieldTypeName(FieldType type);

enum class Hinting
{
    Default, // normal for plain fonts, none for fields
    None,
    Light,
    Normal
};

struct Options
{
    std::vector<std::string> facePaths; // each character from the first that has it
    std::string outputPath;
    int size = 0; // 0 without --size
    std::vector<CharRange> chars{{32, 126}, {160, 255}};
    // Given --chars-file or --text without --chars, chars holds only their characters.
    std::string charsFile; // read by the run, not by the parser
    int faceIndex = 0;     // of every FACE, for collections (.ttc, .otc)
    // With atlasAuto (the default with --size) the largest page, else every page's size.
    int atlasWidth = 256, atlasHeight = 256;
    bool atlasAuto = false;
    bool powerOfTwo = false, square = false;
    bool packChannels = false; // four glyphs a texel, one in each channel of an RGBA page
    Hinting hinting = Hinting::Default;
    bool floatMetrics = false;
    bool mono = false;
    bool kerning = true;
    bool missingGlyph = true;           // the face's missing-glyph box as character 0
    int padding[4] = {0, 0, 0, 0};      // empty pixels around each glyph: up, right, down, left
    int spacing[2] = {1, 1};            // empty pixels between cells: horizontal, vertical
    std::string cppName;                // empty: a .fnt descriptor and page files
    PageFormat pages = PageFormat::Bmp; // PNG by default with --size
    DescriptorFormat format = DescriptorFormat::Text;
    FieldType field = FieldType::None;
    int fieldRange = 0; // pixels; 0 without a field
    int threads = 0;    // 0: one per core
    std::vector<std::string> notices;
    std::string previewPath;

    // Without --size the tool renders the viewer's built-in font; with it, the general layout.
    bool general() const { return size != 0; }
};

enum class ParseResult
{
    Run,
    Help,
    Version,
    Bad
};

ParseResult parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

const char* helpText();

#endif // FONTGEN_ARGUMENTS_H
