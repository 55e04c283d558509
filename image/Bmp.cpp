// Image::Bmp: reading, writing and the pixel routines. Sections, in order: constants; file-local
// helpers; construction, copy and reset; reader; writer; pixel routines.
#include "Bmp.h"
#include "BmpFile.h"
#include "BmpHeader.h"
#include "BmpPixels.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <memory>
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
// The reading steps' sign that the file itself failed; read() names it and the reason.
const char* const READ_FAILED = "Failed to read a BMP file.";

const int HEADER_MIN_SIZE = int(FILE_HEADER_SIZE + INFO_HEADER_SIZE);
const int PALETTE_SIZE = 1024; // 256 entries of 4 bytes

// Rows are read and given their red-first copy in blocks of about this many
// bytes, small enough to stay in the second-level cache between the two.
const size_t READ_BLOCK_SIZE = size_t(1) << 17;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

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

// Where the RLE8 decoder's bytes go: back to back from the start of one array,
// since end of line and delta move nothing.
struct PlainOutput
{
    unsigned char* out;
    size_t size;
    size_t at = 0;

    size_t room() const { return size - at; }
    void fill(unsigned char value, size_t n)
    {
        fillBytes(out + at, value, n);
        at += n;
    }
    void copy(const unsigned char* bytes, size_t n)
    {
        std::memcpy(out + at, bytes, n);
        at += n;
    }
};

// The same bytes cut into rows and each row put straight into its top-down
// place, so that read() needs no flip afterwards.
struct RowOutput
{
    unsigned char* out;
    size_t rowBytes;
    size_t rows;
    bool bottomUp;
    size_t at = 0;     // bytes written, in stream order
    size_t column = 0; // within the current row
    size_t base = bottomUp && rows > 0 ? (rows - 1) * rowBytes : 0; // the current row's place

    size_t room() const { return rows * rowBytes - at; }

    template <class Write> void pieces(size_t n, Write write)
    {
        while (n > 0)
        {
            const size_t k = std::min(n, rowBytes - column);
            write(base + column, k);
            at += k;
            n -= k;
            column += k;
            if (column == rowBytes)
            {
                // Past the last row `base` wraps, but room() is then 0.
                column = 0;
                base = bottomUp ? base - rowBytes : base + rowBytes;
            }
        }
    }
    void fill(unsigned char value, size_t n)
    {
        if (n > 0 && n <= SHORT_RUN && rowBytes - column > SHORT_RUN)
        {
            // Most runs are short: one store of fixed size, whose bytes past
            // the run are rewritten by what follows in the row (runs, or the
            // zeros after the stream's end), without a branch on the length.
            fillShortRun(out + base + column, value);
            column += n;
            at += n;
            return;
        }
        pieces(n, [&](size_t place, size_t k) { fillBytes(out + place, value, k); });
    }
    void copy(const unsigned char* bytes, size_t n)
    {
        pieces(n,
               [&](size_t place, size_t k)
               {
                   std::memcpy(out + place, bytes, k);
                   bytes += k;
               });
    }
};

