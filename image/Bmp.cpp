#include "Bmp.h"
#include "BmpFile.h"
#include "BmpPixels.h"
#include "Picture.h" // the RLE fill rule

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>

namespace Image
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

namespace
{

const char* const MSG_NO_ERROR = "No error.";

// Read as much of the header as the file holds, never more than this: the two
// fixed headers (54 bytes) followed by the four mask words.
const int HEADER_READ_SIZE = 70;
const int HEADER_MIN_SIZE = 54; // file header + 40-byte info header
const int PALETTE_SIZE = 1024;  // 256 entries of 4 bytes
const int BI_RGB = 0;
const int BI_RLE8 = 1;
const int BI_BITFIELDS = 3;
const int PELS_PER_METER = 2835; // 72 dots per inch

// Rows are read and given their red-first copy in blocks of about this many
// bytes, small enough to stay in the second-level cache between the two.
const size_t READ_BLOCK_SIZE = size_t(1) << 17;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

uint32_t readU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readU16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void putU32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v);
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void putU16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)(v);
    p[1] = (unsigned char)(v >> 8);
}

int countBits(uint32_t v)
{
    int count = 0;
    for (; v; v &= v - 1)
        ++count;
    return count;
}

// Copies `pixelCount` pixels of `channelCount` bytes (3 or more) from src to
// dst, with bytes 0 and 2 of each pixel exchanged; dst may equal src.
void copySwappedRedBlue(unsigned char* dst, const unsigned char* src, size_t pixelCount,
                        int channelCount)
{
    if (channelCount == 3)
    {
        swapRedBlue24(dst, src, pixelCount);
        return;
    }
    if (channelCount == 4)
    {
        swapRedBlue32(dst, src, pixelCount);
        return;
    }
    const size_t stride = size_t(channelCount);
    for (size_t i = 0; i < pixelCount; ++i)
    {
        const unsigned char* s = src + i * stride;
        unsigned char* d = dst + i * stride;
        const unsigned char first = s[0];
        d[0] = s[2];
        d[2] = first;
        if (d != s)
        {
            d[1] = s[1];
            for (size_t k = 3; k < stride; ++k)
                d[k] = s[k];
        }
    }
}

