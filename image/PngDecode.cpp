// PNG through libspng. Sections: constants; file-local helpers; the decoder.
#include "FormatDecode.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate's best case: a 258-byte match in two bits.
const uint64_t MAX_DEFLATE_RATIO = 1032;

// What libspng may keep of ancillary chunks (text, profiles) while it reads up to the pixels.
const size_t CHUNK_CACHE_LIMIT = size_t(16) << 20;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

struct ContextDeleter
{
    // unique_ptr runs this for a non-null pointer, so a context is freed on whichever return path
    // drops its Context.
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Running out of memory gets the shared message; other codes are reported as a decoding failure in
// libspng's own words.
std::string spngFailure(int code)
{
    return code == SPNG_EMEM ? NO_MEMORY_MESSAGE : cannotDecode(spng_strerror(code));
}

// A context reading `bytes`, its header read into `header`; empty with the refusal otherwise.
Context openPng(const unsigned char* bytes, size_t size, spng_ihdr& header, std::string& failure)
{
    // The size is tested first because memcmp would otherwise read past the end of a file shorter
    // than the signature.
    if (size < sizeof PNG_SIGNATURE || std::memcmp(bytes, PNG_SIGNATURE, sizeof PNG_SIGNATURE))
    {
        failure = cannotDecode("not a PNG file");
        return Context();
    }
    Context context(spng_ctx_new(0));
    if (!context)
    {
        failure = NO_MEMORY_MESSAGE;
        return Context();
    }
    // The context goes on reading from `bytes` while it decodes, so the caller's array must
    // outlive the Context returned here.
    int code = spng_set_png_buffer(context.get(), bytes, size);
    if (code == 0)
        code = spng_set_chunk_limits(context.get(), size, CHUNK_CACHE_LIMIT);
    if (code == 0)
        code = spng_get_ihdr(context.get(), &header);
    // A call above is skipped once an earlier one has failed, so `code` still holds the first
    // failure.
    if (code != 0)
    {
        failure = spngFailure(code);
        return Context();
    }
    return context;
}

// The filtered rows' size, which the compressed data must be able to hold.
uint64_t filteredSize(const spng_ihdr& header)
{
    // Samples per pixel: a palette index (type 3) is one sample, grey with alpha two. The zeros
    // stand at 1 and 5, which are not PNG colour types.
    static const int CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
    const int channels = header.color_type < 7 ? CHANNELS[header.color_type] : 4;
    const uint64_t rowBits = uint64_t(header.width) * channels * header.bit_depth;
    // A row is its bits rounded up to whole bytes, plus one byte for the filter type. Ten RGB
    // pixels at 8 bits are 240 bits, so 31 bytes; ten 1-bit grey pixels take 2 + 1 = 3. The 64-bit
    // operands keep the products from wrapping at large sizes.
    return uint64_t(header.height) * (1 + (rowBits + 7) / 8);
}

// What every decode checks before it allocates: the size, and pixels the data can hold.
std::string checkPixels(const spng_ihdr& header, size_t size)
{
    std::string failure = checkPictureSize(header.width, header.height);
    // A 1000-byte file can inflate to at most 1,032,000 bytes, so a 1000 x 1000 RGBA picture at 8
    // bits, which needs 4,001,000, is refused before memory is taken for it.
    if (failure.empty() && filteredSize(header) > uint64_t(size) * MAX_DEFLATE_RATIO)
        failure = cannotDecode("the file is too short for its pixels");
    return failure;
}

// Colour type 0 at 8 bits with no tRNS: each sample is the grey decodePng repeats in red,
// green and blue, alpha always 255.
bool isPlainGrey(spng_ctx* context, const spng_ihdr& header)
{
    if (header.color_type != SPNG_COLOR_TYPE_GRAYSCALE || header.bit_depth != 8)
        return false;
    spng_trns transparency;
    // Only the code for an absent chunk counts as plain. Success means there is a tRNS chunk, and
    // another error leaves the question open, so both give false.
    return spng_get_trns(context, &transparency) == SPNG_ECHUNKAVAIL;
}

} // namespace

