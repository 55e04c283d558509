// bmpconv: converts pictures to and from Windows bitmaps, or tells what a bitmap holds.
//
//     bmpconv INPUT OUTPUT.bmp [--format KIND]   KIND: auto (24-bit when opaque, else
//                                                32-bit with alpha), rgb24, rgba32, rgb565,
//                                                rgb555, pal8, pal4, pal1, rle8, rle4
//     bmpconv INPUT OUTPUT.png                   RGBA, 8 bits a channel
//     bmpconv INPUT OUTPUT.pam                   P7, TUPLTYPE RGB_ALPHA
//     bmpconv --info INPUT.bmp                   header fields and what was decoded
//
// INPUT is told by its content: any bitmap Image::decodeBmp reads, or PNG, TGA, JPEG, GIF
// (its first frame), PNM or PSD through stb_image.
//
// Exit status: 0 done; 1 a file refused or not written, with "bmpconv: FILE: reason" on
// standard error; 2 bad arguments, with the usage.
//
// Steps, each its own function so that another source or sink slots in: arguments; reading
// the input's bytes; decoding them; encoding the output's bytes; writing them.
#include <viewer/image/Picture.h>

// The codec's own input and output files (private to the image library): the input is opened
// as decodeBmp opens it (regular files only), the output replaced as saveBmp replaces it.
#include "BmpFile.h"
#include "BmpHeader.h"

#include "StbCodecs.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{

const int EXIT_REFUSED = 1;
const int EXIT_USAGE = 2;

const char* const USAGE =
    "usage: bmpconv INPUT OUTPUT.bmp|OUTPUT.png|OUTPUT.pam [--format KIND]\n"
    "       bmpconv --info INPUT.bmp\n"
    "       bmpconv --help\n"
    "\n"
    "Reads INPUT (a Windows bitmap, PNG, TGA, JPEG, GIF, PNM or PSD, told by its\n"
    "content) and writes it as OUTPUT's extension says:\n"
    "  .bmp  a Windows bitmap of the kind --format names:\n"
    "        auto    24-bit when opaque, 32-bit with an alpha mask otherwise (the default)\n"
    "        rgb24, rgba32, rgb565, rgb555\n"
    "        pal8, pal4, pal1, rle8, rle4   the picture's own colours, refused when\n"
    "                                       there are more than the depth holds\n"
    "  .png  RGBA, 8 bits a channel\n"
    "  .pam  a netpbm PAM image, TUPLTYPE RGB_ALPHA\n"
    "--info prints INPUT's header fields and what was decoded.\n"
    "\n"
    "Exit status: 0 done, 1 a file refused or not written, 2 bad arguments.\n";

// The header fields --info shows; the file's own prefix is enough for them.
const size_t INFO_BYTES = 14 + 124;

// The largest input: a bitmap of the largest picture, with room for its headers.
const size_t MAX_INPUT_SIZE = size_t(Image::MAX_PICTURE_PIXELS) * 4 + (size_t(1) << 20);

using Bytes = std::vector<unsigned char>;

int usageError(const std::string& problem)
{
    std::fprintf(stderr, "bmpconv: %s\n%s", problem.c_str(), USAGE);
    return EXIT_USAGE;
}

int refused(const std::string& file, const std::string& reason)
{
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
};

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
};

struct Arguments
{
    Mode mode = Mode::CONVERT;
    std::vector<std::string> files; // INPUT OUTPUT, or the --info inputs
    Image::BmpEncoding encoding;
    bool formatGiven = false;
    Output output = Output::UNKNOWN;
};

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
        if (a.files.size() != 1)
            problem = "--info takes one input file";
        else if (a.formatGiven)
            problem = "--format is for converting, not --info";
        return problem.empty();
    }
    if (a.files.size() != 2)
    {
        problem = "expected INPUT and OUTPUT";
        return false;
    }
    a.output = outputOf(a.files[1]);
    if (a.output == Output::UNKNOWN)
        problem = "cannot tell the output format of " + a.files[1] + " (use .bmp, .png or .pam)";
    else if (a.formatGiven && a.output != Output::BMP)
        problem = "--format is for .bmp output";
    return problem.empty();
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