// The RLE8 decoder proper; also tells how many bytes it wrote, all of them at
// the start of the output since end of line and delta move nothing.
bool decodeRle8Runs(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                    size_t* written)
{
    size_t i = 0;
    size_t o = 0;
    bool ended = false;
    while (i + 2 <= inSize)
    {
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        if (count > 0)
        {
            // Encoded run.
            i += 2;
            const size_t n = count <= outSize - o ? count : outSize - o;
            // Runs average a few bytes: wide stores beat a call to memset.
            fillBytes(out + o, (unsigned char)code, n);
            o += n;
            if (n < count)
                break; // would overfill
            continue;
        }
        if (code == 0) // end of line
        {
            i += 2;
            continue;
        }
        if (code == 1) // end of bitmap
        {
            ended = true;
            break;
        }
        if (code == 2) // delta: its offsets are skipped, not applied
        {
            i += 4;
            continue;
        }
        // Absolute run of `code` bytes, padded to a 2-byte boundary.
        i += 2;
        size_t n = code;
        if (n > inSize - i)
            n = inSize - i;
        if (n > outSize - o)
            n = outSize - o;
        std::memcpy(out + o, in + i, n);
        o += n;
        if (n < code)
            break; // the stream or the output ran out inside the run
        i += code + (code & 1);
    }
    *written = o;
    return ended;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, copy and reset
// ---------------------------------------------------------------------------

Bmp::Bmp()
    : width(0), height(0), bitCount(0), dataSize(0), data(nullptr), rgbData(nullptr),
      errorMessage(MSG_NO_ERROR)
{
}

Bmp::Bmp(const Bmp& rhs)
    : width(rhs.width), height(rhs.height), bitCount(rhs.bitCount), dataSize(rhs.dataSize),
      data(nullptr), rgbData(nullptr), errorMessage(rhs.errorMessage)
{
    if (rhs.data)
    {
        data = newPixelArray(size_t(dataSize));
        if (!data)
            throw std::bad_alloc(); // as a copy made with new would
        std::memcpy(data, rhs.data, size_t(dataSize));
    }
    if (rhs.rgbData)
    {
        rgbData = newPixelArray(size_t(dataSize));
        if (!rgbData)
        {
            deletePixelArray(data);
            throw std::bad_alloc();
        }
        std::memcpy(rgbData, rhs.rgbData, size_t(dataSize));
    }
}

Bmp::~Bmp()
{
    deletePixelArray(data);
    deletePixelArray(rgbData);
}

Bmp& Bmp::operator=(const Bmp& rhs)
{
    if (this == &rhs)
        return *this;
    Bmp copy(rhs);
    deletePixelArray(data);
    deletePixelArray(rgbData);
    width = copy.width;
    height = copy.height;
    bitCount = copy.bitCount;
    dataSize = copy.dataSize;
    errorMessage = copy.errorMessage;
    data = copy.data;
    rgbData = copy.rgbData;
    copy.data = nullptr;
    copy.rgbData = nullptr;
    return *this;
}

void Bmp::init()
{
    width = 0;
    height = 0;
    bitCount = 0;
    dataSize = 0;
    deletePixelArray(data);
    deletePixelArray(rgbData);
    data = nullptr;
    rgbData = nullptr;
    errorMessage = MSG_NO_ERROR;
}

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

bool Bmp::read(const char* fileName)
{
    init();

    if (!fileName)
    {
        errorMessage = "File name is not defined (NULL pointer).";
        return false;
    }

    // The file is closed on every way out.
    InputFile file;
    switch (file.open(fileName))
    {
    case InputFile::OPENED:
        break;
    case InputFile::NOT_REGULAR:
        errorMessage = MSG_NOT_A_REGULAR_FILE;
        return false;
    default:
        errorMessage = "Failed to open a BMP file to read.";
        return false;
    }

    // Words the file does not hold stay zero: a 40-byte info header with no
    // masks behind it is a complete file.
    unsigned char header[HEADER_READ_SIZE] = {};
    const size_t headerBytes = file.readSome(0, header, HEADER_READ_SIZE);

    if (headerBytes < 2 || header[0] != 'B' || header[1] != 'M')
    {
        errorMessage = "Magic ID is invalid.";
        return false;
    }
    if (headerBytes < size_t(HEADER_MIN_SIZE))
    {
        errorMessage = "File is too short for a BMP header.";
        return false;
    }

    const uint32_t offBits = readU32(header + 10);
    const int32_t fileWidth = int32_t(readU32(header + 18));
    const int32_t fileHeight = int32_t(readU32(header + 22));
    const int fileBitCount = int16_t(readU16(header + 28));
    const uint32_t compression = readU32(header + 30);

    if (fileBitCount < 8)
    {
        errorMessage = "Unsupported format.";
        return false;
    }
    if (compression == BI_BITFIELDS)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (countBits(readU32(header + 54 + i * 4)) > 8)
            {
                // Spelled so on purpose: callers compare the message text.
                errorMessage = "Unsupported BI_BITFILEDS mode.";
                return false;
            }
        }
    }
    else if (compression != BI_RGB && compression != BI_RLE8)
    {
        errorMessage = "Unsupported compression mode.";
        return false;
    }

    const int64_t fileSize = file.size();

    // Every size below must fit the int members; check before allocating.
    if (fileWidth < 0 || fileHeight == INT32_MIN)
    {
        errorMessage = "Invalid width or height.";
        return false;
    }
    const int64_t absHeight = fileHeight < 0 ? -int64_t(fileHeight) : fileHeight;
    // In two steps, so that not even the 64-bit product can overflow.
    const int64_t pixelCount = int64_t(fileWidth) * absHeight;
    if (pixelCount > INT_MAX || pixelCount * fileBitCount > INT_MAX)
    {
        errorMessage = "Image is too large.";
        return false;
    }
    if (int64_t(offBits) > fileSize)
    {
        errorMessage = "Pixel data offset is beyond the end of file.";
        return false;
    }

    const int w = fileWidth;
    const int h = int(absHeight);
    const int channels = fileBitCount / 8;
    const int size = int(int64_t(w) * h * fileBitCount / 8);
    const size_t rowBytes = size_t(int64_t(w) * fileBitCount / 8);
    const size_t padding = (4 - rowBytes % 4) % 4;
    const size_t stride = rowBytes + padding;
    const int64_t filePixelBytes = fileSize - int64_t(offBits);
    const bool bottomUp = fileHeight > 0;

    if (compression != BI_RLE8)
    {
        // The last row's padding is not needed.
        const int64_t needed = h > 0 ? int64_t(h - 1) * int64_t(stride) + int64_t(rowBytes) : 0;
        if (filePixelBytes < needed)
        {
            errorMessage = "Pixel data is shorter than the image needs.";
            return false;
        }
    }
    else if (filePixelBytes > INT_MAX)
    {
        errorMessage = "Image is too large.";
        return false;
    }
    else if (int64_t(size) > std::max(filePixelBytes / 2 * 255, MIN_RLE_FILL))
    {
        // No stream of this length could fill the picture: a few bytes must
        // not claim a gigabyte.
        errorMessage = "Compressed pixel data is too short for the image size.";
        return false;
    }

    unsigned char* pixels = newPixelArray(size_t(size));
    unsigned char* rgb = newPixelArray(size_t(size));
    if (!pixels || !rgb)
    {
        deletePixelArray(pixels);
        deletePixelArray(rgb);
        errorMessage = "Failed to allocate memory.";
        return false;
    }
    // From here on a failure must release both arrays.
    auto fail = [&](const char* message)
    {
        deletePixelArray(pixels);
        deletePixelArray(rgb);
        errorMessage = message;
        return false;
    };

    const bool swap = fileBitCount == 24 || fileBitCount == 32;
    if (compression == BI_RLE8)
    {
        const size_t encodedSize = size_t(filePixelBytes);
        unsigned char* encoded = new (std::nothrow) unsigned char[encodedSize ? encodedSize : 1];
        if (!encoded)
            return fail("Failed to allocate memory.");
        if (!file.readAt(offBits, encoded, encodedSize))
        {
            delete[] encoded;
            return fail("Failed to read a BMP file.");
        }
        // A stream cut short, or one without its end-of-bitmap escape, still
        // gives a picture; what it does not reach is black.
        size_t written = 0;
        decodeRle8Runs(encoded, encodedSize, pixels, size_t(size), &written);
        delete[] encoded;
        std::memset(pixels + written, 0, size_t(size) - written);
        if (bottomUp)
            flipImage(pixels, w, h, channels);
        std::memcpy(rgb, pixels, size_t(size));
        if (swap)
            swapRedBlue(rgb, size, channels);
    }
    else
    {
        // Each row goes straight from the file to its top-down place, many
        // rows to a read call, and a block of rows gets its red-first copy
        // while it is still in cache. Odd bit counts, whose rows are not whole
        // pixels, keep the plain order: rows by file position, then the
        // pixel-sized flip.
        const bool wholePixels = rowBytes == size_t(w) * size_t(channels);
        const bool flipRows = bottomUp && wholePixels;
        const size_t rowsBytes = size_t(h) * rowBytes;
        const size_t blockRows =
            rowBytes > 0 ? std::max<size_t>(1, READ_BLOCK_SIZE / rowBytes) : size_t(h);
        for (size_t done = 0; done < size_t(h); done += blockRows)
        {
            const size_t rows = std::min(blockRows, size_t(h) - done);
            // The block's top row in memory, and the file row that goes there.
            const size_t top = flipRows ? size_t(h) - done - rows : done;
            unsigned char* first = pixels + (flipRows ? top + rows - 1 : top) * rowBytes;
            const std::ptrdiff_t placeStride =
                flipRows ? -std::ptrdiff_t(rowBytes) : std::ptrdiff_t(rowBytes);
            if (!file.readRows(int64_t(offBits) + int64_t(done * stride), rowBytes, stride, rows,
                               first, placeStride))
                return fail("Failed to read a BMP file.");
            if (swap)
                copySwappedRedBlue(rgb + top * rowBytes, pixels + top * rowBytes, rows * size_t(w),
                                   channels);
        }
        // Only odd bit counts leave bytes after the last row.
        std::memset(pixels + rowsBytes, 0, size_t(size) - rowsBytes);
        if (bottomUp && !wholePixels)
            flipImage(pixels, w, h, channels);
        if (!swap)
            std::memcpy(rgb, pixels, size_t(size));
    }

    width = w;
    height = h;
    bitCount = fileBitCount;
    dataSize = size;
    data = pixels;
    rgbData = rgb;
    return true;
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

