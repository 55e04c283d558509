// TGA, our own reader: the format is a fixed 18-byte header, an optional colour map and pixels,
// raw or in RLE packets. Sections: constants; file-local helpers; the decoder.
#include "BmpHeader.h" // readU16
#include "FormatDecode.h"

#include <cstring>

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

const size_t HEADER_SIZE = 18;

// Image types.
const int COLOUR_MAPPED = 1;
const int TRUE_COLOUR = 2;
const int GREY = 3;
// Added to the types above for RLE data: 10 is 8 + 2, true colour in packets.
const int RLE_FLAG = 8;

// The descriptor's origin bits.
const int RIGHT_TO_LEFT = 0x10;
// With both bits clear the first stored pixel is the bottom left one.
const int TOP_DOWN = 0x20;

// An RLE packet: a header byte and at least one pixel for up to 128 pixels.
const int MAX_PACKET_PIXELS = 128;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

struct Header
{
    // Bytes of free-form data between the header and the colour map; decode skips them.
    int idLength = 0;
    int mapType = 0;
    int type = 0; // without RLE_FLAG
    bool rle = false;
    // The pixel value that the first stored map entry stands for; lower values have no entry.
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int descriptor = 0;
};

// Reads up to b[17], so the caller must have checked for HEADER_SIZE bytes. No value is judged
// here; that is left to checkHeader.
Header parseHeader(const unsigned char* b)
{
    Header h;
    h.idLength = b[0];
    h.mapType = b[1];
    h.type = b[2] & ~RLE_FLAG;
    h.rle = (b[2] & RLE_FLAG) != 0;
    h.mapFirst = readU16(b + 3);
    h.mapLength = readU16(b + 5);
    h.mapBits = b[7];
    h.width = readU16(b + 12);
    h.height = readU16(b + 14);
    h.bits = b[16];
    h.descriptor = b[17];
    return h;
}

