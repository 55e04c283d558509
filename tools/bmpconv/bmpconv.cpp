// bmpconv: converts pictures to and from Windows bitmaps, or tells what a bitmap holds.
//
//     bmpconv INPUT OUTPUT.bmp [--format KIND]   KIND: auto (24-bit when opaque, else
//                                                32-bit with alpha), rgb24, rgba32, rgb565,
//                                                rgb555, pal8, pal4, pal1, rle8, rle4
//     bmpconv INPUT OUTPUT.png                   the smallest exact PNG form
//     bmpconv INPUT OUTPUT.pam                   P7, TUPLTYPE RGB_ALPHA
//     bmpconv INPUT OUTPUT.jpg [--quality Q]     JPEG, through libjpeg
//     bmpconv INPUT - [--to bmp|png|pam]         to standard output: PAM unless --to or
//                                                --format says otherwise
//     bmpconv --info INPUT.bmp...                header fields and what was decoded, a block
//                                                for each file
//
// INPUT is told by its content: any bitmap Image::decodeBmp reads, or PNG, TGA, JPEG, GIF
// (its first frame), PNM or PSD through the codec's other decoders (Formats.h). `-` as INPUT
// is standard input, read whole.
//
// Exit status: 0 done; 1 a file refused or not written, with "bmpconv: FILE: reason" on
// standard error; 2 bad arguments, with the problem and a pointer to --help.
//
// Steps, each its own function so that another source or sink slots in: arguments; reading
// the input's bytes; decoding them; encoding the output's bytes; writing them.
#include <viewer/image/Formats.h>
#include <viewer/image/Picture.h>

// The codec's own input and output files (private to the image library): the input is opened
// as decodeBmp opens it (regular files only), the output replaced as saveBmp replaces it.
#include "BmpFile.h"
#include "BmpHeader.h"

#include "PictureWork.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

const int EXIT_REFUSED = 1;
const int EXIT_USAGE = 2;

const char* const USAGE =
    "usage: bmpconv INPUT OUTPUT.bmp|.png|.pam|.jpg [--format KIND] [--to FORMAT] [options]\n"
    "       bmpconv --info INPUT.bmp...\n"
    "       bmpconv --help | --version\n"
    "\n"
    "Reads INPUT (a Windows bitmap, icon or cursor, PNG, TGA, JPEG, GIF, PNM or PSD,\n"
    "told by its content) and writes it as OUTPUT's extension says:\n"
    "  .bmp  a Windows bitmap of the kind --format names:\n"
    "        auto    24-bit when opaque, 32-bit with an alpha mask otherwise (the default)\n"
    "        rgb24, rgba32, rgb565, rgb555\n"
    "        pal8, pal4, pal1, rle8, rle4   the picture's own colours, refused when\n"
    "                                       there are more than the depth holds\n"
    "  .png  the smallest PNG that holds the picture exactly (grey, grey and\n"
    "        alpha, RGB, RGBA or a palette)\n"
    "  .pam  a netpbm PAM image, TUPLTYPE RGB_ALPHA\n"
    "  .jpg  JPEG (.jpeg too), at --quality Q (1 to 100, 92 unless given)\n"
    "--to bmp, png, pam or jpg names the output format where the name does not.\n"
    "\n"
    "Options:\n"
    "  --colors N      reduce the picture to N colours (2 to 256) first, so that any\n"
    "                  palette kind takes it; without it a picture of too many\n"
    "                  colours is refused\n"
    "  --dither M      with --colors: floyd-steinberg (the default) or none\n"
    "  --background C  composite alpha over colour C (#RRGGBB, #RGB or a name such as\n"
    "                  white) for a format without alpha (rgb24, rgb565, rgb555, the\n"
    "                  palette kinds, JPEG); without it such a picture is refused\n"
    "  --top-down      bitmap rows stored top row first (not for rle8 or rle4)\n"
    "  --index N       which image of an icon, cursor or OS/2 bitmap array (from 0;\n"
    "                  an icon's largest and deepest unless given)\n"
    "\n"
    "- as INPUT reads standard input; - as OUTPUT writes standard output, as PAM\n"
    "unless --to names another format or --format a bitmap kind. (A file named -\n"
    "is ./-.)\n"
    "\n"
    "--info prints each INPUT's format and header fields and what was decoded, a\n"
    "block for each file with an empty line between blocks.\n"
    "--version prints the version.\n"
    "\n"
    "Exit status: 0 done, 1 a file refused or not written (with --info: any of\n"
    "them), 2 bad arguments.\n";