bool Bmp::save(const char* fileName, int w, int h, int channelCount, const unsigned char* pixels)
{
    errorMessage = MSG_NO_ERROR;

    if (!fileName || !pixels)
    {
        errorMessage = "File name is not specified (NULL pointer).";
        return false;
    }
    if (w == 0 || h == 0)
    {
        errorMessage = "Zero width or height.";
        return false;
    }
    if (w < 0)
    {
        errorMessage = "Negative width.";
        return false;
    }
    if (channelCount < 1 || channelCount > 4)
    {
        errorMessage = "Unsupported channel count.";
        return false;
    }

    const int64_t rows = h < 0 ? -int64_t(h) : int64_t(h);
    const int64_t rowBytes = int64_t(w) * channelCount;
    const int64_t padding = (4 - rowBytes % 4) % 4;
    const int64_t offBits = channelCount == 1 ? HEADER_MIN_SIZE + PALETTE_SIZE : HEADER_MIN_SIZE;
    // A row over the limit is refused before the product could overflow.
    if (rowBytes + padding > INT_MAX || (rowBytes + padding) * rows + offBits > INT_MAX)
    {
        errorMessage = "Image is too large.";
        return false;
    }
    const int64_t imageSize = (rowBytes + padding) * rows;

    unsigned char header[HEADER_MIN_SIZE] = {};
    header[0] = 'B';
    header[1] = 'M';
    putU32(header + 2, uint32_t(offBits + imageSize));
    putU32(header + 10, uint32_t(offBits));
    putU32(header + 14, 40);
    putU32(header + 18, uint32_t(w));
    putU32(header + 22, uint32_t(h));
    putU16(header + 26, 1);
    putU16(header + 28, uint16_t(channelCount * 8));
    putU32(header + 30, BI_RGB);
    putU32(header + 34, uint32_t(imageSize));
    putU32(header + 38, PELS_PER_METER);
    putU32(header + 42, PELS_PER_METER);
    putU32(header + 46, channelCount == 1 ? 256 : 0);
    putU32(header + 50, 0);

    // One row at a time, so the caller's array is never touched and no copy
    // of the whole image is needed; padding bytes stay zero.
    unsigned char* row = new (std::nothrow) unsigned char[size_t(rowBytes + padding)]();
    if (!row)
    {
        errorMessage = "Failed to allocate memory.";
        return false;
    }

    // Written under a temporary name and renamed over the target only when
    // complete, so a failure leaves an existing file as it was.
    OutputFile file;
    if (!file.open(fileName))
    {
        delete[] row;
        // Spelled so on purpose: callers compare the message text.
        errorMessage = "Failed to open an optput file.";
        return false;
    }

    bool ok = file.write(header, sizeof header);
    if (ok && channelCount == 1)
    {
        unsigned char palette[PALETTE_SIZE];
        buildGrayScalePalette(palette, PALETTE_SIZE);
        ok = file.write(palette, sizeof palette);
    }
    for (int64_t r = 0; ok && r < rows; ++r)
    {
        const unsigned char* src = pixels + r * rowBytes;
        if (channelCount >= 3)
            copySwappedRedBlue(row, src, size_t(w), channelCount);
        else
            std::memcpy(row, src, size_t(rowBytes));
        ok = file.write(row, size_t(rowBytes + padding));
    }
    delete[] row;
    // Data still buffered is only known to be written once the close succeeds.
    ok = ok && file.commit();
    if (!ok)
    {
        errorMessage = "Failed to write an output file.";
        return false;
    }
    return true;
}

