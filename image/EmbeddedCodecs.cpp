// PNG and JPEG pictures inside bitmaps and icons, decoded by libpng and libjpeg(-turbo) to
// RGBA. Both libraries report errors by a jump back to the call (their own way: they are
// C); nothing between the jump and its target has a destructor to run. Their warnings are
// dropped: the library prints nothing.
//
// Without a library (VIEWER_IMAGE_PNG, VIEWER_IMAGE_JPEG unset) its pictures are refused.
#include "BmpHeader.h"
#include "BmpLayout.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#if VIEWER_IMAGE_PNG
#include <png.h>
#endif
#if VIEWER_IMAGE_JPEG
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#endif

namespace Image
{

namespace
{

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

#if VIEWER_IMAGE_PNG || VIEWER_IMAGE_JPEG
bool sizeMatches(int width, int height, int expectWidth, int expectHeight)
{
    return expectWidth <= 0 || (width == expectWidth && height == expectHeight);
}
#endif

#if VIEWER_IMAGE_PNG
// zlib's deflate cannot make a stream smaller than 1/1032 of what it holds; a PNG that would
// inflate further cannot be whole, and is refused before a picture is allocated for it.
const uint64_t DEFLATE_MAX_RATIO = 1032;

bool anyAlphaBelowOpaque(const Picture& picture)
{
    const unsigned char* p = picture.rgba();
    unsigned alphaAnd = 255;
    for (size_t i = 3; i < picture.byteSize(); i += 4)
        alphaAnd &= p[i];
    return alphaAnd != 255;
}

struct PngSource
{
    const unsigned char* bytes;
    size_t size;
    size_t at;
};

void pngRead(png_structp png, png_bytep out, size_t count)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "cut off");
    std::memcpy(out, source->bytes + source->at, count);
    source->at += count;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    std::longjmp(png_jmpbuf(png), 1);
}

void pngWarn(png_structp, png_const_charp) {}
#endif

#if VIEWER_IMAGE_JPEG
// Every 8 x 8 block of a JPEG's first component takes at least one bit of Huffman code.
const int64_t JPEG_PIXELS_PER_BYTE = 8 * 64;

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr, int) {}
void jpegOutput(j_common_ptr) {}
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
    auto big32 = [&](size_t at)
    {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const uint32_t w = big32(16);
    const uint32_t h = big32(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    const int depth = bytes[24];
    int channels = 1;
    switch (bytes[25])
    {
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        break;
    }
    width = int(w);
    height = int(h);
    bitDepth = depth * channels;
    return true;
}

#if VIEWER_IMAGE_PNG
const char* decodePng(const unsigned char* bytes, size_t size, int expectWidth, int expectHeight,
                      Picture& picture)
{
    int width = 0, height = 0, bitDepth = 0;
    if (!pngSize(bytes, size, width, height, bitDepth))
        return "The PNG data does not start as a PNG does.";
    if (!sizeMatches(width, height, expectWidth, expectHeight))
        return "The PNG picture's size is not the one the header gives.";
    if (int64_t(width) * height > MAX_PICTURE_PIXELS)
        return "Image is too large.";
    const uint64_t raw = uint64_t(height) * (1 + (uint64_t(width) * uint64_t(bitDepth) + 7) / 8);
    if (raw > uint64_t(size) * DEFLATE_MAX_RATIO + uint64_t(MIN_RLE_FILL))
        return "Compressed pixel data is too short for the image size.";

    PngSource source = {bytes, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
    if (!png)
        return "Failed to allocate memory.";
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "Failed to allocate memory.";
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        picture.clear();
        return "The PNG data is corrupt or cut off.";
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4 || !picture.allocate(width, height))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        picture.clear();
        return "Failed to allocate memory.";
    }
    // Each pass writes only its own pixels of a row, so the rows are the picture's own.
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < height; ++y)
            png_read_row(png, picture.rgba() + size_t(y) * size_t(width) * 4, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    picture.hasAlpha = anyAlphaBelowOpaque(picture);
    return nullptr;
}
#else
const char* decodePng(const unsigned char*, size_t, int, int, Picture&)
{
    return "Embedded PNG pictures are not supported: the library was built without libpng.";
}
#endif

#if VIEWER_IMAGE_JPEG
const char* decodeJpeg(const unsigned char* bytes, size_t size, int expectWidth, int expectHeight,
                       Picture& picture)
{
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return "The JPEG data does not start as a JPEG does.";
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    errors.manager.output_message = jpegOutput;
    // The messages a jump leaves behind; set before setjmp, read after it.
    const char* volatile failure = "The JPEG data is corrupt or cut off.";
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        picture.clear();
        return failure;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    const int width = int(info.image_width);
    const int height = int(info.image_height);
    const char* refusal = nullptr;
    if (!sizeMatches(width, height, expectWidth, expectHeight))
        refusal = "The JPEG picture's size is not the one the header gives.";
    else if (int64_t(width) * height > MAX_PICTURE_PIXELS)
        refusal = "Image is too large.";
    else if (int64_t(width) * height > std::max(int64_t(size) * JPEG_PIXELS_PER_BYTE, MIN_RLE_FILL))
        refusal = "Compressed pixel data is too short for the image size.";
    else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        refusal = "CMYK JPEG pictures are not supported.";
    if (refusal)
    {
        jpeg_destroy_decompress(&info);
        return refusal;
    }
    info.out_color_space = JCS_EXT_RGBA;
    // A progressive picture keeps its coefficients whole: at most a few times the output.
    info.mem->max_memory_to_use = long(
        std::min<int64_t>(int64_t(width) * height * 16 + (int64_t(64) << 20), int64_t(0x7FFFFFFF)));
    jpeg_start_decompress(&info);
    failure = "Failed to allocate memory.";
    if (int(info.output_width) != width || int(info.output_height) != height ||
        info.output_components != 4 || !picture.allocate(width, height))
    {
        jpeg_destroy_decompress(&info);
        picture.clear();
        return failure;
    }
    failure = "The JPEG data is corrupt or cut off.";
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = picture.rgba() + size_t(info.output_scanline) * size_t(width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    picture.hasAlpha = false;
    return nullptr;
}
#else
const char* decodeJpeg(const unsigned char*, size_t, int, int, Picture&)
{
    return "Embedded JPEG pictures are not supported: the library was built without libjpeg.";
}
#endif

} // namespace Image
