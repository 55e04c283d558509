// bmpconv: decodes a Windows bitmap with Image::decodeBmp and writes it again
// as an uncompressed bitmap or a netpbm PAM, or tells what a bitmap holds.
//
//     bmpconv INPUT.bmp OUTPUT.bmp   24-bit when opaque, 32-bit with alpha mask
//     bmpconv INPUT.bmp OUTPUT.pam   P7, TUPLTYPE RGB_ALPHA
//     bmpconv --info INPUT.bmp       header fields and what was decoded
//
// Exit status: 0 done; 1 a file refused or not written, with
// "bmpconv: FILE: reason" on standard error; 2 bad arguments, with the usage.
#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>

// The codec's own output file (private to the image library), so that bmpconv replaces its
// output as save does.
#include "BmpFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace
{

const int EXIT_REFUSED = 1;
const int EXIT_USAGE = 2;

const char* const USAGE =
    "usage: bmpconv INPUT.bmp OUTPUT.bmp|OUTPUT.pam\n"
    "       bmpconv --info INPUT.bmp\n"
    "       bmpconv --help\n"
    "\n"
    "Decodes the Windows bitmap INPUT and writes it as OUTPUT's extension says:\n"
    "  .bmp  an uncompressed bitmap, 24-bit when opaque, 32-bit with alpha\n"
    "  .pam  a netpbm PAM image, TUPLTYPE RGB_ALPHA\n"
    "--info prints INPUT's header fields and what was decoded.\n"
    "\n"
    "Exit status: 0 done, 1 a file refused or not written, 2 bad arguments.\n";

// The header fields --info shows; the file's own prefix is enough for them.
const size_t INFO_BYTES = 14 + 124;

int usageError(const char* problem)
{
    std::fprintf(stderr, "bmpconv: %s\n%s", problem, USAGE);
    return EXIT_USAGE;
}

int refused(const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "bmpconv: %s: %s\n", file.c_str(), reason.c_str());
    return EXIT_REFUSED;
}

enum class Format
{
    UNKNOWN,
    BMP,
    PAM,
};

// By the extension, in any letter case.
Format formatOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::UNKNOWN;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "bmp")
        return Format::BMP;
    if (ext == "pam")
        return Format::PAM;
    return Format::UNKNOWN;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void putLe(std::vector<unsigned char>& b, size_t at, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + size_t(i)] = (unsigned char)(v >> (8 * i));
}