// ---------------------------------------------------------------------------
// The decoder
// ---------------------------------------------------------------------------

bool probePng(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure)
{
    // The header is enough here: no pixels are decoded and checkPixels is not run, so a file that
    // probes well can still be refused by decodePng. On failure `width` and `height` stay as they
    // were.
    spng_ihdr header;
    if (!openPng(bytes, size, header, failure))
        return false;
    // libspng refuses sizes past 2^31 - 1.
    width = int(header.width);
    height = int(header.height);
    return true;
}

bool decodePng(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    std::string failure;
    spng_ihdr header;
    Context context = openPng(bytes, size, header, failure);
    if (!context)
        return finishDecode(failure, picture, error);
    failure = checkPixels(header, size);
    if (!failure.empty())
        return finishDecode(failure, picture, error);
    size_t decodedSize = 0;
    int code = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &decodedSize);
    if (code != 0)
        return finishDecode(spngFailure(code), picture, error);
    if (!picture.allocate(int(header.width), int(header.height)))
        return finishDecode(NO_MEMORY_MESSAGE, picture, error);
    // libspng's size and the picture's must agree before decoding, since the decoder writes
    // straight into the picture's memory.
    if (decodedSize != picture.byteSize())
        return finishDecode(cannotDecode("unexpected decoded size"), picture, error);
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha; without it those pixels would come out
    // opaque.
    code = spng_decode_image(context.get(), picture.rgba(), picture.byteSize(), SPNG_FMT_RGBA8,
                             SPNG_DECODE_TRNS);
    if (code != 0)
        return finishDecode(spngFailure(code), picture, error);
    findAlpha(picture);
    return finishDecode(std::string(), picture, error);
}

bool isGreyPng(const unsigned char* bytes, std::size_t size)
{
    // The reason for a failure is dropped: an unreadable file and a PNG of another kind both give
    // false.
    std::string failure;
    spng_ihdr header;
    Context context = openPng(bytes, size, header, failure);
    return context && isPlainGrey(context.get(), header);
}

bool decodePngGrey(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& grey,
                   int& width, int& height, std::string* error)
{
    // `failure` steers the rest of the function: a step runs only while it is empty, so the first
    // failure skips the later steps and reaches the shared ending below.
    std::string failure;
    spng_ihdr header;
    Context context = openPng(bytes, size, header, failure);
    if (context && !isPlainGrey(context.get(), header))
        failure = cannotDecode("not an 8-bit grey picture without transparency");
    if (context && failure.empty())
        failure = checkPixels(header, size);
    size_t decodedSize = 0;
    if (failure.empty())
    {
        // G8 is one byte per pixel, so the expected size is width times height, with no row
        // padding.
        const int code = spng_decoded_image_size(context.get(), SPNG_FMT_G8, &decodedSize);
        if (code != 0)
            failure = spngFailure(code);
        else if (decodedSize != size_t(header.width) * header.height)
            failure = cannotDecode("unexpected decoded size");
    }
    if (failure.empty())
    {
        try
        {
            grey.resize(decodedSize);
        }
        catch (const std::bad_alloc&)
        {
            failure = NO_MEMORY_MESSAGE;
        }
    }
    if (failure.empty())
    {
        // No tRNS flag is needed, because isPlainGrey has already turned away pictures that have
        // that chunk.
        const int code = spng_decode_image(context.get(), grey.data(), grey.size(), SPNG_FMT_G8, 0);
        if (code != 0)
            failure = spngFailure(code);
    }
    if (error)
        *error = failure.empty() ? "No error." : failure;
    if (!failure.empty())
    {
        // Swapping with an empty vector gives the memory back, which clear() need not do. Whatever
        // the caller had in `grey` is lost too, even when the failure came before the resize.
        // `width` and `height` are written on success only.
        std::vector<unsigned char>().swap(grey);
        return false;
    }
    width = int(header.width);
    height = int(header.height);
    return true;
}

} // namespace Image
