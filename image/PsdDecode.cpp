// PSD, our own reader of the merged picture that Photoshop stores after the layers: a 26-byte
// header, three sections skipped by their lengths, then the channels one after another, raw or
// PackBits. Sections: constants; file-local helpers; the decoder.
#include "FormatDecode.h"

#include <algorithm>

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

const size_t HEADER_SIZE = 26;
const int MAX_CHANNELS = 56;
const int RGB_MODE = 3;
const int RAW = 0;
const int PACK_BITS = 1;

// A PackBits pair (a count and a byte) repeats the byte at most 128 times.
const uint64_t MAX_BYTES_PER_PAIR = 128;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

struct Header
{
    int channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
};

const char* parseHeader(const unsigned char* b, size_t size, Header& h)
{
    if (size < HEADER_SIZE || b[0] != '8' || b[1] != 'B' || b[2] != 'P' || b[3] != 'S')
        return "not a PSD file";
    if (readU16Be(b + 4) != 1)
        return "unsupported PSD version";
    h.channels = readU16Be(b + 12);
    h.height = readU32Be(b + 14);
    h.width = readU32Be(b + 18);
    h.depth = readU16Be(b + 22);
    if (h.channels < 1 || h.channels > MAX_CHANNELS)
        return "unsupported number of channels";
    if (h.depth != 8 && h.depth != 16)
        return "unsupported depth (not 8 or 16 bits)";
    if (readU16Be(b + 24) != RGB_MODE)
        return "unsupported colour mode (not RGB)";
    return nullptr;
}

// PackBits from `in`, one byte at a time; false once the data has run out or is malformed.
class PackBits
{
public:
    PackBits(const unsigned char* in, size_t size) : in(in), size(size) {}

    bool next(unsigned char& out)
    {
        while (left == 0)
        {
            if (at >= size)
                return false;
            const int n = in[at++];
            if (n == 128)
                continue; // a no-op
            repeat = n > 128;
            left = repeat ? 257 - n : n + 1;
            if (repeat && at >= size)
                return false;
        }
        --left;
        if (repeat)
        {
            out = in[at];
            if (left == 0)
                ++at;
            return true;
        }
        if (at >= size)
            return false;
        out = in[at++];
        return true;
    }

private:
    const unsigned char* in;
    size_t size;
    size_t at = 0;
    int left = 0;
    bool repeat = false;
};

// Photoshop stores a partly transparent merged pixel blended over white: taken back out.
void removeWhiteMatte(Picture& picture)
{
    unsigned char* p = picture.rgba();
    for (size_t i = 0; i < picture.byteSize(); i += 4, p += 4)
    {
        const int a = p[3];
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
        {
            const int v = (255 * (p[c] + a - 255) + a / 2) / a;
            p[c] = (unsigned char)std::clamp(v, 0, 255);
        }
    }
}

std::string decode(const unsigned char* bytes, size_t size, Picture& picture)
{
    Header h;
    if (const char* wrong = parseHeader(bytes, size, h))
        return cannotDecode(wrong);
    std::string failure = checkPictureSize(h.width, h.height);
    if (!failure.empty())
        return failure;
    // The colour-mode data, the image resources and the layers, each behind its length.
    size_t at = HEADER_SIZE;
    for (int section = 0; section < 3; ++section)
    {
        if (size - at < 4)
            return cannotDecode("the file is cut off before its pixels");
        const uint32_t length = readU32Be(bytes + at);
        at += 4;
        if (size - at < length)
            return cannotDecode("the file is cut off before its pixels");
        at += length;
    }
    if (size - at < 2)
        return cannotDecode("the file is cut off before its pixels");
    const int compression = readU16Be(bytes + at);
    at += 2;
    if (compression != RAW && compression != PACK_BITS)
        return cannotDecode("unsupported compression");

    const uint64_t pixels = uint64_t(h.width) * h.height;
    const int used = std::min(h.channels, 4);
    const size_t sampleBytes = size_t(h.depth / 8);
    const uint64_t planeBytes = pixels * sampleBytes;
    if (compression == PACK_BITS)
    {
        // Each row's byte count, which the stream does without.
        const uint64_t counts = uint64_t(h.height) * uint64_t(h.channels) * 2;
        if (size - at < counts)
            return cannotDecode("the pixel data is cut off");
        at += size_t(counts);
        if (planeBytes * uint64_t(used) > (size - at) / 2 * MAX_BYTES_PER_PAIR)
            return cannotDecode("the file is too short for its pixels");
    }
    else if (size - at < planeBytes * uint64_t(used))
        return cannotDecode("the pixel data is cut off");
    if (!picture.allocate(int(h.width), int(h.height)))
        return NO_MEMORY_MESSAGE;

    const unsigned char* data = bytes + at;
    PackBits stream(data, size - at);
    unsigned char* rgba = picture.rgba();
    for (int channel = 0; channel < 4; ++channel)
    {
        unsigned char* out = rgba + channel;
        if (channel >= h.channels)
        {
            // No such channel: no colour, or opaque.
            for (uint64_t i = 0; i < pixels; ++i, out += 4)
                *out = channel == 3 ? 255 : 0;
            continue;
        }
        if (compression == RAW)
        {
            // The high byte of a 16-bit sample.
            const unsigned char* in = data + size_t(planeBytes) * size_t(channel);
            for (uint64_t i = 0; i < pixels; ++i, out += 4, in += sampleBytes)
                *out = in[0];
            continue;
        }
        for (uint64_t i = 0; i < pixels; ++i, out += 4)
        {
            unsigned char low = 0;
            if (!stream.next(*out) || (sampleBytes == 2 && !stream.next(low)))
                return cannotDecode("the pixel data is cut off");
        }
    }
    if (h.channels >= 4)
        removeWhiteMatte(picture);
    findAlpha(picture);
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// The decoder
// ---------------------------------------------------------------------------

bool probePsd(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure)
{
    Header h;
    if (const char* wrong = parseHeader(bytes, size, h))
    {
        failure = cannotDecode(wrong);
        return false;
    }
    if (h.width > uint32_t(INT32_MAX) || h.height > uint32_t(INT32_MAX))
    {
        failure = TOO_LARGE_MESSAGE;
        return false;
    }
    width = int(h.width);
    height = int(h.height);
    return true;
}

bool decodePsd(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    return finishDecode(decode(bytes, size, picture), picture, error);
}

} // namespace Image
