// Writes the fuzzers' seed corpora: a few tiny bitmap files, valid and broken,
// for fuzz_bmp_read, the same and every other header kind, depth and
// compression for fuzz_bmp_decode (64-bit, RLE24, Huffman, PNG and JPEG payloads,
// arrays and colour spaces included), and a few RLE8 and RLE4 streams for
// fuzz_bmp_rle8 and fuzz_bmp_rle4, a few pictures for fuzz_bmp_encode, and icons,
// cursors and DIBs for fuzz_ico_dib.
//
// Usage: make_seeds SEEDS_DIR   (writes SEEDS_DIR/<fuzzer>/<seed>)
#include "BmpTestFiles.h" // the byte-by-byte bitmap builder of the codec tests
#include "StbEncode.h"
#include <viewer/image/Bmp.h>

#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// `file` with the given fields and a colour table of `paletteEntries`
// made-up entries (3 bytes each in the OS/2 1.x layout, 4 in any other).
Bytes build(BmpFile file, int32_t width, int32_t height, int16_t bitCount, uint32_t compression,
            size_t paletteEntries, const Bytes& pixels)
{
    // The builder came by value, so filling it in leaves the caller's object as it was.
    file.width = width;
    file.height = height;
    file.bitCount = bitCount;
    file.compression = compression;
    // Entry i is i, i * 3 and 255 - i, each cut to a byte: entry 100 becomes 100, 44, 155.
    // Neighbouring entries differ in every component, so an index that is off by one changes the
    // colour.
    for (size_t i = 0; i < paletteEntries; ++i)
    {
        file.palette.insert(file.palette.end(),
                            {(unsigned char)i, (unsigned char)(i * 3), (unsigned char)(255 - i)});
        // The fourth byte must be left out for the 12-byte header, or each entry after the first
        // would be read from the wrong place.
        if (file.infoSize != 12)
            file.palette.push_back(0);
    }
    file.pixels = pixels;
    return file.build();
}

// A bitmap with a 40-byte header, `masks` after it.
Bytes bitmap(int32_t width, int32_t height, int16_t bitCount, uint32_t compression,
             const std::vector<uint32_t>& masks, size_t paletteEntries, const Bytes& pixels)
{
    // These masks are stored behind the header, unlike the headerMasks of exotic(), which are
    // fields of a longer header. The colour count field is left as BmpFile sets it, even when a
    // table is given.
    BmpFile file;
    file.masks = masks;
    return build(file, width, height, bitCount, compression, paletteEntries, pixels);
}

// The same with another info-header size (12 is the OS/2 1.x layout), masks
// inside the header and a colour-table length.
Bytes exotic(uint32_t infoSize, int32_t width, int32_t height, int16_t bitCount,
             uint32_t compression, const std::vector<uint32_t>& headerMasks, size_t paletteEntries,
             const Bytes& pixels)
{
    BmpFile file;
    file.infoSize = infoSize;
    file.headerMasks = headerMasks;
    // States the table length in the header, so that a short table, such as the 3 entries of
    // pal2.bmp, is not taken for the full number its depth allows.
    file.colorsUsed = uint32_t(paletteEntries);
    return build(file, width, height, bitCount, compression, paletteEntries, pixels);
}

bool write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A short write is remembered rather than returned at once, so that the file is closed on
    // every path.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// An RLE8 seed: two bytes of output size, then the stream.