void Bmp::printSelf() const
{
    std::cout << "===== Bmp =====\n"
              << "Width: " << width << " pixels\n"
              << "Height: " << height << " pixels\n"
              << "Bit Count: " << bitCount << " bits\n"
              << "Data Size: " << dataSize << " bytes\n"
              << std::endl;
}

// ---------------------------------------------------------------------------
// Pixel routines
// ---------------------------------------------------------------------------

bool Bmp::decodeRLE8(const unsigned char* encoded, int encodedSize, unsigned char* decoded,
                     int decodedSize)
{
    if (!encoded || !decoded)
        return false;
    size_t written = 0;
    return decodeRle8Runs(encoded, encodedSize > 0 ? size_t(encodedSize) : 0, decoded,
                          decodedSize > 0 ? size_t(decodedSize) : 0, &written);
}

void Bmp::flipImage(unsigned char* data, int width, int height, int channelCount)
{
    if (!data || width <= 0 || channelCount <= 0)
        return;
    const size_t rowLength = size_t(width) * size_t(channelCount);
    // Rows are exchanged piece by piece through a small buffer, so a flip
    // never allocates.
    unsigned char temp[4096];
    for (int i = 0; i < height / 2; ++i)
    {
        unsigned char* top = data + size_t(i) * rowLength;
        unsigned char* bottom = data + size_t(height - 1 - i) * rowLength;
        for (size_t done = 0; done < rowLength; done += sizeof temp)
        {
            const size_t n = rowLength - done < sizeof temp ? rowLength - done : sizeof temp;
            std::memcpy(temp, top + done, n);
            std::memcpy(top + done, bottom + done, n);
            std::memcpy(bottom + done, temp, n);
        }
    }
}