// Writes a header and a body the way save writes its files: into a temporary beside the
// target, renamed over it once every byte and the close succeeded, so that a failed write
// leaves a file that was already there as it was.
bool writeFile(const std::string& path, const std::vector<unsigned char>& header,
               const unsigned char* body, size_t bodySize, std::string& reason)
{
    Image::OutputFile file;
    if (!file.open(path.c_str()))
    {
        reason = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    if (file.write(header.data(), header.size()) && file.write(body, bodySize) && file.commit())
        return true;
    reason = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
}

// Rows bottom-up, as most readers of the format expect, `channels` bytes of
// each pixel, red first.
std::vector<unsigned char> bottomUpRows(const Image::Picture& picture, int channels)
{
    const size_t width = size_t(picture.width);
    const size_t height = size_t(picture.height);
    std::vector<unsigned char> rows(width * height * size_t(channels));
    const unsigned char* rgba = picture.rgba();
    for (size_t y = 0; y < height; ++y)
    {
        const unsigned char* src = rgba + (height - 1 - y) * width * 4;
        unsigned char* dst = rows.data() + y * width * size_t(channels);
        for (size_t x = 0; x < width; ++x)
            std::memcpy(dst + x * size_t(channels), src + x * 4, size_t(channels));
    }
    return rows;
}

// Opaque pictures go through the codec's own writer, 24 bits a pixel.
bool writeOpaqueBmp(const std::string& path, const Image::Picture& picture, std::string& reason)
{
    const std::vector<unsigned char> rows = bottomUpRows(picture, 3);
    Image::Bmp writer;
    if (writer.save(path.c_str(), picture.width, picture.height, 3, rows.data()))
        return true;
    reason = writer.getErrorMessage();
    return false;
}

// A 32-bit file from save has a 40-byte header, and a 32-bit file with that
// header is read as opaque whatever its fourth bytes hold. Alpha survives
// only with an alpha mask, so this one gets a 108-byte header with bit-field
// masks, in the file's own blue-first order.
bool writeAlphaBmp(const std::string& path, const Image::Picture& picture, std::string& reason)
{
    const size_t width = size_t(picture.width);
    const size_t height = size_t(picture.height);
    const uint64_t imageSize = uint64_t(width) * height * 4;
    const size_t headerSize = 14 + 108;
    if (imageSize + headerSize > UINT32_MAX)
    {
        reason = "the picture is too large for a bitmap file";
        return false;
    }
    std::vector<unsigned char> pixels = bottomUpRows(picture, 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);

    std::vector<unsigned char> header(headerSize, 0);
    header[0] = 'B';
    header[1] = 'M';
    putLe(header, 2, uint32_t(headerSize + imageSize), 4);
    putLe(header, 10, uint32_t(headerSize), 4);
    putLe(header, 14, 108, 4);
    putLe(header, 18, uint32_t(picture.width), 4);
    putLe(header, 22, uint32_t(picture.height), 4);
    putLe(header, 26, 1, 2);
    putLe(header, 28, 32, 2);
    putLe(header, 30, 3, 4); // BI_BITFIELDS
    putLe(header, 34, uint32_t(imageSize), 4);
    putLe(header, 38, 2835, 4); // 72 dots per inch
    putLe(header, 42, 2835, 4);
    putLe(header, 54, 0x00FF0000, 4);
    putLe(header, 58, 0x0000FF00, 4);
    putLe(header, 62, 0x000000FF, 4);
    putLe(header, 66, 0xFF000000, 4);
    putLe(header, 70, 0x73524742, 4); // 'sRGB'
    return writeFile(path, header, pixels.data(), pixels.size(), reason);
}

bool writePam(const std::string& path, const Image::Picture& picture, std::string& reason)
{
    const std::string text = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " +
                             std::to_string(picture.height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::vector<unsigned char> header(text.begin(), text.end());
    return writeFile(path, header, picture.rgba(), picture.byteSize(), reason);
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

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool infoMode = false;
    bool options = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (options && arg == "--")
            options = false;
        else if (options && (arg == "--help" || arg == "-h"))
        {
            std::fputs(USAGE, stdout);
            return 0;
        }
        else if (options && arg == "--info")
            infoMode = true;
        else if (options && arg.size() > 1 && arg[0] == '-')
            return usageError(("unknown option " + arg).c_str());
        else
            args.push_back(arg);
    }

    if (infoMode ? args.size() != 1 : args.size() != 2)
        return usageError(infoMode ? "--info takes one input file" : "expected INPUT and OUTPUT");
    const std::string& input = args[0];
    const Format format = infoMode ? Format::UNKNOWN : formatOf(args[1]);
    if (!infoMode && format == Format::UNKNOWN)
        return usageError(
            ("cannot tell the output format of " + args[1] + " (use .bmp or .pam)").c_str());

    Image::Picture picture;
    std::string reason;
    const bool decoded = Image::decodeBmp(input.c_str(), picture, &reason);
    if (infoMode)
    {
        // The fields come first, also for a file that is then refused.
        info(input);
        if (!decoded)
            return refused(input, reason);
        std::printf("decoded: %d x %d, %s\n", picture.width, picture.height,
                    picture.hasAlpha ? "with alpha" : "opaque");
        return 0;
    }
    if (!decoded)
        return refused(input, reason);

    const std::string& output = args[1];
    const bool written = format == Format::PAM ? writePam(output, picture, reason)
                         : picture.hasAlpha    ? writeAlphaBmp(output, picture, reason)
                                               : writeOpaqueBmp(output, picture, reason);
    return written ? 0 : refused(output, reason);
}
