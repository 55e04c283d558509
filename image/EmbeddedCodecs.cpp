// PNG and JPEG pictures inside bitmaps and icons, decoded by the library's own PNG and JPEG
// decoders (Formats.h), after the checks that belong to the bitmap: the size its header
// gives, and a picture its payload cannot hold refused before anything is allocated.
//
// Built with VIEWER_IMAGE_OWN_CODE_ONLY (the MemorySanitizer fuzzer, which cannot see what the
// uninstrumented libraries write), these pictures are refused.
#include "BmpHeader.h"
#include "BmpLayout.h"
#include "FormatDecode.h"
#include "Formats.h"

#include <algorithm>
#include <cstring>

namespace Image
{

namespace
{

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// zlib's deflate cannot make a stream smaller than 1/1032 of what it holds.
const uint64_t DEFLATE_MAX_RATIO = 1032;

bool sizeMatches(int width, int height, int expectWidth, int expectHeight)
{
    return expectWidth <= 0 || (width == expectWidth && height == expectHeight);
}

#if !VIEWER_IMAGE_OWN_CODE_ONLY
// Every 8 x 8 block of a Huffman-coded JPEG's first component takes at least one bit.
const int64_t JPEG_PIXELS_PER_BYTE = 8 * 64;

// The decoder's own refusal, kept when it is a shortage of memory or a size.
const char* decoderFailure(const std::string& error, const char* corrupt)
{
    if (error == NO_MEMORY_MESSAGE)
        return NO_MEMORY_MESSAGE;
    if (error == TOO_LARGE_MESSAGE)
        return TOO_LARGE_MESSAGE;
    return corrupt;
}
#endif

} // namespace

bool hasPngSignature(const unsigned char* bytes, size_t size)
{
    return size >= 8 && std::memcmp(bytes, PNG_SIGNATURE, 8) == 0;
}

bool pngSize(const unsigned char* bytes, size_t size, int& width, int& height, int& bitDepth)
{
    // The signature, then IHDR: length, type, width, height, bit depth, colour type.
    if (size < 8 + 8 + 10 || !hasPngSignature(bytes, size) ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t w = readU32Be(bytes + 16);
    const uint32_t h = readU32Be(bytes + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    static const int CHANNELS[7] = {1, 1, 3, 1, 2, 1, 4}; // by colour type
    const int colourType = bytes[25];
    width = int(w);
    height = int(h);
    bitDepth = bytes[24] * (colourType < 7 ? CHANNELS[colourType] : 1);
    return true;
}

const char* decodePngPayload(const unsigned char* bytes, size_t size, int expectWidth,
                             int expectHeight, Picture& picture)
{
    int width = 0, height = 0, bitDepth = 0;
    if (!pngSize(bytes, size, width, height, bitDepth))
        return "The PNG data does not start as a PNG does.";
    if (!sizeMatches(width, height, expectWidth, expectHeight))
        return "The PNG picture's size is not the one the header gives.";
    if (int64_t(width) * height > MAX_PICTURE_PIXELS)
        return TOO_LARGE_MESSAGE;
    const uint64_t raw = uint64_t(height) * (1 + (uint64_t(width) * uint64_t(bitDepth) + 7) / 8);
    if (raw > uint64_t(size) * DEFLATE_MAX_RATIO)
        return "Compressed pixel data is too short for the image size.";
#if VIEWER_IMAGE_OWN_CODE_ONLY
    (void)picture;
    return "This build decodes no embedded PNG pictures.";
#else
    std::string error;
    if (!decodePng(bytes, size, picture, &error))
        return decoderFailure(error, "The PNG data is corrupt or cut off.");
    return nullptr;
#endif
}

const char* decodeJpegPayload(const unsigned char* bytes, size_t size, int expectWidth,
                              int expectHeight, Picture& picture)
{
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return "The JPEG data does not start as a JPEG does.";
#if VIEWER_IMAGE_OWN_CODE_ONLY
    (void)expectWidth;
    (void)expectHeight;
    (void)picture;
    return "This build decodes no embedded JPEG pictures.";
#else
    int width = 0, height = 0;
    std::string error;
    if (!probeJpeg(bytes, size, width, height, error))
        return "The JPEG data is corrupt or cut off.";
    if (!sizeMatches(width, height, expectWidth, expectHeight))
        return "The JPEG picture's size is not the one the header gives.";
    if (int64_t(width) * height > MAX_PICTURE_PIXELS)
        return TOO_LARGE_MESSAGE;
    if (int64_t(width) * height > std::max(int64_t(size) * JPEG_PIXELS_PER_BYTE, MIN_RLE_FILL))
        return "Compressed pixel data is too short for the image size.";
    if (!decodeJpeg(bytes, size, picture, &error))
        return decoderFailure(error, "The JPEG data is corrupt or cut off.");
    return nullptr;
#endif
}

} // namespace Image