void Bmp::swapRedBlue(unsigned char* data, int dataSize, int channelCount)
{
    if (!data || channelCount < 3)
        return;
    if (dataSize <= 0 || dataSize % channelCount != 0)
        return;
    copySwappedRedBlue(data, data, size_t(dataSize / channelCount), channelCount);
}

int Bmp::getColorCount(const unsigned char* data, int dataSize)
{
    if (!data)
        return 0;
    bool seen[256] = {};
    for (int i = 0; i < dataSize; ++i)
        seen[data[i]] = true;
    int count = 0;
    for (bool s : seen)
        count += s ? 1 : 0;
    return count;
}

void Bmp::buildGrayScalePalette(unsigned char* palette, int paletteSize)
{
    if (!palette || paletteSize < 1)
        return;
    for (int i = 0; i < paletteSize / 4; ++i)
    {
        const unsigned char level = (unsigned char)(i % 256);
        palette[i * 4] = level;
        palette[i * 4 + 1] = level;
        palette[i * 4 + 2] = level;
        palette[i * 4 + 3] = 0;
    }
}

std::string Bmp::orderBitMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                               uint32_t alphaMask)
{
    uint32_t masks[4] = {redMask, greenMask, blueMask, alphaMask};
    std::string letters = "RGBA";
    // A five-step sorting network, highest mask first; equal masks stay put.
    const int steps[5][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2}};
    for (const auto& step : steps)
    {
        const int a = step[0];
        const int b = step[1];
        if (masks[a] < masks[b])
        {
            std::swap(masks[a], masks[b]);
            std::swap(letters[a], letters[b]);
        }
    }
    return letters;
}

} // namespace Image
