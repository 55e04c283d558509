// PNM, our own reader: P5 (grey) and P6 (RGB), a text header of three numbers and binary
// samples of one byte, or two (big-endian) when maxval is above 255. Sections: constants;
// file-local helpers; the decoder.
#include "FormatDecode.h"

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

const uint32_t MAX_MAXVAL = 65535;

// Larger numbers in a header are refused before they can overflow.
const uint32_t MAX_HEADER_NUMBER = 1u << 30;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

struct Header
{
    int channels = 0; // 1 grey, 3 RGB
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 0;
    size_t dataOffset = 0;
};

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal number after white space and comments (# to the end of the line).
bool readNumber(const unsigned char* bytes, size_t size, size_t& at, uint32_t& value)
{
    while (at < size && (isSpace(bytes[at]) || bytes[at] == '#'))
    {
        if (bytes[at] == '#')
            while (at < size && bytes[at] != '\n' && bytes[at] != '\r')
                ++at;
        else
            ++at;
    }
    if (at >= size || bytes[at] < '0' || bytes[at] > '9')
        return false;
    uint64_t v = 0;
    while (at < size && bytes[at] >= '0' && bytes[at] <= '9')
    {
        v = v * 10 + uint64_t(bytes[at++] - '0');
        if (v > MAX_HEADER_NUMBER)
            return false;
    }
    value = uint32_t(v);
    return true;
}

const char* parseHeader(const unsigned char* bytes, size_t size, Header& h)
{
    if (size < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
        return "not a binary PGM or PPM file";
    h.channels = bytes[1] == '5' ? 1 : 3;
    size_t at = 2;
    if (!readNumber(bytes, size, at, h.width) || !readNumber(bytes, size, at, h.height) ||
        !readNumber(bytes, size, at, h.maxval))
        return "the header is cut off or malformed";
    // One white-space byte ends the header.
    if (at >= size || !isSpace(bytes[at]))
        return "the header is cut off or malformed";
    h.dataOffset = at + 1;
    if (h.maxval == 0 || h.maxval > MAX_MAXVAL)
        return "maxval is outside 1 to 65535";
    if (h.width == 0 || h.height == 0)
        return "the width or height is zero";
    return nullptr;
}

// A sample to 0..255 at a maxval other than 255 and 65535 (whose samples are taken as they are,
// or by their high byte, as PNG's 16-bit samples are): scaled and rounded.
unsigned char scale(uint32_t v, uint32_t maxval)
{
    // A sample above maxval is taken as maxval.
    v = v < maxval ? v : maxval;
    return (unsigned char)((v * 255 + maxval / 2) / maxval);
}

std::string decode(const unsigned char* bytes, size_t size, Picture& picture)
{
    Header h;
    if (const char* wrong = parseHeader(bytes, size, h))
        return cannotDecode(wrong);
    std::string failure = checkPictureSize(h.width, h.height);
    if (!failure.empty())
        return failure;
    const size_t sampleBytes = h.maxval > 255 ? 2 : 1;
    const uint64_t needed = uint64_t(h.width) * h.height * uint64_t(h.channels) * sampleBytes;
    if (size - h.dataOffset < needed)
        return cannotDecode("the pixel data is cut off");
    if (!picture.allocate(int(h.width), int(h.height)))
        return NO_MEMORY_MESSAGE;
    const unsigned char* in = bytes + h.dataOffset;
    unsigned char* out = picture.rgba();
    const size_t count = size_t(h.width) * h.height;
    // Samples taken as they are (maxval 255) or by their high byte (65535) need no scaling:
    // those loops stay free of a call and a branch a sample.
    if (h.maxval == 255 || h.maxval == MAX_MAXVAL)
    {
        const size_t step = sampleBytes * size_t(h.channels);
        if (h.channels == 3)
        {
            const size_t g = sampleBytes, b = 2 * sampleBytes;
            for (size_t i = 0; i < count; ++i, out += 4, in += step)
            {
                out[0] = in[0];
                out[1] = in[g];
                out[2] = in[b];
                out[3] = 255;
            }
        }
        else
        {
            for (size_t i = 0; i < count; ++i, out += 4, in += step)
            {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            }
        }
        return std::string();
    }
    for (size_t i = 0; i < count; ++i, out += 4)
    {
        for (int c = 0; c < h.channels; ++c, in += sampleBytes)
            out[c] = scale(sampleBytes == 2 ? uint32_t(in[0] << 8 | in[1]) : in[0], h.maxval);
        if (h.channels == 1)
            out[1] = out[2] = out[0];
        out[3] = 255;
    }
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// The decoder
// ---------------------------------------------------------------------------

bool probePnm(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure)
{
    Header h;
    if (const char* wrong = parseHeader(bytes, size, h))
    {
        failure = cannotDecode(wrong);
        return false;
    }
    width = int(h.width);
    height = int(h.height);
    return true;
}

bool decodePnm(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    return finishDecode(decode(bytes, size, picture), picture, error);
}

} // namespace Image
