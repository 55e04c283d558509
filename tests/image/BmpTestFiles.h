// Helpers for the codec tests: a private temporary directory, whole-file
// reads and writes, and a byte-by-byte bitmap builder whose every header field
// can be set, so a test shows the exact bytes it feeds the reader.
#ifndef BMP_TEST_FILES_H
#define BMP_TEST_FILES_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A directory under /tmp that lives as long as the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// `size` bytes that repeat only every 256 and differ from their neighbours, for pixels and
// file contents whose values do not matter as long as a misplaced byte shows.
Bytes pattern(size_t size);

// Little-endian field access in a byte vector.
void putLe(Bytes& bytes, size_t offset, uint32_t value, int size);
uint32_t getLe(const Bytes& bytes, size_t offset, int size);

// The fields of a bitmap file. build() writes the 14-byte file header, the
// info header, then `masks` (4 bytes each), `palette` and `pixels` as given;
// bfOffBits points just past the palette unless offBits is set.
//
// The info header is infoSize bytes: 12 gives the OS/2 1.x layout (16-bit
// width and height, planes, bit count); any other size the 40-byte layout,
// cut short below 40 bytes and followed by zeros above it, with `headerMasks`
// written from its byte 40 on (where 52-byte and larger headers keep them).
struct BmpFile
{
    int32_t width = 1;
    int32_t height = 1;
    int16_t bitCount = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;
    Bytes palette;
    Bytes pixels;
    int64_t offBits = -1;
    char magic[2] = {'B', 'M'};
    uint32_t infoSize = 40;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> headerMasks;

    Bytes build() const;
};

// What a 64-bit file's s2.13 word becomes: a colour's sRGB encoding to 8 bits, alpha scaled;
// both clamped to 0..1 first.
int srgbByte(int word);
int alphaByte(int word);

// The first `size` bytes of `bytes`.
Bytes cut(Bytes bytes, size_t size);

// The file header and info header of `f` alone: what a reader sees of a file whose pixels
// never came.
Bytes headerOnly(const BmpFile& f);

// The bitmap without its 14-byte file header: a DIB as the clipboard holds it (the pixels
// must follow the colour table, as build() puts them).
Bytes dibOf(const BmpFile& f);

// An icon's bitmap image: the header of `f` with twice its height, its pixels, then the 1-bit
// AND mask rows (each padded to 4 bytes) in the same row order.
Bytes iconBitmap(BmpFile f, const Bytes& andMask);

// An icon (type 1) or cursor (type 2) file of the given images, in that order after the
// directory; each entry's width and height bytes are `sizes[i]` (0 for 256), its bit count
// `depths[i]`.
Bytes iconFile(const std::vector<Bytes>& images, const std::vector<int>& sizes,
               const std::vector<int>& depths, uint16_t type = 1);

// An OS/2 bitmap array of the given bitmap files: each after an element header of 14 bytes
// ('BA', its size, the next element's offset, two display sizes), its bfOffBits moved to count
// from the start of the array. loopTo, when not negative, is the last element's next offset.
Bytes bitmapArray(const std::vector<Bytes>& bitmaps, int64_t loopTo = -1);

#endif
