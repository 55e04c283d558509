// Image::Bmp: reads Windows bitmap files (8 bits per pixel or more; uncompressed,
// RLE8 or bit-field) into tightly packed, top-down pixel arrays, and writes such
// arrays as uncompressed bitmap files.
//
// Typical use:
//     Image::Bmp bmp;
//     if (bmp.read("grid512.bmp"))
//         upload(bmp.getWidth(), bmp.getHeight(), bmp.getBitCount(), bmp.getRgbData());
//     else
//         std::cout << "[ERROR] " << bmp.getErrorMessage() << std::endl;
//
//     Image::Bmp writer;
//     writer.save("out.bmp", width, height, 3, redFirstPixels);
//
// Conventions: after a successful read both arrays hold getDataSize() bytes,
// rows from the top of the picture to the bottom, each width * bitCount / 8
// bytes with no padding. getData() keeps the file's byte order (blue first for
// 24 and 32 bits, colour indices as stored for 8 bits: the colour table is
// never applied); getRgbData() has bytes 0 and 2 of every 24- and 32-bit pixel
// exchanged (red first) and is otherwise the same. Bit-field masks are only
// checked, never used to move channels. The arrays belong to the object: a
// pointer from getData() or getRgbData() lasts until the next read, init,
// assignment or destruction. save() writes rows in the order given; a
// positive height means the first row is the bottom of the picture.
//
// Failure: read and save return bool; getErrorMessage() tells why ("No error."
// after success). A failed read leaves the object empty. Nothing here throws
// or prints, except printSelf().
#ifndef IMAGE_BMP_H
#define IMAGE_BMP_H

#include <cstdint>
#include <string>

namespace Image
{

class Bmp
{
public:
    Bmp();
    Bmp(const Bmp& rhs);
    ~Bmp();
    Bmp& operator=(const Bmp& rhs);

    // Back to the empty state: sizes 0, no arrays, "No error.".
    void init();

    bool read(const char* fileName);

    // Writes `height` rows (its magnitude) of width * channelCount bytes each.
    // channelCount 1 gets a grey colour table; 3 and 4 are taken as red first.
    // The caller's array is never changed. Written as saveBmp writes
    // (Picture.h): through a temporary beside the file, never over an
    // existing file in place; where no temporary can be made the message is
    // "Failed to open an optput file." followed by the reason.
    bool save(const char* fileName, int width, int height, int channelCount,
              const unsigned char* data);

    // Writes the four sizes to standard output.
    void printSelf() const;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBitCount() const { return bitCount; }
    int getDataSize() const { return dataSize; }
    const unsigned char* getData() const { return data; }
    const unsigned char* getRgbData() const { return rgbData; }
    const std::string& getErrorMessage() const { return errorMessage; }

    // Decodes an RLE8 stream of encodedSize bytes into at most decodedSize
    // bytes, all runs back to back (end of line and delta move nothing).
    // Returns true when the end-of-bitmap escape was reached; false for a null
    // pointer, a stream that ends before its end-of-bitmap escape, or one that
    // would overfill the output, which is then filled and no more. Bytes it
    // does not reach are left as they were.
    static bool decodeRLE8(const unsigned char* encoded, int encodedSize, unsigned char* decoded,
                           int decodedSize);

    // Exchanges row i with row height - 1 - i; rows are width * channelCount bytes.
    static void flipImage(unsigned char* data, int width, int height, int channelCount);

    // Exchanges bytes 0 and 2 of every pixel, when channelCount is 3 or more and
    // dataSize is a positive multiple of it.
    static void swapRedBlue(unsigned char* data, int dataSize, int channelCount);

    // Number of distinct byte values among the first dataSize bytes.
    static int getColorCount(const unsigned char* data, int dataSize);

    // Fills paletteSize / 4 entries (blue, green, red, 0) with entry i = i mod 256.
    static void buildGrayScalePalette(unsigned char* palette, int paletteSize);

    // The letters 'R', 'G', 'B', 'A' ordered from the highest mask to the lowest.
    static std::string orderBitMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                     uint32_t alphaMask);

private:
    int width;
    int height;
    int bitCount;
    int dataSize;
    unsigned char* data;
    unsigned char* rgbData;
    std::string errorMessage;
};

} // namespace Image

#endif