// The header fields --info shows; the file's own prefix is enough for them.
const size_t INFO_BYTES = 14 + 124;

// The largest input: the largest bitmap decodeBmp reads.
const size_t MAX_INPUT_SIZE = Image::MAX_FILE_SIZE;

// Standard input as INPUT, standard output as OUTPUT.
const char* const STANDARD_STREAM = "-";

// Standard input, which has no size to read at once, is held in blocks of this size.
const size_t STREAM_BLOCK = size_t(1) << 20;

using Bytes = std::vector<unsigned char>;

int usageError(const std::string& problem)
{
    std::fprintf(stderr, "bmpconv: %s\nTry 'bmpconv --help'.\n", problem.c_str());
    return EXIT_USAGE;
}

bool isStream(const std::string& path)
{
    return path == STANDARD_STREAM;
}

// How messages name a file, and the streams.
std::string inputName(const std::string& path)
{
    return isStream(path) ? "standard input" : path;
}

std::string outputName(const std::string& path)
{
    return isStream(path) ? "standard output" : path;
}

int refused(const std::string& file, const std::string& reason)
{
    // Whatever went to standard output before comes first where both streams meet.
    std::fflush(stdout);
    std::fprintf(stderr, "bmpconv: %s: %s\n", file.c_str(), reason.c_str());
    return EXIT_REFUSED;
}

// ---------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------

enum class Output
{
    UNKNOWN,
    BMP,
    PNG,
    PAM,
    JPEG,
};

const char* outputFormatName(Output output)
{
    switch (output)
    {
    case Output::BMP:
        return "bmp";
    case Output::PNG:
        return "png";
    case Output::PAM:
        return "pam";
    case Output::JPEG:
        return "jpg";
    case Output::UNKNOWN:
        break;
    }
    return "unknown";
}

// By the extension, in any letter case.
Output outputOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Output::UNKNOWN;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "bmp")
        return Output::BMP;
    if (ext == "png")
        return Output::PNG;
    if (ext == "pam")
        return Output::PAM;
    if (ext == "jpg" || ext == "jpeg")
        return Output::JPEG;
    return Output::UNKNOWN;
}

struct FormatName
{
    const char* name;
    Image::BmpFormat format;
};

const FormatName FORMAT_NAMES[] = {
    {"auto", Image::BmpFormat::Auto},     {"rgb24", Image::BmpFormat::Rgb24},
    {"rgba32", Image::BmpFormat::Rgba32}, {"rgb565", Image::BmpFormat::Rgb565},
    {"rgb555", Image::BmpFormat::Rgb555}, {"pal8", Image::BmpFormat::Palette8},
    {"pal4", Image::BmpFormat::Palette4}, {"pal1", Image::BmpFormat::Palette1},
    {"rle8", Image::BmpFormat::Rle8},     {"rle4", Image::BmpFormat::Rle4},
};

enum class Mode
{
    CONVERT,
    INFO,
    HELP,
    VERSION,
};

struct Arguments
{
    Mode mode = Mode::CONVERT;
    std::vector<std::string> files; // INPUT OUTPUT, or the --info inputs
    Image::BmpEncoding encoding;
    bool formatGiven = false;
    Output to = Output::UNKNOWN; // --to, when given
    Output output = Output::UNKNOWN;
    int colours = 0; // --colors, 0 when not given
    int dither = -1; // --dither: 1 floyd-steinberg, 0 none, -1 not given
    bool background = false;
    unsigned char backgroundRgb[3] = {};
    bool topDown = false;
    int quality = -1; // --quality, -1 when not given
    int index = -1;   // --index, -1 when not given
};

