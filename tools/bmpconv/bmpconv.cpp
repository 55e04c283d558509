// bmpconv: converts pictures to and from Windows bitmaps, or tells what a bitmap holds.
//
//     bmpconv INPUT OUTPUT.bmp [--format KIND]   KIND: auto (24-bit when opaque, else
//                                                32-bit with alpha), rgb24, rgba32, rgb565,
//                                                rgb555, pal8, pal4, pal1, rle8, rle4
//     bmpconv INPUT OUTPUT.png                   RGBA, 8 bits a channel
//     bmpconv INPUT OUTPUT.pam                   P7, TUPLTYPE RGB_ALPHA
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

#include "StbCodecs.h"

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
    "usage: bmpconv INPUT OUTPUT.bmp|OUTPUT.png|OUTPUT.pam [--format KIND] [--to FORMAT]\n"
    "       bmpconv --info INPUT.bmp...\n"
    "       bmpconv --help | --version\n"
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
    "--to bmp, png or pam names the output format where the name does not: for\n"
    "OUTPUT -, or a name without one of those extensions.\n"
    "\n"
    "- as INPUT reads standard input; - as OUTPUT writes standard output, as PAM\n"
    "unless --to names another format or --format a bitmap kind. (A file named -\n"
    "is ./-.)\n"
    "\n"
    "--info prints each INPUT's header fields and what was decoded, a block for\n"
    "each file with an empty line between blocks.\n"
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

bool setTo(const std::string& name, Arguments& a, std::string& problem)
{
    for (Output output : {Output::BMP, Output::PNG, Output::PAM})
    {
        if (name == outputFormatName(output))
        {
            a.to = output;
            return true;
        }
    }
    problem = "unknown --to " + name + " (bmp, png or pam)";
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
        problem = "cannot tell the output format of " + path + " (use .bmp, .png or .pam, or --to)";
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

// By content; decodeBmp takes what no format recognises, and says what is wrong with it.
bool decodeInput(const unsigned char* bytes, size_t size, Image::Picture& picture,
                 std::string& reason)
{
    return Image::decodePicture(bytes, size, picture, &reason);
}

bool loadPicture(const std::string& path, Image::Picture& picture, std::string& reason)
{
    InputBytes bytes;
    return readInput(path, bytes, reason) && decodeInput(bytes.data(), bytes.size, picture, reason);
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
        const bool decoded = read && Image::decodeBmp(bytes.data(), bytes.size, picture, &reason);
        std::vector<unsigned char> head;
        int64_t size = 0;
        if (headOf(input, bytes, read, head, size))
        {
            if (printed)
                std::printf("\n");
            printHeader(inputName(input), head, size);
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

// A refusal of the picture (too many colours for a palette) names the input, a failure to
// write names the output.
int convert(const Arguments& a)
{
    const std::string& input = a.files[0];
    const std::string& output = a.files[1];
    Image::Picture picture;
    std::string reason;
    if (!loadPicture(input, picture, reason))
        return refused(inputName(input), reason);
    Bytes bytes;
    if (!encodeOutput(a.output, picture, a.encoding, bytes, reason))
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
