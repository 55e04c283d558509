// JPEG through libjpeg-turbo. Sections: constants; file-local helpers; the decoder.
//
// libjpeg reports errors by longjmp: the functions that call it hold nothing with a destructor,
// and the message is kept in the error manager until they have returned.
#include "FormatDecode.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace Image
{

namespace
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// What libjpeg may allocate for itself beyond the picture (a progressive file's coefficients
// take two bytes a sample): past it, it refuses rather than asks for more.
const long MAX_DECODER_MEMORY = long(MAX_PICTURE_PIXELS) * 4;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

struct ErrorManager
{
    jpeg_error_mgr manager; // first, so that libjpeg's pointer is ours too
    std::jmp_buf jump;
    bool outOfMemory;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void exitOnError(j_common_ptr info)
{
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->outOfMemory = errors->manager.msg_code == JERR_OUT_OF_MEMORY;
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning means corrupt or cut-off data, which libjpeg would hide behind made-up pixels:
// refused, except for stray bytes between markers, which harm nothing.
void emitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA)
        exitOnError(info);
}

void discardMessage(j_common_ptr) {}

// Fewest bits the data can spend on a Huffman-coded block: one, for its DC difference.
uint64_t blockCount(const jpeg_decompress_struct& info)
{
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
    {
        const jpeg_component_info& component = info.comp_info[c];
        const uint64_t w =
            (uint64_t(info.image_width) * component.h_samp_factor + info.max_h_samp_factor - 1) /
            info.max_h_samp_factor;
        const uint64_t h =
            (uint64_t(info.image_height) * component.v_samp_factor + info.max_v_samp_factor - 1) /
            info.max_v_samp_factor;
        blocks += (w + 7) / 8 * ((h + 7) / 8);
    }
    return blocks;
}

bool isCmyk(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// Adobe's inverted CMYK, as every reader takes it: a channel is its colour times black.
void cmykToRgba(unsigned char* row, int width)
{
    for (int x = 0; x < width; ++x)
    {
        unsigned char* p = row + 4 * x;
        const unsigned k = p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = (unsigned char)((p[c] * k + 127) / 255);
        p[3] = 255;
    }
}

enum class Stage
{
    HEADER, // stop after the header
    PIXELS, // decode them too
};

// The result: null when done, else a message of libjpeg's (in errors.message), or one of ours.
// Nothing in here has a destructor, for the longjmp.
const char* runDecoder(const unsigned char* bytes, size_t size, Stage stage,
                       jpeg_decompress_struct& info, ErrorManager& errors, Picture* picture,
                       const char*& ours)
{
    ours = nullptr;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = exitOnError;
    errors.manager.emit_message = emitMessage;
    errors.manager.output_message = discardMessage;
    errors.outOfMemory = false;
    errors.message[0] = '\0';
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return errors.message;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    if (stage == Stage::HEADER)
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    if (int64_t(info.image_width) * info.image_height > MAX_PICTURE_PIXELS)
        ours = TOO_LARGE_MESSAGE;
    else if (!info.arith_code && blockCount(info) > uint64_t(size) * 8)
        ours = "Cannot decode the picture: the file is too short for its pixels.";
    else if (!picture->allocate(int(info.image_width), int(info.image_height)))
        ours = NO_MEMORY_MESSAGE;
    if (ours)
    {
        jpeg_destroy_decompress(&info);
        return ours;
    }
    const bool cmyk = isCmyk(info);
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(picture->width) * 4;
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = picture->rgba() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk)
            cmykToRgba(row, picture->width);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return nullptr;
}

std::string runJpeg(const unsigned char* bytes, size_t size, Stage stage, Picture* picture,
                    int& width, int& height)
{
    if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return cannotDecode("not a JPEG file");
    jpeg_decompress_struct info;
    ErrorManager errors;
    const char* ours = nullptr;
    const char* failure = runDecoder(bytes, size, stage, info, errors, picture, ours);
    if (!failure)
    {
        width = int(info.image_width);
        height = int(info.image_height);
        return std::string();
    }
    if (ours)
        return ours;
    if (errors.outOfMemory)
        return NO_MEMORY_MESSAGE;
    std::string why = errors.message;
    // libjpeg's sentences end without a stop, some with one.
    while (!why.empty() && why.back() == '.')
        why.pop_back();
    return cannotDecode(why);
}

} // namespace

// ---------------------------------------------------------------------------
// The decoder
// ---------------------------------------------------------------------------

bool probeJpeg(const unsigned char* bytes, size_t size, int& width, int& height,
               std::string& failure)
{
    failure = runJpeg(bytes, size, Stage::HEADER, nullptr, width, height);
    return failure.empty();
}

bool decodeJpeg(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    int width = 0, height = 0;
    const std::string failure = runJpeg(bytes, size, Stage::PIXELS, &picture, width, height);
    if (failure.empty())
        picture.hasAlpha = false;
    return finishDecode(failure, picture, error);
}

} // namespace Image