const int DEFAULT_QUALITY = 92;

// A whole decimal number from `low` to `high`.
bool parseNumber(const std::string& text, int low, int high, int& value)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

// The options that take a value, in either form (--name VALUE or --name=VALUE).
bool setValue(const std::string& name, const std::string& value, Arguments& a, std::string& problem)
{
    if (name == "--colors")
    {
        if (!parseNumber(value, 2, 256, a.colours))
            problem = "--colors takes a number of colours from 2 to 256, not " + value;
    }
    else if (name == "--dither")
    {
        if (value == "floyd-steinberg")
            a.dither = 1;
        else if (value == "none")
            a.dither = 0;
        else
            problem = "unknown --dither " + value + " (floyd-steinberg or none)";
    }
    else if (name == "--background")
    {
        a.background = parseColour(value, a.backgroundRgb);
        if (!a.background)
            problem = "--background takes a colour such as #FF8000, #F80 or white, not " + value;
    }
    else if (name == "--quality")
    {
        if (!parseNumber(value, 1, 100, a.quality))
            problem = "--quality takes a number from 1 to 100, not " + value;
    }
    else if (name == "--index")
    {
        if (!parseNumber(value, 0, 65535, a.index))
            problem = "--index takes an image number from 0, not " + value;
    }
    return problem.empty();
}

bool takesValue(const std::string& name)
{
    return name == "--colors" || name == "--dither" || name == "--background" ||
           name == "--quality" || name == "--index";
}

bool setFormat(const std::string& name, Arguments& a, std::string& problem)
{
    for (const FormatName& f : FORMAT_NAMES)
    {
        if (name == f.name)
        {
            a.encoding.format = f.format;
            a.formatGiven = true;
            return true;
        }
    }
    problem = "unknown --format " + name +
              " (auto, rgb24, rgba32, rgb565, rgb555, pal8, pal4, pal1, rle8 or rle4)";
    return false;
}

bool setTo(const std::string& name, Arguments& a, std::string& problem)
{
    for (Output output : {Output::BMP, Output::PNG, Output::PAM, Output::JPEG})
    {
        if (name == outputFormatName(output))
        {
            a.to = output;
            return true;
        }
    }
    problem = "unknown --to " + name + " (bmp, png, pam or jpg)";
    return false;
}

// The output's format: --to, else the extension; standard output is PAM unless --format
// names a bitmap kind. A --to that contradicts the extension is a mistake, not a choice.
bool chooseOutput(Arguments& a, std::string& problem)
{
    const std::string& path = a.files[1];
    if (isStream(path))
    {
        a.output = a.to != Output::UNKNOWN ? a.to : a.formatGiven ? Output::BMP : Output::PAM;
        return true;
    }
    const Output named = outputOf(path);
    if (a.to != Output::UNKNOWN && named != Output::UNKNOWN && named != a.to)
    {
        problem = std::string("--to ") + outputFormatName(a.to) + " contradicts the name " + path;
        return false;
    }
    a.output = a.to != Output::UNKNOWN ? a.to : named;
    if (a.output == Output::UNKNOWN)
    {
        problem =
            "cannot tell the output format of " + path + " (use .bmp, .png, .pam or .jpg, or --to)";
        return false;
    }
    return true;
}

