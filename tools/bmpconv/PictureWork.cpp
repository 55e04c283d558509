// The picture work of PictureWork.h. Sections: quantising; background; PNG forms; --info.
#include "PictureWork.h"

#include <viewer/image/Formats.h>

#include <libimagequant.h>
#include <spng.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // also for jpeglib.h, which needs FILE
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include <jpeglib.h>

namespace
{

using Bytes = std::vector<unsigned char>;

// Takes a pixel's four bytes as one key for comparing and hashing colours. memcpy makes the load
// valid at every alignment. The key's numeric value follows the machine's byte order: on a
// little-endian one red is the low byte and alpha the top byte, which the shifts in encodeForm and
// the sort in encodeSmallestPng count on.
uint32_t wordAt(const unsigned char* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Sets hasAlpha from the pixels by ANDing every alpha byte together. The result stays 255 only if
// each one is 255, so a single 254 among opaque pixels is enough to set the flag. A picture with
// no pixels counts as opaque.
void findAlpha(Image::Picture& picture)
{
    unsigned alphaAnd = 255;
    for (size_t i = 3; i < picture.byteSize(); i += 4)
        alphaAnd &= picture.rgba()[i];
    picture.hasAlpha = alphaAnd != 255;
}

} // namespace

// ---------------------------------------------------------------------------
// Quantising
// ---------------------------------------------------------------------------

bool quantise(Image::Picture& picture, int colours, bool dither, std::string& reason)
{
    // Set first so that each early or chained failure below already has its message. It is left in
    // place on success too, so reason means something only when false is returned.
    reason = "The picture cannot be reduced to a palette.";
    liq_attr* attr = liq_attr_create();
    if (!attr)
        return false;
    liq_image* image = nullptr;
    liq_result* result = nullptr;
    // libimagequant itself refuses a count outside 2 to 256, so colours is not checked here.
    bool ok = liq_set_max_colors(attr, colours) == LIQ_OK;
    if (ok)
        image = liq_image_create_rgba(attr, picture.rgba(), picture.width, picture.height, 0);
    // Each step runs only if those before it succeeded, so result is never used before
    // liq_image_quantize has filled it.
    ok = ok && image && liq_image_quantize(image, attr, &result) == LIQ_OK;
    ok = ok && liq_set_dithering_level(result, dither ? 1.0f : 0.0f) == LIQ_OK;
    if (ok)
    {
        try
        {
            // One index byte a pixel. This allocation comes before the first write to the picture,
            // so a shortage leaves the pixels as they were.
            Bytes indices(size_t(picture.width) * size_t(picture.height));
            ok = liq_write_remapped_image(result, image, indices.data(), indices.size()) == LIQ_OK;
            // Read after the remapping, which may still adjust the palette, so that the colours
            // match the indices just written.
            const liq_palette* palette = ok ? liq_get_palette(result) : nullptr;
            for (size_t i = 0; ok && i < indices.size(); ++i)
            {
                // The picture stays RGBA: each pixel is overwritten with its palette colour, and
                // encodeSmallestPng later finds the small set of colours again by itself.
                const liq_color& c = palette->entries[indices[i]];
                unsigned char* p = picture.rgba() + i * 4;
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
            reason = "Failed to allocate memory.";
        }
    }
    // Reached on success and failure alike. The exception is caught above so that these C objects
    // are released whichever way the work ended.
    if (result)
        liq_result_destroy(result);
    if (image)
        liq_image_destroy(image);
    liq_attr_destroy(attr);
    // The palette may have changed alpha values, so the flag is worked out afresh.
    if (ok)
        findAlpha(picture);
    return ok;
}

// ---------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------

bool parseColour(const std::string& text, unsigned char rgb[3])
{
    static const struct
    {
        const char* name;
        unsigned char rgb[3];
    } NAMES[] = {
        {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
        {"green", {0, 128, 0}},     {"blue", {0, 0, 255}},      {"grey", {128, 128, 128}},
        {"gray", {128, 128, 128}},  {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},
        {"magenta", {255, 0, 255}},
    };
    // Names are matched exactly, in lower case, and before hex is tried. rgb is written only when
    // the text is accepted.
    for (const auto& n : NAMES)
    {
        if (text == n.name)
        {
            std::memcpy(rgb, n.rgb, 3);
            return true;
        }
    }
    // The '#' is optional. A lone "#" leaves an empty string, which the length test refuses.
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if ((hex.size() != 3 && hex.size() != 6) ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // One digit a channel for the short form, two for the long one. All characters are known to be
    // hex digits by now, so strtoul cannot fail or overflow.
    const size_t digits = hex.size() / 3;
    for (size_t c = 0; c < 3; ++c)
    {
        const unsigned long v = std::strtoul(hex.substr(c * digits, digits).c_str(), nullptr, 16);
        // A single digit is doubled by multiplying by 17: "#f80" gives 15 * 17 = 255, 8 * 17 = 136
        // and 0, the same as "#ff8800".
        rgb[c] = (unsigned char)(digits == 1 ? v * 17 : v);
    }
    return true;
}

// Blends the picture over a solid colour in place and leaves it fully opaque. The alpha is read
// before it is overwritten with 255, so a second call changes nothing.
void composite(Image::Picture& picture, const unsigned char rgb[3])
{
    unsigned char* p = picture.rgba();
    for (size_t i = 0; i < picture.byteSize(); i += 4)
    {
        const unsigned a = p[i + 3];
        // Adding 127 rounds to the nearest value. For 200 at alpha 128 over 255: 25600 + 32385 +
        // 127 = 58112, and 58112 / 255 = 227. Alpha 255 gives back the pixel exactly and alpha 0
        // the background.
        for (size_t c = 0; c < 3; ++c)
            p[i + c] = (unsigned char)((p[i + c] * a + rgb[c] * (255 - a) + 127) / 255);
        p[i + 3] = 255;
    }
    picture.hasAlpha = false;
}

// ---------------------------------------------------------------------------
// PNG forms
// ---------------------------------------------------------------------------

namespace
{

// PNG's own colour type numbers, so that a Form's value goes into the header unchanged.
const uint8_t GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6;

struct Form
{
    uint8_t colourType;
    uint8_t bitDepth;
};

// The picture's rows as the form stores them; indices through `palette` for PALETTE.
Bytes rowsOf(const Image::Picture& picture, const Form& form,
             const std::unordered_map<uint32_t, int>& palette)
{
    const size_t w = size_t(picture.width);
    const int channels = form.colourType == GREY         ? 1
                         : form.colourType == GREY_ALPHA ? 2
                         : form.colourType == RGB        ? 3
                         : form.colourType == RGBA       ? 4
                                                         : 1;
    // Rows are padded to whole bytes, as PNG wants them: 5 pixels at 2 bits are 10 bits, and (10 +
    // 7) / 8 = 2 bytes.
    const size_t rowBytes = (w * size_t(channels) * form.bitDepth + 7) / 8;
    Bytes rows(rowBytes * size_t(picture.height), 0);
    for (int y = 0; y < picture.height; ++y)
    {
        const unsigned char* src = picture.rgba() + size_t(y) * w * 4;
        unsigned char* dst = rows.data() + size_t(y) * rowBytes;
        for (size_t x = 0; x < w; ++x)
        {
            const unsigned char* p = src + x * 4;
            if (form.bitDepth < 8)
            {
                // Only GREY and PALETTE come here below 8 bits. Grey keeps its top bits, which
                // loses nothing at a depth chosen by exactGreyDepth: 85 at 2 bits becomes 1. at()
                // throws for a colour missing from the map, so the map must cover the whole
                // picture.
                const unsigned v = form.colourType == PALETTE
                                       ? unsigned(palette.at(wordAt(p)))
                                       : unsigned(p[0]) >> (8 - form.bitDepth);
                const size_t bit = x * form.bitDepth;
                // The leftmost pixel takes the highest bits. At 2 bits, pixel 5 starts at bit 10,
                // so it goes into byte 1 shifted left by 8 - 2 - 2 = 4. The OR relies on the rows
                // starting out as zeros.
                dst[bit / 8] |= (unsigned char)(v << (8 - form.bitDepth - bit % 8));
                continue;
            }
            switch (form.colourType)
            {
            case GREY:
                dst[x] = p[0];
                break;
            case GREY_ALPHA:
                dst[x * 2] = p[0];
                dst[x * 2 + 1] = p[3];
                break;
            case RGB:
                std::memcpy(dst + x * 3, p, 3);
                break;
            case RGBA:
                std::memcpy(dst + x * 4, p, 4);
                break;
            default:
                dst[x] = (unsigned char)palette.at(wordAt(p));
            }
        }
    }
    return rows;
}

// Writes the picture as one PNG in the given form. colours and palette matter only for PALETTE and
// must agree: colours[i] is the entry that the map numbers i, and there may be at most 256.
bool encodeForm(const Image::Picture& picture, const Form& form,
                const std::vector<uint32_t>& colours,
                const std::unordered_map<uint32_t, int>& palette, Bytes& out)
{
    const Bytes rows = rowsOf(picture, form, palette);
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!context)
        return false;
    spng_ihdr header = {};
    header.width = uint32_t(picture.width);
    header.height = uint32_t(picture.height);
    header.bit_depth = form.bitDepth;
    header.color_type = form.colourType;
    int code = spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    if (code == 0)
        code = spng_set_ihdr(context, &header);
    if (code == 0 && form.colourType == PALETTE)
    {
        spng_plte plte = {};
        spng_trns trns = {};
        plte.n_entries = uint32_t(colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
        {
            const uint32_t c = colours[i];
            plte.entries[i] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
            trns.type3_alpha[i] = uint8_t(c >> 24);
            // tRNS may be shorter than the palette, and the entries it leaves out are opaque. The
            // count ends at the last entry that is not opaque: alphas 0, 128, 255, 255 give 2.
            if (uint8_t(c >> 24) != 255)
                trns.n_type3_entries = uint32_t(i + 1);
        }
        code = spng_set_plte(context, &plte);
        if (code == 0 && trns.n_type3_entries > 0)
            code = spng_set_trns(context, &trns);
    }
    if (code == 0)
        code = spng_encode_image(context, rows.data(), rows.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    // The finished buffer passes to the caller here, so it outlives the context and has to be
    // freed separately below.
    void* png = code == 0 ? spng_get_png_buffer(context, &size, &code) : nullptr;
    spng_ctx_free(context);
    if (!png)
        return false;
    out.assign(static_cast<unsigned char*>(png), static_cast<unsigned char*>(png) + size);
    std::free(png);
    return true;
}

// The grey depths below 8 bits that hold every grey level exactly, the smallest first.
int exactGreyDepth(const Image::Picture& picture)
{
    for (int depth : {1, 2, 4})
    {
        const unsigned top = (1u << depth) - 1;
        bool exact = true;
        for (size_t i = 0; exact && i < picture.byteSize(); i += 4)
        {
            const unsigned v = picture.rgba()[i];
            // Reducing to the depth and scaling back must give the same value. At 2 bits 85
            // becomes 1, then 1 * 255 / 3 = 85, and passes; 100 also becomes 1, comes back as 85
            // and fails. The levels that pass are the multiples of 255, 85 and 17 for the three
            // depths.
            exact = (v >> (8 - depth)) * 255 / top == v;
        }
        if (exact)
            return depth;
    }
    return 8;
}

} // namespace

// Surveys the colours, lists the forms that hold the picture without loss, encodes each and keeps
// the shortest. hasAlpha must be true to the pixels, because the grey and RGB forms drop alpha
// when it is false.
bool encodeSmallestPng(const Image::Picture& picture, std::vector<unsigned char>& out,
                       std::string& reason)
{
    reason = "Failed to allocate memory.";
    try
    {
        bool grey = true;
        std::unordered_map<uint32_t, int> palette;
        std::vector<uint32_t> colours;
        for (size_t i = 0; i < picture.byteSize(); i += 4)
        {
            const unsigned char* p = picture.rgba() + i;
            grey = grey && p[0] == p[1] && p[1] == p[2];
            // Collecting stops once a 257th colour is found, which bounds the work and marks the
            // palette as impossible. The 0 is only a placeholder until the colours are sorted.
            if (colours.size() <= 256 && palette.emplace(wordAt(p), 0).second)
                colours.push_back(wordAt(p));
        }
        std::vector<Form> forms;
        // Grey with alpha stays at 8 bits, the smallest depth PNG allows for that type.
        if (grey)
            forms.push_back(picture.hasAlpha ? Form{GREY_ALPHA, 8}
                                             : Form{GREY, uint8_t(exactGreyDepth(picture))});
        else
            forms.push_back(picture.hasAlpha ? Form{RGBA, 8} : Form{RGB, 8});
        if (colours.size() <= 256)
        {
            // Transparent entries first, so that tRNS stops early.
            std::stable_sort(colours.begin(), colours.end(),
                             [](uint32_t a, uint32_t b) { return (a >> 24) < (b >> 24); });
            // Numbered only after the sort, so that the indices in the rows match the order of the
            // PLTE entries.
            for (size_t i = 0; i < colours.size(); ++i)
                palette[colours[i]] = int(i);
            const size_t n = colours.size();
            forms.push_back(Form{PALETTE, uint8_t(n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8)});
        }
        // An empty out stands for "no candidate yet" in the loop below.
        out.clear();
        for (const Form& form : forms)
        {
            Bytes candidate;
            if (!encodeForm(picture, form, colours, palette, candidate))
            {
                reason = "The PNG writer failed.";
                return false;
            }
            // A tie keeps the earlier form, the one without a palette.
            if (out.empty() || candidate.size() < out.size())
                out.swap(candidate);
        }
        return true;
    }
    catch (const std::bad_alloc&)
    {
        out.clear();
        return false;
    }
}

// ---------------------------------------------------------------------------
// JPEG
// ---------------------------------------------------------------------------

namespace
{

// libjpeg reports errors by a jump back to the call; nothing in between has a destructor.
struct JpegErrors
{
    // Must stay the first member: jpegFail turns libjpeg's pointer to the manager back into a
    // pointer to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control goes back to the setjmp in
// encodeJpeg.
[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegSilent(j_common_ptr) {}

} // namespace

// Writes the picture's colours as they stand and ignores alpha. A transparent picture therefore
// has to go through composite first if its background is to show.
bool encodeJpeg(const Image::Picture& picture, int quality, std::vector<unsigned char>& out,
                std::string& reason)
{
    out.clear();
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    // Replaced after jpeg_std_error, which fills in the whole manager, and before
    // jpeg_create_compress, which can already report an error.
    errors.manager.error_exit = jpegFail;
    errors.manager.output_message = jpegSilent;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        reason = "The JPEG writer failed (the picture may be larger than JPEG allows).";
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBX; // the fourth byte is skipped
    // Derives its settings from the input colour space, so that must be set before this call, and
    // the quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg only reads the row, but its interface takes a non-const pointer.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<unsigned char*>(picture.rgba()) +
                       size_t(info.next_scanline) * size_t(picture.width) * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bool ok = true;
    try
    {
        // The copy is made after the last libjpeg call, so no jump can skip the vector's clean-up,
        // and the buffer is freed whether or not it succeeds.
        out.assign(buffer, buffer + size);
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
        reason = "Failed to allocate memory.";
    }
    std::free(buffer);
    return ok;
}

// ---------------------------------------------------------------------------
// --info
// ---------------------------------------------------------------------------

namespace
{

uint32_t big16(const unsigned char* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// Bits a pixel as the header states them, or 0 when it does not say.
int depthOf(Image::PictureFormat format, const unsigned char* b, size_t size)
{
    switch (format)
    {
    case Image::PictureFormat::Png:
    {
        // Channels by PNG colour type, with 1 for a palette index and for the unused numbers.
        // Bytes 24 and 25 hold the bit depth and colour type: 8 bits of type 6 give 8 * 4 = 32.
        static const int CHANNELS[7] = {1, 1, 3, 1, 2, 1, 4};
        return size >= 26 ? b[24] * (b[25] < 7 ? CHANNELS[b[25]] : 1) : 0;
    }
    case Image::PictureFormat::Jpeg:
        // The first frame header: precision, height, width, components.
        for (size_t at = 2; at + 9 < size;)
        {
            if (b[at] != 0xFF)
                return 0;
            const unsigned marker = b[at + 1];
            // C0 to CF are frame headers except C4, C8 and CC. Precision is the fifth byte of the
            // segment and the component count the tenth, so 8 bits by 3 components give 24.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC)
                return b[at + 4] * b[at + 9];
            // The stated length counts its own two bytes but not the marker's two. A segment of
            // length 16 at offset 2 leads to offset 20, and even a length of 0 moves forward.
            at += 2 + big16(b + at + 2);
        }
        return 0;
    case Image::PictureFormat::Gif:
        // With a global colour table, the low three bits hold its size in bits less one, so 7
        // means 8 bits. Without one, 8 is reported.
        return size >= 11 && (b[10] & 0x80) ? (b[10] & 7) + 1 : 8;
    case Image::PictureFormat::Tga:
        return size >= 17 ? b[16] : 0;
    case Image::PictureFormat::Psd:
        // Channels times bits a channel: 3 * 8 = 24.
        return size >= 24 ? int(big16(b + 12) * big16(b + 22)) : 0;
    case Image::PictureFormat::Pnm:
        return size >= 2 && b[1] == '5' ? 8 : 24; // at maxval 255; more shows as 16 a channel
    default:
        return 0;
    }
}

const char* colourSpaceName(int space)
{
    switch (space)
    {
    case Image::LCS_CALIBRATED_RGB:
        return "calibrated RGB (LCS_CALIBRATED_RGB)";
    case Image::LCS_SRGB:
        return "sRGB (LCS_sRGB)";
    case Image::LCS_WINDOWS_COLOR_SPACE:
        return "the system's (LCS_WINDOWS_COLOR_SPACE)";
    case Image::PROFILE_EMBEDDED:
        return "embedded ICC profile (PROFILE_EMBEDDED)";
    case Image::PROFILE_LINKED:
        return "linked ICC profile (PROFILE_LINKED)";
    default:
        return "unknown";
    }
}

} // namespace

// Tries icons first, then bitmaps, then the other formats by recognisePicture. Each check looks at
// size before it reads a byte, and input that is not recognised prints nothing.
void printPictureInfo(const unsigned char* bytes, std::size_t size)
{
    std::vector<Image::IcoEntry> entries;
    // Reserved word 0, type 1 or 2, and an image count that is not 0. The count matters because an
    // uncompressed true-colour TGA can also begin 0, 0, 2, 0, with zeros after it when it has no
    // colour map.
    if (size >= 6 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) &&
        bytes[3] == 0 && (bytes[4] != 0 || bytes[5] != 0))
    {
        std::printf("format: %s\n", bytes[2] == 1 ? "ICO (icon)" : "CUR (cursor)");
        if (Image::probeIco(bytes, size, entries))
        {
            std::printf("images: %zu\n", entries.size());
            for (size_t i = 0; i < entries.size(); ++i)
                std::printf("image %zu: %d x %d, %d bits a pixel, %s\n", i, entries[i].width,
                            entries[i].height, entries[i].bitDepth,
                            entries[i].isPng ? "PNG" : "bitmap");
        }
        return;
    }
    Image::BmpInfo bmp;
    if (size >= 2 && bytes[0] == 'B' && (bytes[1] == 'M' || bytes[1] == 'A'))
    {
        // The header fields were printed already; what they do not show plainly.
        if (!Image::probeBmp(bytes, size, bmp))
            return;
        if (bytes[1] == 'A')
            std::printf("format: OS/2 bitmap array\nimages: %d\n", bmp.imageCount);
        if (bmp.colourSpace != Image::NO_COLOUR_SPACE)
            std::printf("colour space: %s\n", colourSpaceName(bmp.colourSpace));
        if (bmp.colourSpace == Image::PROFILE_EMBEDDED || bmp.colourSpace == Image::PROFILE_LINKED)
            std::printf("profile size: %u\n", bmp.profileSize);
        return;
    }
    const Image::PictureFormat format = Image::recognisePicture(bytes, size);
    if (format == Image::PictureFormat::Unknown)
        return;
    std::printf("format: %s\n", Image::pictureFormatName(format));
    int width = 0, height = 0;
    if (!Image::probePicture(bytes, size, width, height))
        return;
    std::printf("width: %d\nheight: %d\n", width, height);
    // A depth of 0 means the header did not give one, and the line is left out.
    if (const int depth = depthOf(format, bytes, size))
        std::printf("depth: %d bits a pixel\n", depth);
}