Bytes rleSeed(uint16_t outputSize, const Bytes& stream)
{
    // Low byte first, as fuzz_bmp_rle8 puts the size together again: 6 is stored as 6, 0. Its
    // modulo of 65536 leaves every 16-bit size unchanged.
    Bytes b = {(unsigned char)outputSize, (unsigned char)(outputSize >> 8)};
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// A V5 bitmap of `pixels` (2 x 1, 24-bit) with the colour fields set; a profile, when given,
// follows the pixels.
Bytes colourFile(uint32_t space, const Bytes& profile, const std::vector<uint32_t>& endpoints)
{
    BmpFile f;
    f.infoSize = 124;
    f.width = 2;
    // Two pixels take 6 bytes, and two zero bytes fill the row up to a multiple of 4.
    f.pixels = {10, 200, 30, 250, 128, 0, 0, 0};
    Bytes b = f.build();
    // The colour fields are patched into the finished file. Offsets are written as 14 bytes of
    // file header plus the position inside the V5 header, where the colour space type is at 56.
    putLe(b, 14 + 56, space, 4);
    // Nine values, x, y and z for red, green and blue, fill header bytes 60 to 95; a tenth would
    // run into the gamma fields.
    for (size_t i = 0; i < endpoints.size(); ++i)
        putLe(b, 14 + 60 + 4 * i, endpoints[i], 4);
    putLe(b, 14 + 108, 4, 4);
    if (!profile.empty())
    {
        // The profile offset counts from the start of the info header, hence the - 14: a profile
        // at byte 146 of the file is recorded as 132. It must be taken before the insert below,
        // while b.size() is still the place where the profile will start.
        putLe(b, 14 + 112, uint32_t(b.size() - 14), 4);
        putLe(b, 14 + 116, uint32_t(profile.size()), 4);
        b.insert(b.end(), profile.begin(), profile.end());
    }
    return b;
}

Bytes srgbProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // With no buffer, Little CMS only reports the size needed; the second call fills an array of
    // that length. The profile handle is ours and has to be closed after both calls.
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

Bytes payload(uint32_t compression, int32_t width, int32_t height, const Bytes& data)
{
    BmpFile f;
    f.width = width;
    f.height = height;
    // The depth is 0 because the embedded PNG or JPEG carries its own. The header still states a
    // width and height, so callers pass those of the encoded picture.
    f.bitCount = 0;
    f.compression = compression;
    f.pixels = data;
    return f.build();
}

std::vector<std::pair<const char*, Bytes>> kindSeeds()
{
    const Bytes rgba2x2 = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
    Bytes rgb8x8;
    // i * 4 ends at 252, so red rises and green falls across the 64 pixels without wrapping round.
    for (int i = 0; i < 64; ++i)
        rgb8x8.insert(rgb8x8.end(), {(unsigned char)(i * 4), (unsigned char)(255 - i * 4), 90});
    // The words of 64-bit pixels: blue, green, red, alpha, little-endian.
    const Bytes wide = {0, 0, 0, 0x20, 0, 0x10, 0, 0x20, 0xFF, 0xFF, 0x28, 0x23, 0, 0x20, 0, 0};
    // W3 B2 W3, then W0 B8, most significant bit first.
    const Bytes huffman = {0x8E, 0x1A, 0x98, 0x50};
    // For 5 x 2 pixels: a run of 2, then 3 literal pixels whose 9 bytes are padded to 10, which
    // fills the first row, and an end of line. A delta of 1 right and 0 up then skips one pixel, a
    // run of 4 fills the second row, and 0, 1 ends the picture.
    const Bytes rle24 = {2,  0, 0, 255, 0, 3, 255, 0, 0, 0, 255, 0, 30, 20,
                         10, 0, 0, 0,   0, 2, 1,   0, 4, 0, 255, 0, 0,  1};
    BmpFile first;
    first.pixels = {1, 2, 3, 0};
    BmpFile second;
    second.width = 2;
    second.bitCount = 8;
    second.palette = {1, 2, 3, 0, 4, 5, 6, 0};
    // An 8-bit bitmap that states no colour count is taken to have 256 entries; this table has
    // two.
    second.colorsUsed = 2;
    second.pixels = {0, 1, 0, 0};
    // Compression numbers depend on the header: with the 64-byte OS/2 one, 3 is Huffman and 4 is
    // RLE24, while with the Windows headers 3 means bit fields and 4 JPEG. The names are string
    // literals, so the pointers stay valid after the return.
    return {
        {"wide64.bmp", bitmap(2, 1, 64, 0, {}, 0, wide)},
        {"os2_rle24.bmp", exotic(64, 5, 2, 24, 4, {}, 0, rle24)},
        {"os2_huffman_two_rows.bmp", exotic(64, 8, 2, 1, 3, {}, 2, huffman)},
        {"bi_png.bmp", payload(5, 2, 2, stbPng(rgba2x2, 2, 2, 4))},
        {"bi_png_grey.bmp", payload(5, 2, 2, stbPng(Bytes{1, 2, 3, 4}, 2, 2, 1))},
        {"bi_jpeg.bmp", payload(4, 8, 8, libjpegJpeg(rgb8x8, 8, 8, 80))},
        {"array.bmp", bitmapArray({first.build(), second.build()})},
        {"v5_embedded_srgb.bmp", colourFile(0x4D424544, srgbProfile(), {})},
        {"v5_linked.bmp", colourFile(0x4C494E4B, Bytes{'x', '.', 'i', 'c', 'c', 0}, {})},
        {"v5_calibrated.bmp",
         colourFile(0, {},
                    {0x1A5E3540, 0x0D9F7680, 0x0136B8E0, 0x0F35AD80, 0x26EB3F00, 0x0470CD40,
                     0x0C7A0B40, 0x03E02300, 0x3C54B940})},
    };
}

std::vector<std::pair<const char*, Bytes>> iconSeeds()
{
    BmpFile four;
    four.width = 2;
    four.height = 2;
    four.bitCount = 4;
    for (int i = 0; i < 16; ++i)
        four.palette.insert(four.palette.end(), {(unsigned char)(i * 16), 0, 0, 0});
    // Each row is one byte with two indices, the high half first, plus three bytes of padding: 1,
    // 2 and then 3, 4.
    four.pixels = {0x12, 0, 0, 0, 0x34, 0, 0, 0};
    // The mask has one bit per pixel, highest bit first, and its rows are padded to 4 bytes too.
    // It marks the left pixel of the first stored row and the right pixel of the second, so a mask
    // read with the rows swapped gives another picture.
    const Bytes mask = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    BmpFile deep;
    deep.width = 2;
    deep.height = 1;
    deep.bitCount = 32;
    // One pixel has alpha 200 and the other 0, so the picture has an alpha channel of its own
    // besides the mask.
    deep.pixels = {1, 2, 3, 200, 4, 5, 6, 0};
    BmpFile fields;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    // Little-endian 0xF800, which is exactly the red mask: full red and no green or blue. Two
    // bytes of padding follow.
    fields.pixels = {0x00, 0xF8, 0, 0};
    BmpFile v5;
    v5.infoSize = 124;
    // A negative height marks rows stored from the top down.
    v5.height = -1;
    v5.bitCount = 32;
    v5.compression = 3;
    v5.headerMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    v5.pixels = {1, 2, 3, 128};
    const Bytes png = stbPng(Bytes{255, 0, 0, 255, 0, 0, 255, 0}, 2, 1, 4);
    BmpFile rgb;
    rgb.pixels = {1, 2, 3, 0};
    // The same images appear alone and together, so that one directory mixes bitmap and PNG
    // entries. The 32-bit image is stored once with a mask and once, in icon_three.ico, with an
    // empty one. The bare DIBs share this corpus because fuzz_ico_dib passes every input to the
    // icon functions and to decodeDib.
    return {
        {"icon_4bit_mask.ico", iconFile({iconBitmap(four, mask)}, {2}, {4})},
        {"icon_32bit.ico", iconFile({iconBitmap(deep, {0, 0, 0, 0})}, {2}, {32})},
        {"icon_png.ico", iconFile({png}, {2}, {32})},
        {"icon_three.ico",
         iconFile({iconBitmap(four, mask), png, iconBitmap(deep, {})}, {2, 2, 2}, {4, 32, 32})},
        {"cursor.cur", iconFile({iconBitmap(four, mask)}, {2}, {4}, 2)},
        {"dib_rgb24.dib", dibOf(rgb)},
        {"dib_fields16.dib", dibOf(fields)},
        {"dib_v5.dib", dibOf(v5)},
        {"dib_pal4.dib", dibOf(four)},
    };
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 for the first file that cannot be written, 0 only when all
    // are written.
    if (argc != 2)
    {
        std::printf("usage: %s SEEDS_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::filesystem::path readDir = root / "fuzz_bmp_read";
    const std::filesystem::path rleDir = root / "fuzz_bmp_rle8";
    const std::filesystem::path decodeDir = root / "fuzz_bmp_decode";
    const std::filesystem::path rle4Dir = root / "fuzz_bmp_rle4";
    const std::filesystem::path encodeDir = root / "fuzz_bmp_encode";
    const std::filesystem::path icoDir = root / "fuzz_ico_dib";
    std::error_code error;
    // Errors are not reported here; a directory that is missing makes the first write into it
    // fail, and that ends the program.
    for (const auto& dir : {readDir, rleDir, decodeDir, rle4Dir, encodeDir, icoDir})
        std::filesystem::create_directories(dir, error);

    // A run of three 7s, end of line, three literals with a padding byte, a delta, a run of two
    // 9s, end of line, end of bitmap. It serves as the pixels of rle8.bmp and again as a bare
    // stream below. Indices 7 and 9 lie past the four colours that rle8.bmp is given.
    const Bytes rle = {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 0, 2, 9, 0, 0, 0, 1};
    // Rows are padded to 4 bytes: three 24-bit pixels take 9 bytes and are stored as 12. Some
    // files are cut short on purpose: truncated.bmp has 5 of the 48 bytes its 4 x 4 pixels need,
    // and header_only.bmp has none.
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"rgb24_bottom_up.bmp",
         bitmap(3, 2, 24, 0, {}, 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, //
                                          9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0})},
        {"rgb24_top_down.bmp", bitmap(1, -2, 24, 0, {}, 0, Bytes{1, 2, 3, 0, 4, 5, 6, 0})},
        {"rgb24_58_bytes.bmp", bitmap(1, 1, 24, 0, {}, 0, Bytes{1, 2, 3, 0})},
        {"pal8.bmp", bitmap(3, 2, 8, 0, {}, 4, Bytes{0, 1, 2, 0, 3, 2, 1, 0})},
        {"rle8.bmp", bitmap(3, 3, 8, 1, {}, 4, rle)},
        {"rle8_no_end.bmp", bitmap(4, 4, 8, 1, {}, 2, Bytes{4, 1, 0, 4, 1, 2, 3, 4})},
        {"rgb16.bmp", bitmap(2, 1, 16, 0, {}, 0, Bytes{0x1F, 0xF8, 0xE0, 0x07})},
        {"bitfields16.bmp",
         bitmap(1, 1, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 0, Bytes{0x34, 0x12, 0, 0})},
        {"bitfields32.bmp", bitmap(2, -1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0,
                                   Bytes{1, 2, 3, 4, 5, 6, 7, 8})},
        {"bitfields32_10bit.bmp",
         bitmap(1, 1, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}, 0, Bytes{1, 2, 3, 4})},
        {"rgb32.bmp", bitmap(1, 2, 32, 0, {}, 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8})},
        {"odd12.bmp", bitmap(2, 2, 12, 0, {}, 0, Bytes{1, 2, 3, 0, 4, 5, 6, 0})},
        {"truncated.bmp", bitmap(4, 4, 24, 0, {}, 0, Bytes{1, 2, 3, 4, 5})},
        {"four_bit.bmp", bitmap(2, 1, 4, 2, {}, 16, Bytes{0x12, 0, 0, 0})},
        {"header_only.bmp", bitmap(64, 64, 24, 0, {}, 0, {})},
        {"bad_magic.bmp", Bytes{'B', 'X', 0, 0}},
    };
    for (const auto& [name, bytes] : files)
    {
        // Each of these files goes into two corpora, as both the reader and the decoder take whole
        // bitmap files.
        if (!write(readDir / name, bytes) || !write(decodeDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", name);
            return 1;
        }
    }

    // In RLE4 a run alternates between the two halves of its byte, so 4, 0x12 gives 1, 2, 1, 2.
    // The five literals that follow take three bytes, the last half unused, and one more byte pads
    // them to an even length.
    const Bytes rle4 = {4, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 2, 1, 1, 2, 0x33, 0, 0, 0, 1};
    // Only the alpha mask is set. The files using it have compression 0, where the colour layout
    // is fixed by the depth and not by masks.
    const std::vector<uint32_t> alpha = {0, 0, 0, 0xFF000000u};
    // The 12-byte header has no colour count, so core12_pal8.bmp needs all 256 entries. Other
    // tables are short on purpose: pal2.bmp has 3 colours, yet 0x1B holds the indices 0, 1, 2, 3,
    // and pal4_top_down.bmp has 5 colours and uses indices up to 6.
    const std::vector<std::pair<const char*, Bytes>> decodeOnly = {
        {"core12_pal8.bmp", exotic(12, 2, 2, 8, 0, {}, 256, Bytes{1, 2, 0, 0, 3, 4, 0, 0})},
        {"core12_rgb24.bmp", exotic(12, 1, 2, 24, 0, {}, 0, Bytes{1, 2, 3, 0, 4, 5, 6, 0})},
        {"os2_16.bmp", exotic(16, 1, 1, 24, 0, {}, 0, Bytes{1, 2, 3, 0})},
        {"os2_64_pal4.bmp", exotic(64, 3, 1, 4, 0, {}, 16, Bytes{0x12, 0x30, 0, 0})},
        {"os2_64_huffman.bmp", exotic(64, 8, 1, 1, 3, {}, 2, Bytes{0xAA, 0, 0, 0})},
        {"v2_52_fields16.bmp",
         exotic(52, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, 0, Bytes{0x1F, 0xF8, 0xE0, 0x07})},
        {"v3_56_rgb32_alpha.bmp", exotic(56, 1, 1, 32, 0, alpha, 0, Bytes{1, 2, 3, 4})},
        {"v4_108_rgb16_alpha.bmp",
         exotic(108, 2, 1, 16, 0, {0, 0, 0, 0x8000}, 0, Bytes{0x00, 0xFC, 0xFF, 0x03})},
        {"v5_124_fields32.bmp",
         exotic(124, 1, -1, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 0, Bytes{1, 2, 3, 4})},
        {"alphafields16.bmp",
         bitmap(1, 1, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0, Bytes{0x12, 0x80, 0, 0})},
        {"pal1.bmp", exotic(40, 9, 2, 1, 0, {}, 2, Bytes{0x80, 0x80, 0, 0, 0x55, 0, 0, 0})},
        {"pal2.bmp", exotic(40, 5, 1, 2, 0, {}, 3, Bytes{0x1B, 0xC0, 0, 0})},
        {"pal4_top_down.bmp",
         exotic(40, 3, -2, 4, 0, {}, 5, Bytes{0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0})},
        {"rle4.bmp", exotic(40, 5, 3, 4, 2, {}, 16, rle4)},
        {"rle8_delta.bmp",
         exotic(40, 4, 3, 8, 1, {}, 4, Bytes{1, 1, 0, 2, 2, 1, 1, 3, 0, 3, 1, 2, 3, 0, 0, 1})},
    };
    // The vector returned by the call lives until the loop ends, so the references into it stay
    // valid.
    for (const auto& [name, bytes] : kindSeeds())
    {
        if (!write(decodeDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", name);
            return 1;
        }
    }
    for (const auto& [name, bytes] : iconSeeds())
    {
        if (!write(icoDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", name);
            return 1;
        }
    }
    for (const auto& [name, bytes] : decodeOnly)
    {
        if (!write(decodeDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", name);
            return 1;
        }
    }

    // One file as our own writer makes it, grey colour table included.
    Image::Bmp writer;
    const Bytes grey = {0, 64, 128, 192, 255, 1};
    // Six grey values for 3 x 2 pixels of one byte each. This file goes into the reader's corpus
    // only.
    if (!writer.save((readDir / "saved_grey.bmp").c_str(), 3, 2, 1, grey.data()))
    {
        std::printf("[ERROR] %s\n", writer.getErrorMessage().c_str());
        return 1;
    }

    // Traced by the rules of referenceDecode, where line ends and deltas write nothing: "runs"
    // fills its 6 bytes exactly and ends well; "delta" skips four bytes of stream and writes a
    // single 9; "no_end" writes 6 of 8 bytes and fails for want of 0, 1; "overfill" fails at the
    // fourth byte of its run of 255; "from_file" succeeds with 8 of 9 bytes written.
    const std::vector<std::pair<const char*, Bytes>> streams = {
        {"runs", rleSeed(6, {3, 7, 0, 3, 1, 2, 3, 0, 0, 1})},
        {"end_of_line", rleSeed(4, {2, 5, 0, 0, 2, 6, 0, 1})},
        {"delta", rleSeed(1, {0, 2, 4, 4, 1, 9, 0, 1})},
        {"no_end", rleSeed(8, {2, 5, 0, 4, 1, 2, 3, 4})},
        {"overfill", rleSeed(3, {255, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1})},
        // The pixel stream of a real file, so mutations start from one.
        {"from_file", rleSeed(9, rle)},
    };
    for (const auto& [name, bytes] : streams)
    {
        if (!write(rleDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", (rleDir / name).c_str());
            return 1;
        }
    }

    // RLE4 seeds: width, height and colour count bytes, then the stream.
    auto rle4Seed = [](unsigned char w, unsigned char h, unsigned char colours, Bytes stream)
    {
        // The stream was passed by value, so putting the three bytes in front leaves the shared
        // rle4 array unchanged.
        stream.insert(stream.begin(), {w, h, colours});
        return stream;
    };
    // "odd_absolute" covers both padding cases: 5 literals take three bytes and need a padding
    // byte, while 3 literals take two bytes and need none.
    const std::vector<std::pair<const char*, Bytes>> rle4Streams = {
        {"runs", rle4Seed(2, 1, 15, {4, 0x12, 0, 0, 3, 0x34, 0, 1})},
        {"odd_absolute",
         rle4Seed(4, 1, 15, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0x67, 0x80, 0, 1})},
        {"delta", rle4Seed(2, 2, 15, {1, 0x10, 0, 2, 1, 1, 1, 0x20, 0, 0, 3, 0x33, 0, 1})},
        {"short_table", rle4Seed(3, 0, 2, {6, 0x1F, 0, 0, 6, 0xF1})},
        {"from_file", rle4Seed(4, 2, 15, rle4)},
    };
    for (const auto& [name, bytes] : rle4Streams)
    {
        if (!write(rle4Dir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", (rle4Dir / name).c_str());
            return 1;
        }
    }

    // Encoder seeds: width - 1 (two bytes), height - 1, colour count, then colours and
    // indices (or raw pixels for a count of 0).
    const Bytes twoColours = {0, 0, 0, 255, 255, 255, 255, 255, 0, 1, 1, 0, 0, 0, 1, 1};
    // 0x012B is 299, so the width is 300; the 3 gives a height of 4, and 16 colours of four bytes
    // follow.
    Bytes runs16 = {0x2B, 0x01, 3, 16};
    for (int i = 0; i < 16; ++i)
        runs16.insert(runs16.end(), {(unsigned char)(i * 16), (unsigned char)(i * 7), 9, 255});
    for (int i = 0; i < 300; ++i)
        runs16.push_back((unsigned char)(i / 5 + (i % 7 == 0)));
    // A width of 7, a height of 3 and a colour count of 0, so the 7 * 3 * 4 bytes below are raw
    // pixels.
    Bytes trueColour = {6, 0, 2, 0};
    for (int i = 0; i < 7 * 3 * 4; ++i)
        trueColour.push_back((unsigned char)(i * 29 + 3));
    // 100 x 2 pixels with 200 colours: 800 bytes of colours, then 200 indices. Every fourth byte
    // is forced to 255, which makes the colours opaque; the pattern goes on through the indices,
    // so every fourth one is 255.
    Bytes twoHundred = {99, 0, 1, 200};
    for (int i = 0; i < 200 * 4 + 200; ++i)
        twoHundred.push_back((unsigned char)(i * 13 | (i % 4 == 3 ? 255 : 0)));
    // "two_colours" is the four-byte header alone, with neither colours nor indices behind it. The
    // lambda is called on the spot, so its entry can be joined from two parts inside the
    // initializer.
    const std::vector<std::pair<const char*, Bytes>> pictures = {
        {"two_colours", Bytes{6, 0, 1, 2}},
        {"two_colours_indexed",
         [&]
         {
             Bytes b = {7, 0, 1, 2};
             b.insert(b.end(), twoColours.begin(), twoColours.end());
             return b;
         }()},
        {"runs_16_colours_300_wide", runs16},
        {"true_colour_with_alpha", trueColour},
        {"200_colours", twoHundred},
    };
    for (const auto& [name, bytes] : pictures)
    {
        if (!write(encodeDir / name, bytes))
        {
            std::printf("[ERROR] cannot write %s\n", (encodeDir / name).c_str());
            return 1;
        }
    }
    return 0;
}