// The whole input file, opened as decodeBmp opens one: a FIFO or a folder is refused before
// anything can block on it. The reason follows the file's name on the line, so it does not
// repeat it.
bool readInput(const std::string& path, Image::PixelArray& bytes, size_t& size, std::string& reason)
{
    errno = 0;
    const Image::InputFile::Status status =
        Image::readWholeFile(path.c_str(), MAX_INPUT_SIZE, bytes, size);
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

// By content: stb_image takes what it recognises and is no bitmap; decodeBmp takes the rest,
// and says what is wrong with whatever neither recognises.
bool decodeInput(const unsigned char* bytes, size_t size, Image::Picture& picture,
                 std::string& reason)
{
    if (!Image::hasBmpMagic(bytes, size) && stbRecognises(bytes, size))
        return stbDecode(bytes, size, picture, reason);
    return Image::decodeBmp(bytes, size, picture, &reason);
}

bool loadPicture(const std::string& path, Image::Picture& picture, std::string& reason)
{
    Image::PixelArray bytes;
    size_t size = 0;
    return readInput(path, bytes, size, reason) && decodeInput(bytes.get(), size, picture, reason);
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
                  Bytes& out, std::string& reason)
{
    switch (output)
    {
    case Output::BMP:
        return Image::encodeBmp(picture, encoding, out, &reason);
    case Output::PNG:
        return stbEncodePng(picture, out, reason);
    case Output::PAM:
        return encodePam(picture, out, reason);
    case Output::UNKNOWN:
        break;
    }
    reason = "unknown output format";
    return false;
}

// Into a temporary beside the target, renamed over it once every byte and the close
// succeeded, so that a failed write leaves a file that was already there as it was.
bool writeOutput(const std::string& path, const Bytes& bytes, std::string& reason)
{
    Image::OutputFile file;
    if (!file.open(path.c_str()))
    {
        reason = std::string("cannot create the file: ") + std::strerror(errno);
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

uint32_t le(const std::vector<unsigned char>& b, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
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

// The fields as the file states them, before any of them is judged: a
// refused file shows what it claims too.
void printHeader(const std::string& path, const std::vector<unsigned char>& b, int64_t fileSize)
{
    std::printf("file: %s (%lld bytes)\n", path.c_str(), (long long)fileSize);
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
    const bool bitFields = compression == 3 || compression == 6;
    if ((infoSize > 40 || bitFields) && b.size() >= 14 + 40 + 12)
    {
        std::printf("masks: red 0x%08X, green 0x%08X, blue 0x%08X", le(b, 54, 4), le(b, 58, 4),
                    le(b, 62, 4));
        if ((infoSize >= 56 || compression == 6) && b.size() >= 14 + 40 + 16)
            std::printf(", alpha 0x%08X", le(b, 66, 4));
        std::printf("\n");
    }
}

// Prints what a regular file's header says; anything else shows nothing, so
// that a FIFO is never opened here.
void info(const std::string& input)
{
    struct stat status;
    if (stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    std::vector<unsigned char> head;
    if (std::FILE* file = std::fopen(input.c_str(), "rb"))
    {
        head.resize(INFO_BYTES);
        head.resize(std::fread(head.data(), 1, head.size(), file));
        std::fclose(file);
    }
    printHeader(input, head, int64_t(status.st_size));
}

// ---------------------------------------------------------------------------
// The two modes
// ---------------------------------------------------------------------------

// The fields come first, also for a file that is then refused.
int showInfo(const std::string& input)
{
    Image::Picture picture;
    std::string reason;
    Image::PixelArray bytes;
    size_t size = 0;
    const bool decoded = readInput(input, bytes, size, reason) &&
                         Image::decodeBmp(bytes.get(), size, picture, &reason);
    info(input);
    if (!decoded)
        return refused(input, reason);
    std::printf("decoded: %d x %d, %s\n", picture.width, picture.height,
                picture.hasAlpha ? "with alpha" : "opaque");
    return 0;
}

// A refusal of the picture (too many colours for a palette) names the input, a failure to
// write names the output.
int convert(const Arguments& a)
{
    const std::string& input = a.files[0];
    const std::string& output = a.files[1];
    Image::Picture picture;
    std::string reason;
    if (!loadPicture(input, picture, reason))
        return refused(input, reason);
    Bytes bytes;
    if (!encodeOutput(a.output, picture, a.encoding, bytes, reason))
        return refused(input, reason);
    if (!writeOutput(output, bytes, reason))
        return refused(output, reason);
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
    case Mode::INFO:
        return showInfo(arguments.files[0]);
    case Mode::CONVERT:
        break;
    }
    return convert(arguments);
}