// The RLE8 decoder proper: true when the end-of-bitmap escape was reached.
template <class Output> bool decodeRle8Runs(const unsigned char* in, size_t inSize, Output& out)
{
    size_t i = 0;
    while (i + 2 <= inSize)
    {
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        if (count > 0)
        {
            // Encoded run.
            i += 2;
            const size_t n = std::min<size_t>(count, out.room());
            // Runs average a few bytes: wide stores beat a call to memset.
            out.fill((unsigned char)code, n);
            if (n < count)
                return false; // would overfill
            continue;
        }
        if (code == 0) // end of line
        {
            i += 2;
            continue;
        }
        if (code == 1) // end of bitmap
            return true;
        if (code == 2) // delta: its offsets are skipped, not applied
        {
            i += 4;
            continue;
        }
        // Absolute run of `code` bytes, padded to a 2-byte boundary.
        i += 2;
        const size_t n = std::min<size_t>({code, inSize - i, out.room()});
        out.copy(in + i, n);
        if (n < code)
            return false; // the stream or the output ran out inside the run
        i += code + (code & 1);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reader steps: each returns null or the message of the failure
// ---------------------------------------------------------------------------

// The picture as read() will hold it, worked out from a checked header.
struct ReadShape
{
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int channels = 0;
    int size = 0; // width * height * bitCount / 8
    size_t rowBytes = 0;
    size_t stride = 0; // row bytes plus padding, in the file
    int64_t offBits = 0;
    int64_t pixelBytes = 0; // in the file, from offBits on
    bool bottomUp = false;
    bool rle = false;
    bool swap = false; // 24 and 32 bits get a red-first copy
};

struct ReadPixels
{
    ReadShape shape;
    PixelArray data;
    PixelArray rgb;
    size_t held = 0; // bytes of each array when they come from the last read
};

// Sets `status` when the file itself failed, so that read() can name it and the reason.
const char* openFile(const char* fileName, InputFile& file, InputFile::Status& status)
{
    if (!fileName)
        return "File name is not defined (NULL pointer).";
    status = file.open(fileName);
    return status == InputFile::OPENED ? nullptr : "The file failed.";
}

// The first 70 bytes, whatever the info header's size says; words the file
// does not hold stay zero, so a 40-byte header with no masks is complete.
const char* parseHeader(InputFile& file, BmpHeader& header)
{
    unsigned char layout[HEADER_LAYOUT_SIZE] = {};
    const size_t held = file.readSome(0, layout, HEADER_LAYOUT_SIZE);
    if (!hasBmpMagic(layout, held))
        return "Magic ID is invalid.";
    if (held < size_t(HEADER_MIN_SIZE))
        return "File is too short for a BMP header.";
    header = parseHeaderLayout(layout);
    return nullptr;
}

// A 40-byte header is followed by three mask words, or four when the pixels
// start late enough to leave room for them; otherwise the fourth word is
// already pixel data. Headers of 56 bytes and more hold the alpha mask.
bool hasAlphaMask(const BmpHeader& header)
{
    if (header.infoSize >= V3_HEADER_SIZE)
        return true;
    return header.infoSize == INFO_HEADER_SIZE && header.offBits >= HEADER_LAYOUT_SIZE;
}

// The kind first, then every size, before anything is allocated.
const char* validate(const BmpHeader& header, int64_t fileSize, ReadShape& shape)
{
    if (header.bitCount < 8)
        return "Unsupported format.";
    if (header.compression == BI_BITFIELDS)
    {
        const int maskCount = hasAlphaMask(header) ? 4 : 3;
        for (int i = 0; i < maskCount; ++i)
        {
            // Spelled so on purpose: callers compare the message text.
            if (__builtin_popcount(header.masks[i]) > 8)
                return "Unsupported BI_BITFILEDS mode.";
        }
    }
    else if (header.compression != BI_RGB && header.compression != BI_RLE8)
    {
        return "Unsupported compression mode.";
    }

    // Every size must fit the int members.
    if (header.width < 0 || header.height == INT32_MIN)
        return "Invalid width or height.";
    const int64_t absHeight = header.height < 0 ? -int64_t(header.height) : header.height;
    // In two steps, so that not even the 64-bit product can overflow.
    const int64_t pixelCount = int64_t(header.width) * absHeight;
    if (pixelCount > INT_MAX || pixelCount * header.bitCount > INT_MAX)
        return "Image is too large.";
    if (int64_t(header.offBits) > fileSize)
        return "Pixel data offset is beyond the end of file.";

    shape.width = header.width;
    shape.height = int(absHeight);
    shape.bitCount = header.bitCount;
    shape.channels = header.bitCount / 8;
    shape.size = int(pixelCount * header.bitCount / 8);
    shape.rowBytes = size_t(int64_t(header.width) * header.bitCount / 8);
    shape.stride = shape.rowBytes + (4 - shape.rowBytes % 4) % 4;
    shape.offBits = header.offBits;
    shape.pixelBytes = fileSize - int64_t(header.offBits);
    shape.bottomUp = header.height > 0;
    shape.rle = header.compression == BI_RLE8;
    shape.swap = header.bitCount == 24 || header.bitCount == 32;

    if (!shape.rle)
    {
        // The last row's padding is not needed.
        const int64_t needed =
            shape.height > 0
                ? int64_t(shape.height - 1) * int64_t(shape.stride) + int64_t(shape.rowBytes)
                : 0;
        if (shape.pixelBytes < needed)
            return "Pixel data is shorter than the image needs.";
        return nullptr;
    }
    if (shape.pixelBytes > INT_MAX)
        return "Image is too large.";
    if (rleStreamTooShort(shape.size, uint64_t(shape.pixelBytes)))
        return "Compressed pixel data is too short for the image size.";
    return nullptr;
}

// The arrays of the last read are kept for a picture of their size, so that
// reading pictures of one size over and over faults in no fresh pages (a
// freed array goes back to the system, and a new one starts untouched).
const char* allocate(ReadPixels& pixels)
{
    if (pixels.data && pixels.rgb && pixels.held == size_t(pixels.shape.size))
        return nullptr;
    pixels.data.reset(newPixelArray(size_t(pixels.shape.size)));
    pixels.rgb.reset(newPixelArray(size_t(pixels.shape.size)));
    if (!pixels.data || !pixels.rgb)
        return "Failed to allocate memory.";
    return nullptr;
}

// Each row goes straight from the file to its top-down place, many rows to a
// read call, and a block of rows gets its copy (red first for 24 and 32 bits)
// while it is still in cache. Sets `placed` when that is all there is to do;
// rows of odd bit counts are not whole pixels and keep the file's order.
const char* readRows(InputFile& file, const ReadShape& s, unsigned char* data, unsigned char* rgb,
                     bool& placed)
{
    const bool wholePixels = s.rowBytes == size_t(s.width) * size_t(s.channels);
    const bool flipRows = s.bottomUp && wholePixels;
    const size_t h = size_t(s.height);
    const size_t blockRows = s.rowBytes > 0 ? std::max<size_t>(1, READ_BLOCK_SIZE / s.rowBytes) : h;
    const std::ptrdiff_t placeStride =
        flipRows ? -std::ptrdiff_t(s.rowBytes) : std::ptrdiff_t(s.rowBytes);
    for (size_t done = 0; done < h; done += blockRows)
    {
        const size_t rows = std::min(blockRows, h - done);
        // The block's top row in memory, and the file row that goes there.
        const size_t top = flipRows ? h - done - rows : done;
        unsigned char* first = data + (flipRows ? top + rows - 1 : top) * s.rowBytes;
        if (!file.readRows(s.offBits + int64_t(done * s.stride), s.rowBytes, s.stride, rows, first,
                           placeStride))
            return READ_FAILED;
        if (!wholePixels)
            continue;
        const size_t at = top * s.rowBytes;
        if (s.swap)
            copySwappedRedBlue(rgb + at, data + at, rows * size_t(s.width), s.channels);
        else
            std::memcpy(rgb + at, data + at, rows * s.rowBytes);
    }
    // Only odd bit counts leave bytes after the last row (42 bits: 5 bytes a
    // pixel, but a quarter byte more per pixel in the size).
    const size_t rowsBytes = h * s.rowBytes;
    std::memset(data + rowsBytes, 0, size_t(s.size) - rowsBytes);
    if (wholePixels)
        std::memset(rgb + rowsBytes, 0, size_t(s.size) - rowsBytes);
    placed = wholePixels;
    return nullptr;
}

// A stream cut short, or one without its end-of-bitmap escape, still gives a
// picture; what it does not reach is black. Rows of whole pixels go straight
// to their top-down place and get their copy (`placed`); rows of odd bit
// counts keep the stream's order.
const char* decodeRle8(InputFile& file, const ReadShape& s, unsigned char* data, unsigned char* rgb,
                       bool& placed)
{
    const size_t encodedSize = size_t(s.pixelBytes);
    std::unique_ptr<unsigned char[]> encoded(
        new (std::nothrow) unsigned char[encodedSize ? encodedSize : 1]);
    if (!encoded)
        return "Failed to allocate memory.";
    if (!file.readAt(s.offBits, encoded.get(), encodedSize))
        return READ_FAILED;
    const size_t size = size_t(s.size);
    if (s.rowBytes != size_t(s.width) * size_t(s.channels) || size != s.rowBytes * size_t(s.height))
    {
        PlainOutput out{data, size};
        decodeRle8Runs(encoded.get(), encodedSize, out);
        std::memset(data + out.at, 0, size - out.at);
        return nullptr;
    }
    RowOutput out{data, s.rowBytes, size_t(s.height), s.bottomUp};
    decodeRle8Runs(encoded.get(), encodedSize, out);
    out.fill(0, out.room());
    // One copy in a single sweep costs less than a second store per run.
    if (s.swap)
        copySwappedRedBlue(rgb, data, size_t(s.width) * size_t(s.height), s.channels);
    else
        std::memcpy(rgb, data, size);
    placed = true;
    return nullptr;
}

// What reading left to do: bottom-up rows to the top-down order, and the
// red-first copy.
void flipAndSwap(const ReadShape& s, unsigned char* data, unsigned char* rgb)
{
    if (s.bottomUp)
        Bmp::flipImage(data, s.width, s.height, s.channels);
    std::memcpy(rgb, data, size_t(s.size));
    if (s.swap)
        Bmp::swapRedBlue(rgb, s.size, s.channels);
}

// The whole of read() but its bookkeeping: the file is closed on every way out. A failure of
// the file itself (not of its content) also sets `status`.
const char* readFile(const char* fileName, ReadPixels& pixels, InputFile::Status& status)
{
    InputFile file;
    BmpHeader header;
    ReadShape& shape = pixels.shape;
    const char* error = openFile(fileName, file, status);
    if (!error)
        error = parseHeader(file, header);
    if (!error)
        error = validate(header, file.size(), shape);
    if (!error)
        error = allocate(pixels);
    if (error)
        return error;
    bool placed = false;
    error = shape.rle ? decodeRle8(file, shape, pixels.data.get(), pixels.rgb.get(), placed)
                      : readRows(file, shape, pixels.data.get(), pixels.rgb.get(), placed);
    if (error == READ_FAILED)
        status = InputFile::READ_FAILED;
    if (!error && !placed)
        flipAndSwap(shape, pixels.data.get(), pixels.rgb.get());
    return error;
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
    // The arrays go to the read, which reuses them or lets them go; a failed
    // read leaves the object empty all the same.
    ReadPixels pixels;
    pixels.data.reset(data);
    pixels.rgb.reset(rgbData);
    pixels.held = size_t(dataSize);
    data = nullptr;
    rgbData = nullptr;
    init();
    InputFile::Status status = InputFile::OPENED;
    errno = 0;
    if (const char* error = readFile(fileName, pixels, status))
    {
        // Spelled so on purpose: callers compare the message text.
        errorMessage =
            status == InputFile::OPENED
                ? error
                : inputFailure(fileName, status, errno, "Failed to open a BMP file to read.");
        return false;
    }
    width = pixels.shape.width;
    height = pixels.shape.height;
    bitCount = pixels.shape.bitCount;
    dataSize = pixels.shape.size;
    data = pixels.data.release();
    rgbData = pixels.rgb.release();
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
        const int code = errno;
        delete[] row;
        // Spelled so on purpose: callers compare the message text. Where the
        // old file is kept because no temporary can be made beside it, the
        // reason follows.
        errorMessage = "Failed to open an optput file.";
        if (file.noTemporaryBeside())
            errorMessage += " " + noTemporaryMessage(fileName, file.folder(), code);
        return false;
    }

    errno = 0;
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
    // Data still buffered is only known to be written once the close succeeds. errno was
    // cleared before the first write, so it holds the reason of whichever step failed.
    ok = ok && file.commit();
    if (!ok)
    {
        const int code = errno;
        errorMessage = std::string("Cannot write '") + fileName +
                       "': " + (code != 0 ? std::strerror(code) : "the write failed") + ".";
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
    PlainOutput out{decoded, decodedSize > 0 ? size_t(decodedSize) : 0};
    return decodeRle8Runs(encoded, encodedSize > 0 ? size_t(encodedSize) : 0, out);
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
