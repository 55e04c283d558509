// Telling a picture's format by its content, and the calls over all formats. Sections:
// file-local helpers; the public functions in the order Formats.h declares them.
#include "Formats.h"

#include "BmpHeader.h"
#include "FormatDecode.h"

#include <algorithm>
#include <cstring>

namespace Image
{

namespace
{

// The fixed headers that follow the signatures: PNG's IHDR chunk, GIF's screen descriptor,
// PSD's header.
const size_t PNG_HEADER_SIZE = 8 + 8 + 13; // its CRC may be missing: then libspng says so
// Six signature bytes and the seven of the screen descriptor.
const size_t GIF_HEADER_SIZE = 13;
const size_t PSD_HEADER_SIZE = 26;

// The signature, and at least `header` bytes: shorter bytes are not taken as the format.
bool startsWith(const unsigned char* bytes, size_t size, const char* signature, size_t header = 0)
{
    // strlen stops at a zero byte, so a signature passed here must not contain one. The larger of
    // the two lengths is required before memcmp runs, so it never reads past the end: "GIF87a"
    // compares 6 bytes but needs 13.
    const size_t n = std::strlen(signature);
    return size >= std::max(n, header) && std::memcmp(bytes, signature, n) == 0;
}

} // namespace

// Stops at the first alpha byte below 255. An empty picture, or one that is opaque throughout,
// ends with hasAlpha false.
void findAlpha(Picture& picture)
{
    const unsigned char* rgba = picture.rgba();
    picture.hasAlpha = false;
    for (size_t i = 3; i < picture.byteSize(); i += 4)
    {
        if (rgba[i] != 255)
        {
            picture.hasAlpha = true;
            return;
        }
    }
}

// The order matters: formats with a signature are tried first, and TGA last, because it is known
// only by a plausible header and could claim another format's bytes.
PictureFormat recognisePicture(const unsigned char* bytes, std::size_t size)
{
    if (!bytes)
        return PictureFormat::Unknown;
    // An OS/2 bitmap array ("BA") is decodeBmp's too.
    if (hasBmpMagic(bytes, size) || (size >= 2 && bytes[0] == 'B' && bytes[1] == 'A'))
        return PictureFormat::Bmp;
    // A PNG cut off before its 29th byte matches none of the signatures below either, so only the
    // TGA test stands between it and Unknown.
    if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n", PNG_HEADER_SIZE))
        return PictureFormat::Png;
    if (startsWith(bytes, size, "\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (startsWith(bytes, size, "GIF87a", GIF_HEADER_SIZE) ||
        startsWith(bytes, size, "GIF89a", GIF_HEADER_SIZE))
        return PictureFormat::Gif;
    if (startsWith(bytes, size, "8BPS", PSD_HEADER_SIZE))
        return PictureFormat::Psd;
    // Two bytes settle it; whether the rest of the header is there is left to the PNM functions.
    if (startsWith(bytes, size, "P5") || startsWith(bytes, size, "P6"))
        return PictureFormat::Pnm;
    if (looksLikeTga(bytes, size))
        return PictureFormat::Tga;
    return PictureFormat::Unknown;
}

// The switch has no default, so a compiler that checks enum switches can point at a format added
// later. A value outside the enum also ends as "unknown".
const char* pictureFormatName(PictureFormat format)
{
    switch (format)
    {
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Tga:
        return "TGA";
    case PictureFormat::Pnm:
        return "PNM";
    case PictureFormat::Psd:
        return "PSD";
    case PictureFormat::Unknown:
        break;
    }
    return "unknown";
}

// Bytes of no known format, a null pointer included, go to decodeBmp, so the refusal the caller
// sees is the BMP decoder's. probePicture words its own instead.
bool decodePicture(const unsigned char* bytes, std::size_t size, Picture& picture,
                   std::string* error)
{
    switch (recognisePicture(bytes, size))
    {
    case PictureFormat::Png:
        return decodePng(bytes, size, picture, error);
    case PictureFormat::Jpeg:
        return decodeJpeg(bytes, size, picture, error);
    case PictureFormat::Gif:
        return decodeGif(bytes, size, picture, error);
    case PictureFormat::Tga:
        return decodeTga(bytes, size, picture, error);
    case PictureFormat::Pnm:
        return decodePnm(bytes, size, picture, error);
    case PictureFormat::Psd:
        return decodePsd(bytes, size, picture, error);
    case PictureFormat::Bmp:
    case PictureFormat::Unknown:
        break;
    }
    return decodeBmp(bytes, size, picture, error);
}

// The probes write to the locals w and h, and the caller's width and height change only on
// success. The size is the header's claim: for a GIF, the limits on it are applied by decodeGif,
// not here.
bool probePicture(const unsigned char* bytes, std::size_t size, int& width, int& height,
                  std::string* error)
{
    std::string failure;
    int w = 0, h = 0;
    bool known = true;
    switch (recognisePicture(bytes, size))
    {
    case PictureFormat::Bmp:
        known = probeBmp(bytes, size, w, h, &failure);
        break;
    case PictureFormat::Png:
        known = probePng(bytes, size, w, h, failure);
        break;
    case PictureFormat::Jpeg:
        known = probeJpeg(bytes, size, w, h, failure);
        break;
    case PictureFormat::Gif:
        known = probeGif(bytes, size, w, h, failure);
        break;
    case PictureFormat::Tga:
        known = probeTga(bytes, size, w, h, failure);
        break;
    case PictureFormat::Pnm:
        known = probePnm(bytes, size, w, h, failure);
        break;
    case PictureFormat::Psd:
        known = probePsd(bytes, size, w, h, failure);
        break;
    case PictureFormat::Unknown:
        known = false;
        failure = cannotDecode("not a picture of a known format");
        break;
    }
    // A caller that passes an error string gets it overwritten on success too, with "No error.".
    if (error)
        *error = known ? "No error." : failure;
    if (!known)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace Image
