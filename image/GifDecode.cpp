// GIF through giflib: its first frame, read record by record so that later frames cost
// nothing. Sections: constants; file-local helpers; the decoder.
#include "FormatDecode.h"

#include <gif_lib.h>

#include <algorithm>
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

// LZW's best case: a 12-bit code for a string of up to 4096 pixels.
const uint64_t MAX_PIXELS_PER_BYTE = 2731;

// The first pass starts at row 0 and takes every eighth, the others fill in between.
const int INTERLACE_START[4] = {0, 4, 2, 1};
// For a frame of 10 rows the passes take rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
// 9: each row once.
const int INTERLACE_STEP[4] = {8, 8, 4, 2};

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

struct Source
{
    // Borrowed from the caller, and must outlive the giflib handle that reads through this struct.
    const unsigned char* bytes;
    size_t size;
    // Next byte to hand out; never above size, so size - at cannot wrap.
    size_t at;
};

// giflib's read callback. Near the end it returns fewer bytes than asked, which giflib takes as a
// read error: with 10 bytes left and 16 wanted, it copies 10 and returns 10.
int readSource(GifFileType* file, GifByteType* out, int count)
{
    Source* source = static_cast<Source*>(file->UserData);
    const size_t n = std::min(size_t(count > 0 ? count : 0), source->size - source->at);
    // With nothing to copy, memcpy is skipped, since it must not be given a null pointer even for
    // zero bytes.
    if (n > 0)
        std::memcpy(out, source->bytes + source->at, n);
    source->at += n;
    return int(n);
}

// Lets every return path close the handle. unique_ptr does not call it for a null pointer, so a
// failed open needs no special case.
struct FileCloser
{
    void operator()(GifFileType* file) const
    {
        int ignored = 0;
        DGifCloseFile(file, &ignored);
    }
};
using GifFile = std::unique_ptr<GifFileType, FileCloser>;

// The memory message is passed on whole because callers compare it as it stands. Other texts lose
// their trailing stops, since cannotDecode adds one.
std::string gifFailure(int code)
{
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM)
        return NO_MEMORY_MESSAGE;
    const char* why = GifErrorString(code);
    std::string text = why ? why : "giflib failed";
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return cannotDecode(text);
}

// DGifOpen reads the signature and the screen descriptor, so SWidth and SHeight are set on return.
// The handle keeps the address of source, which must therefore be declared before it and stay in
// place.
GifFile openGif(Source& source, std::string& failure)
{
    int code = 0;
    GifFile file(DGifOpen(&source, readSource, &code));
    if (!file)
        failure = gifFailure(code);
    return file;
}

// Until the first frame's descriptor has been read; its graphic control extension, if any
// came before it, gives the transparent index (-1: none).
bool findFirstFrame(GifFileType* file, int& transparent, std::string& failure)
{
    transparent = -1;
    while (true)
    {
        GifRecordType type;
        if (DGifGetRecordType(file, &type) == GIF_ERROR)
            break;
        // Success leaves giflib at the start of the frame's pixel data, with file->Image filled
        // in, ready for DGifGetLine.
        if (type == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc(file) == GIF_ERROR)
                break;
            return true;
        }
        if (type == TERMINATE_RECORD_TYPE)
        {
            failure = cannotDecode("the file holds no frame");
            return false;
        }
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(file, &code, &block) == GIF_ERROR)
            break;
        // block[0] is the length, block[1] the flags and block[4] the index. The block 4, 1, 10,
        // 0, 5 makes index 5 transparent; with flag bit 0 clear there is none. A later control
        // extension replaces an earlier one.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        // The remaining sub-blocks must be read up to the null that ends them, or the next record
        // type would be taken from the extension's data.
        while (block)
        {
            if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
            {
                failure = gifFailure(file->Error);
                return false;
            }
        }
    }
    failure = gifFailure(file->Error);
    return false;
}

