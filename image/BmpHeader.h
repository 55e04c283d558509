// What the readers and writers share (Bmp::read, decodeBmp, encodeBmp): little-endian
// field access; the header fields of the 14-byte file header, the 40-byte info-header
// layout and the four words after it, where a 40-byte header's mask block and a larger
// header's mask fields both lie; the rule that refuses an RLE stream too short for its
// picture; and what a failure to open or read the file is called.
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_BMP_HEADER_H
#define IMAGE_BMP_HEADER_H

#include "BmpFile.h"
#include "Picture.h" // MIN_RLE_FILL, MAX_PICTURE_PIXELS

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Image
{

const size_t FILE_HEADER_SIZE = 14;
const size_t INFO_HEADER_SIZE = 40;
const uint32_t V3_HEADER_SIZE = 56;  // the first Windows header with an alpha mask
const uint32_t V4_HEADER_SIZE = 108; // colour space, endpoints, gamma
const uint32_t V5_HEADER_SIZE = 124; // intent, profile
// Where the colour fields lie in a V4 or V5 info header.
const size_t CS_TYPE_AT = 56;
const size_t ENDPOINTS_AT = 60;
const size_t GAMMA_AT = 96;
const size_t INTENT_AT = 108;
const size_t PROFILE_DATA_AT = 112;
const size_t PROFILE_SIZE_AT = 116;
const size_t MASKS_OFFSET = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
// The file header, a 40-byte info header and four mask words.
const size_t HEADER_LAYOUT_SIZE = MASKS_OFFSET + 16;
// The largest file a reader takes whole: the largest picture at 4 bytes a pixel, with room
// for headers and a table.
const size_t MAX_FILE_SIZE = size_t(MAX_PICTURE_PIXELS) * 4 + (size_t(1) << 20);
const uint32_t PELS_PER_METER = 2835; // 72 dots per inch, in the files the writers make

// biCompression values.
const uint32_t BI_RGB = 0;
const uint32_t BI_RLE8 = 1;
const uint32_t BI_RLE4 = 2;
const uint32_t BI_BITFIELDS = 3; // OS/2 2.x: Huffman 1D
const uint32_t BI_JPEG = 4;      // OS/2 2.x: RLE24
const uint32_t BI_PNG = 5;
const uint32_t BI_ALPHABITFIELDS = 6;

inline uint32_t readU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t readU16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline void putU32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v);
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

inline void putU16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)(v);
    p[1] = (unsigned char)(v >> 8);
}

inline bool hasBmpMagic(const unsigned char* bytes, size_t size)
{
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

struct BmpHeader
{
    uint32_t offBits = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0; // negative: rows stored top-down
    int bitCount = 0;   // signed 16-bit in the file
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
};

// Reads the fields from HEADER_LAYOUT_SIZE bytes laid out as a file header
// followed by a 40-byte info header and four words; bytes the file does not
// hold must be zero.
inline BmpHeader parseHeaderLayout(const unsigned char* layout)
{
    BmpHeader h;
    h.offBits = readU32(layout + 10);
    h.infoSize = readU32(layout + FILE_HEADER_SIZE);
    h.width = int32_t(readU32(layout + 18));
    h.height = int32_t(readU32(layout + 22));
    h.bitCount = int16_t(readU16(layout + 28));
    h.compression = readU32(layout + 30);
    h.colorsUsed = readU32(layout + 46);
    for (int i = 0; i < 4; ++i)
        h.masks[i] = readU32(layout + MASKS_OFFSET + 4 * i);
    return h;
}

// An RLE stream makes at most MAX_RUN_PER_PAIR pixels (read: bytes) per two
// bytes. True when `units` is more than streamBytes could fill and more than
// MIN_RLE_FILL (Picture.h): a few bytes must not claim a gigabyte.
const unsigned MAX_RUN_PER_PAIR = 255;
inline bool rleStreamTooShort(int64_t units, uint64_t streamBytes)
{
    return units > std::max(int64_t(streamBytes / 2) * MAX_RUN_PER_PAIR, MIN_RLE_FILL);
}

// The message for a file that could not be opened or read whole: the file's name and the
// system's reason (errno `code`, 0 when the file merely ended early). `openMessage`, when given,
// is said instead for a file that cannot be opened (read()'s own sentence).
inline std::string inputFailure(const char* fileName, InputFile::Status status, int code,
                                const char* openMessage = nullptr)
{
    const std::string name = std::string("'") + fileName + "'";
    const std::string reason = code != 0 ? std::strerror(code) : "it ended early";
    switch (status)
    {
    case InputFile::OPENED:
        break;
    case InputFile::CANNOT_OPEN:
        return openMessage ? openMessage : "Cannot open " + name + ": " + reason + ".";
    case InputFile::NOT_REGULAR:
        return name + " is not a regular file (a directory, FIFO or device).";
    case InputFile::TOO_LARGE:
        return "Image is too large.";
    case InputFile::NO_MEMORY:
        return "Failed to allocate memory.";
    case InputFile::READ_FAILED:
        return "Cannot read " + name + ": " + reason + ".";
    }
    return std::string();
}

// Why an existing file was not replaced: no temporary could be made in its folder (errno
// `code`), and it is never written in place.
inline std::string noTemporaryMessage(const char* fileName, const std::string& folder, int code)
{
    return std::string("'") + fileName + "' is kept as it was: no temporary file can be made in '" +
           folder + "' to replace it (" + std::strerror(code) +
           "), and it is never written over in place.";
}

} // namespace Image

#endif
