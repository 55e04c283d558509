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

// Little-endian field access in a byte vector.
void putLe(Bytes& bytes, size_t offset, uint32_t value, int size);
uint32_t getLe(const Bytes& bytes, size_t offset, int size);

// The fields of a bitmap file. build() writes the 14-byte file header, the
// 40-byte info header, then `masks` (4 bytes each), `palette` and `pixels`
// as given; bfOffBits points just past the palette unless offBits is set.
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

    Bytes build() const;
};

#endif