// False with the problem when the arguments make no sense.
bool parseArguments(int argc, char** argv, Arguments& a, std::string& problem)
{
    bool options = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (options && arg == "--")
            options = false;
        else if (options && (arg == "--help" || arg == "-h"))
        {
            a.mode = Mode::HELP;
            return true;
        }
        else if (options && arg == "--version")
        {
            a.mode = Mode::VERSION;
            return true;
        }
        else if (options && arg == "--info")
            a.mode = Mode::INFO;
        else if (options && arg == "--format")
        {
            if (i + 1 == argc)
            {
                problem = "--format needs a kind";
                return false;
            }
            if (!setFormat(argv[++i], a, problem))
                return false;
        }
        else if (options && arg.rfind("--format=", 0) == 0)
        {
            if (!setFormat(arg.substr(9), a, problem))
                return false;
        }
        else if (options && arg == "--to")
        {
            if (i + 1 == argc)
            {
                problem = "--to needs a format";
                return false;
            }
            if (!setTo(argv[++i], a, problem))
                return false;
        }
        else if (options && arg.rfind("--to=", 0) == 0)
        {
            if (!setTo(arg.substr(5), a, problem))
                return false;
        }
        else if (options && arg == "--top-down")
            a.topDown = true;
        else if (options && takesValue(arg))
        {
            if (i + 1 == argc)
            {
                problem = arg + " needs a value";
                return false;
            }
            if (!setValue(arg, argv[++i], a, problem))
                return false;
        }
        else if (options && arg.find('=') != std::string::npos &&
                 takesValue(arg.substr(0, arg.find('='))))
        {
            if (!setValue(arg.substr(0, arg.find('=')), arg.substr(arg.find('=') + 1), a, problem))
                return false;
        }
        else if (options && arg.size() > 1 && arg[0] == '-')
        {
            problem = "unknown option " + arg;
            return false;
        }
        else
            a.files.push_back(arg);
    }

    if (a.mode == Mode::INFO)
    {
        // Standard input can be read only once.
        if (a.files.empty())
            problem = "--info needs at least one input file";
        else if (std::count_if(a.files.begin(), a.files.end(), isStream) > 1)
            problem = "--info can read standard input (-) only once";
        else if (a.formatGiven || a.to != Output::UNKNOWN)
            problem =
                std::string(a.formatGiven ? "--format" : "--to") + " is for converting, not --info";
        else if (a.colours || a.dither >= 0 || a.background || a.topDown || a.quality >= 0)
            problem = "--colors, --dither, --background, --top-down and --quality are for "
                      "converting, not --info";
        return problem.empty();
    }
    if (a.files.size() != 2)
    {
        problem = "expected INPUT and OUTPUT";
        return false;
    }
    if (!chooseOutput(a, problem))
        return false;
    if (a.formatGiven && a.output != Output::BMP)
        problem = "--format is for bitmap output (.bmp or --to bmp)";
    else if (a.topDown && a.output != Output::BMP)
        problem = "--top-down is for bitmap output (.bmp or --to bmp)";
    else if (a.quality >= 0 && a.output != Output::JPEG)
        problem = "--quality is for JPEG output (.jpg or --to jpg)";
    else if (a.dither >= 0 && a.colours == 0)
        problem = "--dither goes with --colors";
    a.encoding.topDown = a.topDown;
    return problem.empty();
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

// An input's bytes, in the codec's array: a file's read at its size, standard input's
// gathered in blocks as it arrives and then moved there.
struct InputBytes
{
    Image::PixelArray array;
    size_t size = 0;

    const unsigned char* data() const { return array.get(); }
};

// The whole input file, opened as decodeBmp opens one: a FIFO or a folder is refused before
// anything can block on it. The reason follows the file's name on the line, so it does not
// repeat it.
bool readFile(const std::string& path, InputBytes& bytes, std::string& reason)
{
    errno = 0;
    const Image::InputFile::Status status =
        Image::readWholeFile(path.c_str(), MAX_INPUT_SIZE, bytes.array, bytes.size);
    const int code = errno;
    switch (status)
    {
    case Image::InputFile::OPENED:
        return true;
    case Image::InputFile::CANNOT_OPEN:
        reason = std::string("cannot open the file: ") + std::strerror(code);
        break;
    case Image::InputFile::NOT_REGULAR:
        reason = "not a regular file (a directory, FIFO or device)";
        break;
    case Image::InputFile::TOO_LARGE:
        reason = "the file is too large";
        break;
    case Image::InputFile::NO_MEMORY:
        reason = "not enough memory for the file";
        break;
    case Image::InputFile::READ_FAILED:
        reason = std::string("cannot read the file: ") +
                 (code != 0 ? std::strerror(code) : "it ended early");
        break;
    }
    return false;
}

