// What the decoders of the foreign formats share (Formats.h): how they say a refusal, the
// big-endian fields most of them use, each format's header probe for probePicture, and the
// pass that finds whether a decoded picture has alpha.
//
// Private to the image library: not installed, not part of its interface.
#ifndef IMAGE_FORMAT_DECODE_H
#define IMAGE_FORMAT_DECODE_H

#include "Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Image
{

const char* const NO_MEMORY_MESSAGE = "Failed to allocate memory.";
const char* const TOO_LARGE_MESSAGE = "Image is too large.";

// "Cannot decode the picture: WHY."
inline std::string cannotDecode(const std::string& why)
{
    return "Cannot decode the picture: " + why + ".";
}

// The public functions' ending: an empty failure is success.
inline bool finishDecode(const std::string& failure, Picture& picture, std::string* error)
{
    if (!failure.empty())
        picture.clear();
    if (error)
        *error = failure.empty() ? "No error." : failure;
    return failure.empty();
}

inline uint16_t readU16Be(const unsigned char* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

inline uint32_t readU32Be(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The size check every decoder makes before it allocates: positive, at most
// MAX_PICTURE_PIXELS. Empty when the size is fine.
inline std::string checkPictureSize(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return cannotDecode("the width or height is zero");
    if (width > MAX_PICTURE_PIXELS || height > MAX_PICTURE_PIXELS ||
        width * height > MAX_PICTURE_PIXELS)
        return TOO_LARGE_MESSAGE;
    return std::string();
}

// hasAlpha from the alpha bytes.
void findAlpha(Picture& picture);

// Each format's header alone: true with the size it claims, else false with the refusal.
bool probePng(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure);
bool probeJpeg(const unsigned char* bytes, size_t size, int& width, int& height,
               std::string& failure);
bool probeGif(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure);
bool probeTga(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure);
bool probePnm(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure);
bool probePsd(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure);

// True when the bytes hold a TGA header whose fields all make sense (TGA has no signature).
bool looksLikeTga(const unsigned char* bytes, size_t size);

} // namespace Image

#endif