// Returns an empty string on success. A failure in the middle of the rows leaves the picture
// partly filled, and finishDecode then clears it.
std::string decode(const unsigned char* bytes, size_t size, Picture& picture)
{
    Source source{bytes, size, 0};
    std::string failure;
    GifFile file = openGif(source, failure);
    if (!file)
        return failure;
    const int width = file->SWidth, height = file->SHeight;
    failure = checkPictureSize(width, height);
    if (!failure.empty())
        return failure;
    // Even a canvas the frame leaves empty costs its pixels: a few bytes must not claim a
    // gigabyte.
    const int64_t pixels = int64_t(width) * height;
    // A file of 100 bytes may claim up to 273100 pixels; canvases of at most MIN_RLE_FILL pixels
    // are let through whatever the file's length.
    if (pixels > MIN_RLE_FILL && uint64_t(pixels) > uint64_t(size) * MAX_PIXELS_PER_BYTE)
        return cannotDecode("the file is too short for its pixels");

    int transparent = -1;
    if (!findFirstFrame(file.get(), transparent, failure))
        return failure;
    const GifImageDesc& frame = file->Image;
    // This keeps every write below inside the canvas, as the row pointer is computed from Left and
    // Top without another check.
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0 ||
        frame.Left + int64_t(frame.Width) > width || frame.Top + int64_t(frame.Height) > height)
        return cannotDecode("the frame lies outside the screen");
    // The frame's own colour table takes precedence over the screen's.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : file->SColorMap;
    if (!map || !map->Colors)
        return cannotDecode("the frame has no colour table");

    std::vector<GifPixelType> line;
    try
    {
        line.resize(size_t(frame.Width));
    }
    catch (const std::bad_alloc&)
    {
        return NO_MEMORY_MESSAGE;
    }
    if (!picture.allocate(width, height))
        return NO_MEMORY_MESSAGE;
    // The screen around the frame is transparent.
    std::memset(picture.rgba(), 0, picture.byteSize());
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
    {
        const int start = frame.Interlace ? INTERLACE_START[pass] : 0;
        const int step = frame.Interlace ? INTERLACE_STEP[pass] : 1;
        for (int y = start; y < frame.Height; y += step)
        {
            // Lines come in stored order and y is where each one belongs. The compressed stream
            // runs on across the passes, so no line may be skipped or asked for out of turn.
            if (DGifGetLine(file.get(), line.data(), frame.Width) == GIF_ERROR)
                return gifFailure(file->Error);
            // On a canvas 10 wide, row 0 of a frame at Left 2, Top 1 starts at byte (1 * 10 + 2) *
            // 4 = 48.
            unsigned char* out =
                picture.rgba() + (size_t(frame.Top + y) * width + size_t(frame.Left)) * 4;
            for (int x = 0; x < frame.Width; ++x, out += 4)
            {
                const int index = line[size_t(x)];
                // Skipped pixels keep the zeros of the memset. A transparent value of -1 matches
                // no index, as indices run from 0 to 255.
                if (index == transparent)
                    continue;
                // An index past the table is opaque black, as in a bitmap.
                if (index < map->ColorCount)
                {
                    out[0] = map->Colors[index].Red;
                    out[1] = map->Colors[index].Green;
                    out[2] = map->Colors[index].Blue;
                }
                out[3] = 255;
            }
        }
    }
    // Must follow the last row: it finds both transparent pixels and any canvas the frame does not
    // cover.
    findAlpha(picture);
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// The decoder
// ---------------------------------------------------------------------------

bool probeGif(const unsigned char* bytes, size_t size, int& width, int& height,
              std::string& failure)
{
    // Opening the file is enough for the size; no frame is looked for, so a file without one still
    // probes successfully.
    Source source{bytes, size, 0};
    GifFile file = openGif(source, failure);
    if (!file)
        return false;
    width = file->SWidth;
    height = file->SHeight;
    return true;
}

bool decodeGif(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error)
{
    return finishDecode(decode(bytes, size, picture), picture, error);
}

} // namespace Image