// Standard input to its end, under the same limit as a file; a pipe tells no size, so the
// limit is checked as the bytes come. They are held in blocks, each moved into the one array
// and freed at the end, so that the input never costs much more than its own size (a growing
// vector would hold twice that while it moves).
bool readStream(InputBytes& bytes, std::string& reason)
{
    std::vector<Image::PixelArray> blocks;
    size_t size = 0;
    try
    {
        while (true)
        {
            if (size > MAX_INPUT_SIZE)
            {
                reason = "the input is too large";
                return false;
            }
            const size_t at = size % STREAM_BLOCK;
            if (at == 0)
            {
                blocks.emplace_back(Image::newPixelArray(STREAM_BLOCK));
                if (!blocks.back())
                    throw std::bad_alloc();
            }
            const ssize_t got = ::read(STDIN_FILENO, blocks.back().get() + at, STREAM_BLOCK - at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                reason = std::string("cannot read the input: ") + std::strerror(errno);
                return false;
            }
            if (got == 0)
                break;
            size += size_t(got);
        }
        bytes.array.reset(Image::newPixelArray(size > 0 ? size : 1));
        if (!bytes.array)
            throw std::bad_alloc();
    }
    catch (const std::bad_alloc&)
    {
        reason = "not enough memory for the input";
        return false;
    }
    for (size_t i = 0, done = 0; i < blocks.size(); ++i, done += STREAM_BLOCK)
    {
        std::memcpy(bytes.array.get() + done, blocks[i].get(), std::min(STREAM_BLOCK, size - done));
        blocks[i].reset();
    }
    bytes.size = size;
    return true;
}

bool readInput(const std::string& path, InputBytes& bytes, std::string& reason)
{
    return isStream(path) ? readStream(bytes, reason) : readFile(path, bytes, reason);
}

// An icon or cursor directory of at least one entry: a TGA can start with the same four bytes,
// but then has no colour map, so its next two are zero.
bool isIcon(const unsigned char* bytes, size_t size)
{
    return size >= 6 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) &&
           bytes[3] == 0 && (bytes[4] != 0 || bytes[5] != 0);
}

bool isBitmapArray(const unsigned char* bytes, size_t size)
{
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'A';
}

// By content: icons and cursors, bitmaps (an array's image by `index`), and the formats the
// codec's decodePicture knows; decodeBmp takes what none recognises, and says what is wrong.
bool decodeInput(const unsigned char* bytes, size_t size, int index, Image::Picture& picture,
                 std::string& reason)
{
    if (isIcon(bytes, size))
        return Image::decodeIco(bytes, size, picture, &reason, index);
    if (index >= 0 || isBitmapArray(bytes, size))
    {
        Image::DecodeOptions options;
        options.arrayIndex = index < 0 ? 0 : index;
        if (!Image::decodeBmp(bytes, size, picture, &reason, options))
        {
            if (std::string(reason) == "Magic ID is invalid.")
                reason = "--index is for icons, cursors and bitmaps.";
            return false;
        }
        return true;
    }
    return Image::decodePicture(bytes, size, picture, &reason);
}