// Serves both pixels and colour-map entries, and matches the depths that toRgba handles when
// `grey` is false.
bool isColourDepth(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Null when the header makes sense.
const char* checkHeader(const Header& h)
{
    if ((h.type != COLOUR_MAPPED && h.type != TRUE_COLOUR && h.type != GREY) || h.mapType > 1)
        return "not a TGA file";
    // Indices must be 8 bits wide because decode looks up a single byte per pixel.
    if (h.type == COLOUR_MAPPED &&
        (h.mapType != 1 || h.mapLength == 0 || !isColourDepth(h.mapBits) || h.bits != 8))
        return "unsupported colour map";
    if (h.type == TRUE_COLOUR && !isColourDepth(h.bits))
        return "unsupported depth";
    if (h.type == GREY && h.bits != 8 && h.bits != 16)
        return "unsupported depth";
    // A map the pixels do not use still has to be skipped, and its length in bytes depends on a
    // sensible entry depth.
    if (h.mapType == 1 && h.type != COLOUR_MAPPED && h.mapLength > 0 && !isColourDepth(h.mapBits))
        return "unsupported colour map";
    if (h.width == 0 || h.height == 0)
        return "the width or height is zero";
    return nullptr;
}

// One stored pixel (colour-map entries too) as RGBA.
void toRgba(const unsigned char* p, int bits, bool grey, unsigned char* out)
{
    if (grey)
    {
        out[0] = out[1] = out[2] = p[0];
        // A 16-bit grey pixel is a grey byte followed by an alpha byte.
        out[3] = bits == 16 ? p[1] : 255;
        return;
    }
    switch (bits)
    {
    case 15:
    case 16:
    {
        // Five bits each, red highest; the top bit is no alpha that writers agree on.
        const unsigned v = readU16(p);
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Adding 15, half of 31, rounds to nearest: 31 gives 255, and 16 gives 4095 / 31 = 132.
        out[0] = (unsigned char)((r * 255 + 15) / 31);
        out[1] = (unsigned char)((g * 255 + 15) / 31);
        out[2] = (unsigned char)((b * 255 + 15) / 31);
        out[3] = 255;
        return;
    }
    case 24:
    case 32:
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = bits == 32 ? p[3] : 255;
        return;
    // Not reached from decode, since checkHeader lets no other depth through; `out` would be left
    // unwritten.
    default:
        break;
    }
}

// Pixel i of the file's order (rows as stored) to its place in the picture.
struct Placer
{
    int width;
    int height;
    bool topDown;
    bool rightToLeft;
    unsigned char* rgba;

    // `i` must be below width * height, and the width not zero. In a 4 x 3 picture with both flags
    // false, pixel 0 is row 0 of the file, so y = 2, x = 0 and the offset is (2 * 4 + 0) * 4 = 32.
    unsigned char* at(size_t i) const
    {
        const size_t row = i / size_t(width), column = i % size_t(width);
        const size_t y = topDown ? row : size_t(height) - 1 - row;
        const size_t x = rightToLeft ? size_t(width) - 1 - column : column;
        return rgba + (y * size_t(width) + x) * 4;
    }
};

// With a null `picture` this stops after the header, which is how probeTga uses it. The sizes are
// set before the data is looked at, so they are filled in even when the pixels then fail to
// decode.
std::string decode(const unsigned char* bytes, size_t size, Picture* picture, int& width,
                   int& height)
{
    if (size < HEADER_SIZE)
        return cannotDecode("the header is cut off");
    const Header h = parseHeader(bytes);
    if (const char* wrong = checkHeader(h))
        return cannotDecode(wrong);
    width = h.width;
    height = h.height;
    if (!picture)
        return std::string();

    // Rounded up to whole bytes, so a 15-bit entry takes 2.
    const size_t mapEntryBytes = size_t(h.mapBits + 7) / 8;
    const size_t mapBytes = h.mapType == 1 ? size_t(h.mapLength) * mapEntryBytes : 0;
    const size_t pixelOffset = HEADER_SIZE + size_t(h.idLength) + mapBytes;
    if (size < pixelOffset)
        return cannotDecode("the colour map is cut off");
    const unsigned char* map = bytes + HEADER_SIZE + h.idLength;
    const unsigned char* data = bytes + pixelOffset;
    const size_t dataBytes = size - pixelOffset;
    // At least 1, because checkHeader has refused depths below 8; the divisions below rely on
    // that.
    const size_t pixelBytes = size_t(h.bits + 7) / 8;
    const uint64_t count = uint64_t(h.width) * h.height;
    // What the file can hold, before the picture is allocated: raw pixels all there, or RLE
    // packets of at most 128 pixels each.
    if (!h.rle && dataBytes / pixelBytes < count)
        return cannotDecode("the pixel data is cut off");
    // For example, 100 bytes of 24-bit data hold at most 100 / 4 = 25 packets, or 3200 pixels, so
    // a 57 x 57 picture (3249) is refused. Passing is no proof that the data is complete, so the
    // loop below still checks each packet.
    if (h.rle && dataBytes / (1 + pixelBytes) * MAX_PACKET_PIXELS < count)
        return cannotDecode("the file is too short for its pixels");
    if (!picture->allocate(h.width, h.height))
        return NO_MEMORY_MESSAGE;

    const bool grey = h.type == GREY;
    const Placer place{h.width, h.height, (h.descriptor & TOP_DOWN) != 0,
                       (h.descriptor & RIGHT_TO_LEFT) != 0, picture->rgba()};
    auto put = [&](const unsigned char* p, unsigned char* out)
    {
        if (h.type != COLOUR_MAPPED)
            return toRgba(p, h.bits, grey, out);
        // With mapFirst at 16, pixel value 20 is entry 4 of the stored map, and value 10 gives -6,
        // which is outside it.
        const int index = p[0] - h.mapFirst;
        if (index < 0 || index >= h.mapLength)
        {
            // Past the map: opaque black, as in a bitmap.
            out[0] = out[1] = out[2] = 0;
            out[3] = 255;
            return;
        }
        toRgba(map + size_t(index) * mapEntryBytes, h.mapBits, false, out);
    };

    if (!h.rle)
    {
        for (size_t i = 0; i < count; ++i)
            put(data + i * pixelBytes, place.at(i));
    }
    else
    {
        size_t at = 0;
        size_t i = 0;
        while (i < count)
        {
            if (at >= dataBytes)
                return cannotDecode("the pixel data is cut off");
            const int packet = data[at++];
            // The low seven bits hold the count less one: 0x85 is a run of 6 pixels, 0x05 is 6
            // pixels stored singly. A packet that goes past the last pixel is cut to what remains,
            // so place.at never gets an index out of range. Packets may cross row ends, as `i`
            // counts through the whole picture.
            const size_t n = std::min(size_t(packet & 0x7F) + 1, size_t(count - i));
            const size_t stored = packet & 0x80 ? 1 : n;
            // `at` is never beyond dataBytes here, so the subtraction cannot wrap.
            if (dataBytes - at < stored * pixelBytes)
                return cannotDecode("the pixel data is cut off");
            for (size_t k = 0; k < n; ++k)
                put(data + at + (packet & 0x80 ? 0 : k * pixelBytes), place.at(i + k));
            at += stored * pixelBytes;
            i += n;
        }
    }
    findAlpha(*picture);
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// The decoder
// ---------------------------------------------------------------------------

bool looksLikeTga(const unsigned char* bytes, size_t size)
{
    // The size test has to come first, as parseHeader does not check it. The header holds no
    // signature, so other data can pass by chance.
    return size >= HEADER_SIZE && checkHeader(parseHeader(bytes)) == nullptr;
}

bool probeTga(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure)
{
    // A truncated pixel section goes unnoticed here, because only the header is examined.
    failure = decode(bytes, size, nullptr, width, height);
    return failure.empty();
}

bool decodeTga(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    // Needed only to satisfy decode's parameters; the picture gets its size through allocate.
    int width = 0, height = 0;
    return finishDecode(decode(bytes, size, &picture, width, height), picture, error);
}

} // namespace Image
