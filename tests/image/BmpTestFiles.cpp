/*
 * Builds bitmap, icon and bitmap-array files byte by byte for the tests and keeps them in a
 * temporary directory that is removed with its TempDir object. BmpFile::build is the centre: it
 * lays out file header, info header, masks, palette and pixels, and headerOnly, dibOf and
 * iconBitmap derive their bytes from its result. Multi-byte fields go through putLe, so the output
 * does not depend on the host's byte order. Values are written as given, which lets a test
 * describe a broken file.
 */
#include "BmpTestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char pattern[] = "/tmp/bmp-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, which
    // matters in a destructor.
    std::filesystem::remove_all(dir, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace. A file that cannot be opened gives an empty
    // result, not an exception.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes pattern(size_t size)
{
    Bytes bytes(size);
    // 37 is odd, so the bytes run through all 256 values before repeating: 11, 48, 85 and so on.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(i * 37 + 11);
    return bytes;
}

// Stores the low byte first: 0x1234 with size 2 becomes 34 12. The target bytes must already
// exist, as the vector is not extended.
void putLe(Bytes& bytes, size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + size_t(i)] = (unsigned char)(value >> (8 * i));
}

uint32_t getLe(const Bytes& bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(bytes.at(offset + size_t(i))) << (8 * i);
    return value;
}

Bytes BmpFile::build() const
{
    Bytes info;
    // This short header has 16-bit width and height and no compression field.
    if (infoSize == 12)
    {
        info.assign(12, 0);
        putLe(info, 0, 12, 4);
        putLe(info, 4, uint32_t(width), 2);
        putLe(info, 6, uint32_t(height), 2);
        putLe(info, 8, 1, 2);
        putLe(info, 10, uint16_t(bitCount), 2);
    }
    else
    {
        // At least 40 bytes are reserved so the fixed fields fit even when infoSize is smaller;
        // the resize at the end of the branch cuts the header to its stated length, along with any
        // masks beyond it.
        info.assign(std::max<size_t>(40, infoSize), 0);
        putLe(info, 0, infoSize, 4);
        putLe(info, 4, uint32_t(width), 4);
        putLe(info, 8, uint32_t(height), 4);
        putLe(info, 12, 1, 2);
        putLe(info, 14, uint16_t(bitCount), 2);
        putLe(info, 16, compression, 4);
        putLe(info, 20, uint32_t(pixels.size()), 4);
        putLe(info, 32, colorsUsed, 4);
        for (size_t i = 0; i < headerMasks.size(); ++i)
        {
            if (info.size() < 44 + 4 * i)
                info.resize(44 + 4 * i);
            putLe(info, 40 + 4 * i, headerMasks[i], 4);
        }
        info.resize(infoSize);
    }

    Bytes out(14 + info.size(), 0);
    out[0] = (unsigned char)magic[0];
    out[1] = (unsigned char)magic[1];
    std::copy(info.begin(), info.end(), out.begin() + 14);
    // Counts the masks and palette before they are appended. Four masks and no palette after a
    // 40-byte header give 54 + 16 = 70.
    const size_t pixelStart = out.size() + masks.size() * 4 + palette.size();
    putLe(out, 2, uint32_t(pixelStart + pixels.size()), 4);
    // A negative offBits selects the computed offset; any other value is written as it is, even if
    // wrong.
    putLe(out, 10, offBits >= 0 ? uint32_t(offBits) : uint32_t(pixelStart), 4);
    for (uint32_t mask : masks)
    {
        out.resize(out.size() + 4);
        putLe(out, out.size() - 4, mask, 4);
    }
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

int srgbByte(int word)
{
    // The low 16 bits are a signed number in which 8192 stands for 1.0. After clamping, the sRGB
    // curve is applied, so 4096 gives 188.
    const double v = std::min(std::max(int16_t(uint16_t(word)) / 8192.0, 0.0), 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return int(std::lround(e * 255));
}

int alphaByte(int word)
{
    // Same scale but linear: 4096 gives 127.5, rounded to 128.
    const double v = std::min(std::max(int16_t(uint16_t(word)) / 8192.0, 0.0), 1.0);
    return int(std::lround(v * 255));
}

Bytes cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes headerOnly(const BmpFile& f)
{
    // The size fields still describe the full picture, although nothing follows the header.
    return cut(f.build(), 14 + f.infoSize);
}

Bytes dibOf(const BmpFile& f)
{
    const Bytes file = f.build();
    return Bytes(file.begin() + 14, file.end());
}

Bytes iconBitmap(BmpFile f, const Bytes& andMask)
{
    // The stored height covers the colour rows and the mask rows together, so 2 becomes 4.
    f.height *= 2;
    f.pixels.insert(f.pixels.end(), andMask.begin(), andMask.end());
    return dibOf(f);
}

Bytes iconFile(const std::vector<Bytes>& images, const std::vector<int>& sizes,
               const std::vector<int>& depths, uint16_t type)
{
    Bytes out(6 + 16 * images.size(), 0);
    putLe(out, 2, type, 2);
    putLe(out, 4, uint32_t(images.size()), 2);
    for (size_t i = 0; i < images.size(); ++i)
    {
        const size_t e = 6 + 16 * i;
        out[e] = (unsigned char)sizes[i];
        out[e + 1] = (unsigned char)sizes[i];
        putLe(out, e + 4, 1, 2);
        putLe(out, e + 6, uint32_t(depths[i]), 2);
        putLe(out, e + 8, uint32_t(images[i].size()), 4);
        // Taken before the image is appended, so it is the image's own position: 6 + 2 * 16 = 38
        // for the first of two.
        putLe(out, e + 12, uint32_t(out.size()), 4);
        out.insert(out.end(), images[i].begin(), images[i].end());
    }
    return out;
}

// Elements of 14 bytes ('BA', size, next, two display sizes) each before its bitmap; every
// bitmap's bfOffBits moved to count from the start of the file.
Bytes bitmapArray(const std::vector<Bytes>& bitmaps, int64_t loopTo)
{
    Bytes out;
    for (size_t i = 0; i < bitmaps.size(); ++i)
    {
        const size_t at = out.size();
        Bytes element(14, 0);
        element[0] = 'B';
        element[1] = 'A';
        putLe(element, 2, 40, 4);
        const size_t next = i + 1 < bitmaps.size() ? at + 14 + bitmaps[i].size() : 0;
        // A loopTo of 0 or more replaces the last element's closing 0, which can make the chain
        // circular.
        putLe(element, 6, uint32_t(i + 1 == bitmaps.size() && loopTo >= 0 ? loopTo : next), 4);
        Bytes bitmap = bitmaps[i];
        // In the first element an offset of 54 becomes 68.
        putLe(bitmap, 10, getLe(bitmap, 10, 4) + uint32_t(at + 14), 4);
        out.insert(out.end(), element.begin(), element.end());
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
    return out;
}