bool loadPicture(const std::string& path, int index, Image::Picture& picture, std::string& reason)
{
    InputBytes bytes;
    return readInput(path, bytes, reason) &&
           decodeInput(bytes.data(), bytes.size, index, picture, reason);
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

bool encodePam(const Image::Picture& picture, Bytes& out, std::string& reason)
{
    const std::string text = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " +
                             std::to_string(picture.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    try
    {
        out.assign(text.begin(), text.end());
        out.insert(out.end(), picture.rgba(), picture.rgba() + picture.byteSize());
    }
    catch (const std::bad_alloc&)
    {
        reason = "Failed to allocate memory.";
        return false;
    }
    return true;
}

bool encodeOutput(Output output, const Image::Picture& picture, const Image::BmpEncoding& encoding,
                  int quality, Bytes& out, std::string& reason)
{
    switch (output)
    {
    case Output::BMP:
        return Image::encodeBmp(picture, encoding, out, &reason);
    case Output::PNG:
        return encodeSmallestPng(picture, out, reason);
    case Output::PAM:
        return encodePam(picture, out, reason);
    case Output::JPEG:
        return encodeJpeg(picture, quality, out, reason);
    case Output::UNKNOWN:
        break;
    }
    reason = "unknown output format";
    return false;
}

// All of it, or false with the system's reason. Nothing goes out before the whole output is
// encoded, so a refused picture writes nothing here either.
bool writeStream(const Bytes& bytes, std::string& reason)
{
    const unsigned char* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0)
    {
        const ssize_t done = ::write(STDOUT_FILENO, at, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
        {
            reason = std::string("cannot write: ") + std::strerror(done < 0 ? errno : EIO);
            return false;
        }
        at += done;
        left -= size_t(done);
    }
    return true;
}

// Into a temporary beside the target, renamed over it once every byte and the close
// succeeded, so that a failed write leaves a file that was already there as it was; where no
// temporary can be made, an existing file is refused rather than written in place.
bool writeOutput(const std::string& path, const Bytes& bytes, std::string& reason)
{
    if (isStream(path))
        return writeStream(bytes, reason);
    Image::OutputFile file;
    if (!file.open(path.c_str()))
    {
        const int code = errno;
        // An existing file is never written over in place, where a failure would cut it.
        if (file.noTemporaryBeside())
            reason = "kept as it was: no temporary file can be made in '" + file.folder() +
                     "' to replace it (" + std::strerror(code) + ")";
        else
            reason = std::string("cannot create the file: ") + std::strerror(code);
        return false;
    }
    if (file.write(bytes.data(), bytes.size()) && file.commit())
        return true;
    reason = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
}

// ---------------------------------------------------------------------------
// --info
// ---------------------------------------------------------------------------

// A little-endian field of 2 or 4 bytes, read as the codec reads it.
uint32_t le(const std::vector<unsigned char>& b, size_t at, int size)
{
    return size == 2 ? Image::readU16(&b[at]) : Image::readU32(&b[at]);
}

const char* headerName(uint32_t size)
{
    switch (size)
    {
    case 12:
        return "OS/2 1.x core";
    case 40:
        return "BITMAPINFOHEADER";
    case 52:
        return "BITMAPV2INFOHEADER";
    case 56:
        return "BITMAPV3INFOHEADER";
    case 64:
        return "OS/2 2.x";
    case 108:
        return "BITMAPV4HEADER";
    case 124:
        return "BITMAPV5HEADER";
    default:
        return size > 12 && size < 64 ? "OS/2 2.x" : "unknown";
    }
}

const char* compressionName(uint32_t compression)
{
    static const char* const names[] = {"BI_RGB",  "BI_RLE8", "BI_RLE4",          "BI_BITFIELDS",
                                        "BI_JPEG", "BI_PNG",  "BI_ALPHABITFIELDS"};
    return compression < sizeof names / sizeof names[0] ? names[compression] : "unknown";
}

const char* intentName(uint32_t intent)
{
    switch (intent)
    {
    case 1:
        return "LCS_GM_BUSINESS, saturation";
    case 2:
        return "LCS_GM_GRAPHICS, relative colorimetric";
    case 4:
        return "LCS_GM_IMAGES, perceptual";
    case 8:
        return "LCS_GM_ABS_COLORIMETRIC, absolute colorimetric";
    default:
        return "unknown: perceptual is used";
    }
}

// A V4 header's colour space fields and a V5 header's intent and profile, as stored: the
// endpoints in 2.30 fixed point, the gamma values in 16.16.
void printColourFields(const std::vector<unsigned char>& b, uint32_t infoSize)
{
    const size_t info = Image::FILE_HEADER_SIZE;
    if (infoSize < Image::V4_HEADER_SIZE || b.size() < info + Image::V4_HEADER_SIZE)
        return;
    std::printf("colour space type: 0x%08X\nendpoints:", le(b, info + Image::CS_TYPE_AT, 4));
    static const char* const PRIMARIES[3] = {"red", "green", "blue"};
    for (size_t c = 0; c < 3; ++c)
    {
        std::printf("%s %s", c ? "," : "", PRIMARIES[c]);
        for (size_t k = 0; k < 3; ++k)
            std::printf(" %.6f", int32_t(le(b, info + Image::ENDPOINTS_AT + c * 12 + k * 4, 4)) /
                                     1073741824.0);
    }
    const size_t gamma = info + Image::GAMMA_AT;
    std::printf(" (X Y Z)\ngamma: red %.4f, green %.4f, blue %.4f\n", le(b, gamma, 4) / 65536.0,
                le(b, gamma + 4, 4) / 65536.0, le(b, gamma + 8, 4) / 65536.0);
    if (infoSize < Image::V5_HEADER_SIZE || b.size() < info + Image::V5_HEADER_SIZE)
        return;
    const uint32_t intent = le(b, info + Image::INTENT_AT, 4);
    std::printf("intent: %u (%s)\nprofile: %u bytes at %u from the info header\n", intent,
                intentName(intent), le(b, info + Image::PROFILE_SIZE_AT, 4),
                le(b, info + Image::PROFILE_DATA_AT, 4));
}

// The fields as the file states them, before any of them is judged: a
// refused file shows what it claims too.
void printHeader(const std::string& name, const std::vector<unsigned char>& b, int64_t fileSize)
{
    std::printf("file: %s (%lld bytes)\n", name.c_str(), (long long)fileSize);
    if (b.size() < 18 || b[0] != 'B' || b[1] != 'M')
        return;
    std::printf("bfSize: %u\nbfOffBits: %u\n", le(b, 2, 4), le(b, 10, 4));
    const uint32_t infoSize = le(b, 14, 4);
    std::printf("header size: %u (%s)\n", infoSize, headerName(infoSize));
    if (infoSize == 12 && b.size() >= 26)
    {
        std::printf("width: %u\nheight: %u\nplanes: %u\nbit count: %u\n", le(b, 18, 2),
                    le(b, 20, 2), le(b, 22, 2), le(b, 24, 2));
        return;
    }
    if (infoSize < 16 || b.size() < 14 + size_t(infoSize < 40 ? infoSize : 40))
        return;
    const int32_t height = int32_t(le(b, 22, 4));
    std::printf("width: %d\nheight: %d (%s)\nplanes: %u\nbit count: %u\n", int32_t(le(b, 18, 4)),
                height, height < 0 ? "top-down" : "bottom-up", le(b, 26, 2), le(b, 28, 2));
    if (infoSize < 40)
        return;
    const uint32_t compression = le(b, 30, 4);
    std::printf("compression: %u (%s)\nimage size: %u\ncolours used: %u\n", compression,
                compressionName(compression), le(b, 34, 4), le(b, 46, 4));
    // Masks lie after a 40-byte header for bit-field files, inside larger ones.
    const bool bitFields =
        compression == Image::BI_BITFIELDS || compression == Image::BI_ALPHABITFIELDS;
    if ((infoSize > 40 || bitFields) && b.size() >= Image::MASKS_OFFSET + 12)
    {
        std::printf("masks: red 0x%08X, green 0x%08X, blue 0x%08X", le(b, 54, 4), le(b, 58, 4),
                    le(b, 62, 4));
        if ((infoSize >= Image::V3_HEADER_SIZE || compression == Image::BI_ALPHABITFIELDS) &&
            b.size() >= Image::HEADER_LAYOUT_SIZE)
            std::printf(", alpha 0x%08X", le(b, 66, 4));
        std::printf("\n");
    }
    printColourFields(b, infoSize);
}

// The prefix and size of a regular file, or of what standard input gave, for printHeader;
// false for anything else, so that a FIFO is never opened here.
bool headOf(const std::string& input, const InputBytes& bytes, bool read,
            std::vector<unsigned char>& head, int64_t& size)
{
    if (isStream(input))
    {
        if (!read)
            return false;
        head.assign(bytes.data(), bytes.data() + std::min(bytes.size, INFO_BYTES));
        size = int64_t(bytes.size);
        return true;
    }
    struct stat status;
    if (stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (std::FILE* file = std::fopen(input.c_str(), "rb"))
    {
        head.resize(INFO_BYTES);
        head.resize(std::fread(head.data(), 1, head.size(), file));
        std::fclose(file);
    }
    size = int64_t(status.st_size);
    return true;
}

// ---------------------------------------------------------------------------
// The two modes
// ---------------------------------------------------------------------------

// One block for each input, an empty line between blocks. The fields come first, also for a
// file that is then refused; a refusal does not stop the files after it.
int showInfo(const std::vector<std::string>& inputs)
{
    int status = 0;
    bool printed = false;
    for (const std::string& input : inputs)
    {
        Image::Picture picture;
        std::string reason;
        InputBytes bytes;
        const bool read = readInput(input, bytes, reason);
        const bool decoded = read && decodeInput(bytes.data(), bytes.size, -1, picture, reason);
        std::vector<unsigned char> head;
        int64_t size = 0;
        if (headOf(input, bytes, read, head, size))
        {
            if (printed)
                std::printf("\n");
            printHeader(inputName(input), head, size);
            if (read)
                printPictureInfo(bytes.data(), bytes.size);
            printed = true;
        }
        if (!decoded)
        {
            status = refused(inputName(input), reason);
            continue;
        }
        std::printf("decoded: %d x %d, %s\n", picture.width, picture.height,
                    picture.hasAlpha ? "with alpha" : "opaque");
    }
    return status;
}

// Whether the output keeps alpha: PNG, PAM and 32-bit bitmaps do (auto picks 32 bits for a
// picture with alpha). The palette and RLE kinds refuse it themselves unless --background.
bool keepsAlpha(const Arguments& a)
{
    if (a.output == Output::JPEG)
        return false;
    if (a.output != Output::BMP)
        return true;
    switch (a.encoding.format)
    {
    case Image::BmpFormat::Rgb24:
    case Image::BmpFormat::Rgb565:
    case Image::BmpFormat::Rgb555:
        return false;
    case Image::BmpFormat::Palette8:
    case Image::BmpFormat::Palette4:
    case Image::BmpFormat::Palette1:
    case Image::BmpFormat::Rle8:
    case Image::BmpFormat::Rle4:
        return !a.background;
    default:
        return true;
    }
}

const char* kindName(const Arguments& a)
{
    if (a.output == Output::JPEG)
        return "JPEG";
    for (const FormatName& f : FORMAT_NAMES)
    {
        if (f.format == a.encoding.format)
            return f.name;
    }
    return "the format";
}

// A refusal of the picture (too many colours for a palette) names the input, a failure to
// write names the output.
int convert(const Arguments& a)
{
    const std::string& input = a.files[0];
    const std::string& output = a.files[1];
    Image::Picture picture;
    std::string reason;
    if (!loadPicture(input, a.index, picture, reason))
        return refused(inputName(input), reason);
    if (picture.hasAlpha && !keepsAlpha(a))
    {
        if (!a.background)
            return refused(inputName(input),
                           std::string("the picture has transparent pixels, which ") + kindName(a) +
                               " cannot hold (use --background COLOUR)");
        composite(picture, a.backgroundRgb);
    }
    if (a.colours && !quantise(picture, a.colours, a.dither != 0, reason))
        return refused(inputName(input), reason);
    Bytes bytes;
    if (!encodeOutput(a.output, picture, a.encoding, a.quality < 0 ? DEFAULT_QUALITY : a.quality,
                      bytes, reason))
        return refused(inputName(input), reason);
    if (!writeOutput(output, bytes, reason))
        return refused(outputName(output), reason);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    std::string problem;
    if (!parseArguments(argc, argv, arguments, problem))
        return usageError(problem);
    switch (arguments.mode)
    {
    case Mode::HELP:
        std::fputs(USAGE, stdout);
        return 0;
    case Mode::VERSION:
        std::printf("bmpconv %s\n", VIEWER_VERSION);
        return 0;
    case Mode::INFO:
        return showInfo(arguments.files);
    case Mode::CONVERT:
        break;
    }
    return convert(arguments);
}
