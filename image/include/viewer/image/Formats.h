// Image::decodePicture and the decoders under it: PNG, JPEG, GIF, TGA, PNM and PSD pictures
// (and BMP, through decodeBmp) decoded from bytes in memory to the same RGBA Image::Picture,
// for files a user hands over that may be hostile.
//
// Typical use:
//     Image::Picture picture;
//     std::string error;
//     if (Image::decodePicture(bytes, size, picture, &error))  // told by its content
//         upload(picture.width, picture.height, picture.rgba());
//     else
//         std::cout << "[ERROR] " << error << std::endl;
//
//     int w, h;  // the size alone, from the headers, before paying for the pixels
//     if (Image::probePicture(bytes, size, w, h) && (w != 256 || h != 256)) ...
//
// Who decodes what: PNG through libspng, JPEG through libjpeg-turbo, GIF through giflib (the
// libraries fuzzed for these formats and kept up by the distribution); TGA, PNM and PSD,
// formats of a few dozen lines each, by our own code here.
//
// What is read:
// - PNG: every colour type and depth, interlaced or not; tRNS applies; 16-bit samples keep
//   their high byte; no gamma or colour-profile correction.
// - JPEG: baseline, progressive and arithmetic-coded; grey, YCbCr, RGB, and CMYK or YCCK as
//   Adobe writes them (inverted). A warning of libjpeg's (corrupt or cut-off data) refuses
//   the file, except for stray bytes between markers.
// - GIF: the first frame, drawn where it stands on a transparent canvas of the screen's size;
//   its transparent index gives (0, 0, 0, 0).
// - TGA: colour-mapped, true-colour and grey, uncompressed or RLE, at 8, 15, 16, 24 and 32
//   bits; 32-bit pixels take their fourth byte as alpha, 15- and 16-bit ones are opaque; the
//   origin bits place the rows (bottom-up unless bit 5) and columns.
// - PNM: P5 (grey) and P6 (RGB) with any maxval up to 65535. Samples are scaled to 0..255 as
//   round(v * 255 / maxval), except that 16-bit samples (maxval 65535) keep their high byte,
//   as PNG's do.
// - PSD: RGB at 8 or 16 bits, raw or PackBits, its merged picture (the layers are not read);
//   the fourth channel is alpha, and the merged picture's white matte is taken out where
//   alpha is partial.
//
// Limits, all checked before the picture is allocated: at most MAX_PICTURE_PIXELS pixels; and
// a picture whose pixels its file cannot hold is refused, by the format's own bound (each
// codec's best case: raw data must be all there, a TGA RLE packet gives at most 128 pixels, a
// PackBits pair 128 bytes, deflate 1032 bytes a byte, an LZW byte 2731 pixels, a Huffman-coded
// JPEG block at least one bit). Pixel data that stops early is refused, never padded.
//
// Failure: every decoder returns false, leaves the picture empty and, when asked, sets one
// sentence ("No error." after success). A refusal of the content starts "Cannot decode the
// picture: "; a shortage of memory is "Failed to allocate memory.". Nothing throws or prints.
// The decoders keep no state: any number may run at once on different pictures.
#ifndef IMAGE_FORMATS_H
#define IMAGE_FORMATS_H

#include "Picture.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Image
{

enum class PictureFormat
{
    Unknown,
    Bmp,
    Png,
    Jpeg,
    Gif,
    Tga,
    Pnm,
    Psd,
};

// The format the bytes start like: by signature, with room for the format's fixed header where
// it has one (PNG's IHDR fields, GIF's screen, PSD's 26 bytes), and TGA (which has no signature) by
// a header whose fields all make sense. Unknown for anything else.
PictureFormat recognisePicture(const unsigned char* bytes, std::size_t size);

// The format's usual name: "BMP", "PNG", "JPEG", "GIF", "TGA", "PNM", "PSD" or "unknown".
const char* pictureFormatName(PictureFormat format);

// By content; what no format recognises is handed to decodeBmp, whose message then says what
// is wrong with it as a bitmap.
bool decodePicture(const unsigned char* bytes, std::size_t size, Picture& picture,
                   std::string* error = nullptr);

// The size the headers claim, without decoding the pixels: true when the format is known and
// its header readable (the pixels may still be refused).
bool probePicture(const unsigned char* bytes, std::size_t size, int& width, int& height,
                  std::string* error = nullptr);

// One format each: bytes that are not of that format are refused.
bool decodePng(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);
bool decodeJpeg(const unsigned char* bytes, std::size_t size, Picture& picture,
                std::string* error = nullptr);
bool decodeGif(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);
bool decodeTga(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);
bool decodePnm(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);
bool decodePsd(const unsigned char* bytes, std::size_t size, Picture& picture,
               std::string* error = nullptr);

// An 8-bit grey PNG without transparency (colour type 0, no tRNS; what font generators write
// their pages as) kept one byte a pixel, rows from the top: the grey decodePng repeats in red,
// green and blue, in a quarter of its memory. isGreyPng tells from the headers whether a PNG is
// one; decodePngGrey refuses any other ("Cannot decode the picture: not an 8-bit grey picture
// without transparency.") and what decodePng refuses, with its sentence; width and height are
// left alone and `grey` empty on failure.
bool isGreyPng(const unsigned char* bytes, std::size_t size);
bool decodePngGrey(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& grey,
                   int& width, int& height, std::string* error = nullptr);

} // namespace Image

#endif
