// decodeIco, probeIco and decodeDib on icons, cursors and clipboard bitmaps built byte by
// byte, read back against the pixels they were made from, and an icon cross-checked with
// Pillow.
#include "BmpTestFiles.h"
#include "StbEncode.h"
#include "ToolOutput.h"
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Image::decodeDib;
using Image::decodeIco;
using Image::IcoEntry;
using Image::Picture;
using Image::probeIco;

namespace
{

Bytes rgbaOf(const Picture& p)
{
    // An empty picture gives empty bytes, so a failed decode compares as unequal to any expected
    // pixels and no pointer is taken from it.
    return p.empty() ? Bytes() : Bytes(p.rgba(), p.rgba() + p.byteSize());
}

// A 2 x 2, 4-bit entry: colours 1 and 2 on the bottom row, 3 and 4 on top.
BmpFile fourBit()
{
    BmpFile f;
    f.width = 2;
    f.height = 2;
    f.bitCount = 4;
    // Stored blue, green, red, reserved. The green product passes 255 from i = 13 on (13 * 20 =
    // 260, kept as 4); entry() narrows the same way, so the two agree for all sixteen colours.
    for (int i = 0; i < 16; ++i)
        f.palette.insert(f.palette.end(), {(unsigned char)(i * 10), (unsigned char)(i * 20),
                                           (unsigned char)(i * 15), 0});
    // The high half of a byte is the left pixel: 0x12 is colour 1, then colour 2. Three zero bytes
    // pad each row to a multiple of four.
    f.pixels = {0x12, 0, 0, 0, 0x34, 0, 0, 0};
    return f;
}

// The colour of table entry i, RGBA.
Bytes entry(int i, int alpha = 255)
{
    // Red and blue trade places against the table fourBit() builds, because decoded pixels are
    // RGBA. Entry 3 is stored as 30, 60, 45 and expected as 45, 60, 30.
    return {(unsigned char)(i * 15), (unsigned char)(i * 20), (unsigned char)(i * 10),
            (unsigned char)alpha};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 2 x 2, 32-bit entry, top row first in `pixels` (blue, green, red, alpha each).
BmpFile thirtyTwoBit(const Bytes& topRowFirst)
{
    BmpFile f;
    f.width = 2;
    f.height = 2;
    f.bitCount = 32;
    // `topRowFirst` must hold 16 bytes, 8 a row. The second row is put first because the file is
    // stored bottom-up; 8 is already a multiple of four, so no padding is needed.
    f.pixels.assign(topRowFirst.begin() + 8, topRowFirst.end());
    f.pixels.insert(f.pixels.end(), topRowFirst.begin(), topRowFirst.begin() + 8);
    return f;
}

// Mask rows bottom first: the bottom row's left pixel and the top row's right one are
// transparent.
const Bytes MASK_2X2 = {0x80, 0, 0, 0, 0x40, 0, 0, 0};

struct Decoded
{
    bool ok = false;
    std::string message;
    Picture picture;
};

// Every call starts from a fresh Decoded, so nothing from an earlier decode can satisfy a check.
// An index of -1 leaves the choice of entry to decodeIco; other negative values are refused.
Decoded ico(const Bytes& file, int index = -1)
{
    Decoded d;
    d.ok = decodeIco(file.data(), file.size(), d.picture, &d.message, index);
    return d;
}

TEST(DecodeIco, TheAndMaskGivesAlphaToAnEntryWithout)
{
    const Decoded d = ico(iconFile({iconBitmap(fourBit(), MASK_2X2)}, {2}, {4}));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.message, "No error.");
    EXPECT_EQ(d.picture.width, 2);
    EXPECT_EQ(d.picture.height, 2);
    // Expected pixels run top row first, the mask bottom row first: its 0x80 clears colour 1 at
    // the bottom left and its 0x40 colour 4 at the top right. The colours under cleared pixels are
    // kept.
    EXPECT_EQ(rgbaOf(d.picture), concat({entry(3), entry(4, 0), entry(1, 0), entry(2)}));
    EXPECT_TRUE(d.picture.hasAlpha);
}

TEST(DecodeIco, AThirtyTwoBitEntryUsesItsAlphaUnlessAllOfItIsZero)
{
    const Bytes withAlpha = {1, 2, 3, 200, 4, 5, 6, 255, 7, 8, 9, 0, 10, 11, 12, 255};
    Decoded d = ico(iconFile({iconBitmap(thirtyTwoBit(withAlpha), MASK_2X2)}, {2}, {32}));
    ASSERT_TRUE(d.ok) << d.message;
    // The mask would clear the second pixel, so its alpha of 255 here shows that the mask was
    // ignored.
    EXPECT_EQ(rgbaOf(d.picture), Bytes({3, 2, 1, 200, 6, 5, 4, 255, 9, 8, 7, 0, 12, 11, 10, 255}));

    // Alpha all zero, as old 32-bit icons have it: the mask decides.
    Bytes noAlpha = withAlpha;
    // Alpha is every fourth byte, from byte 3 on; the colours stay the same, so only the source of
    // the alpha differs from the case above.
    for (size_t i = 3; i < noAlpha.size(); i += 4)
        noAlpha[i] = 0;
    d = ico(iconFile({iconBitmap(thirtyTwoBit(noAlpha), MASK_2X2)}, {2}, {32}));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(rgbaOf(d.picture), Bytes({3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 255}));
}

// Alpha only in the bottom row, far past the first kilobyte of pixels that the search for any
// alpha looks at first: still the entry's own, not the mask's (here all transparent).
TEST(DecodeIco, AThirtyTwoBitEntryWithAlphaOnlyInItsLastRowKeepsIt)
{
    BmpFile f;
    f.width = 32;
    f.height = 32;
    f.bitCount = 32;
    // The first 32 pixels written are the bottom row, which comes last in the decoded picture: its
    // alpha starts at pixel 31 * 32 = 992, byte 3968 and beyond.
    for (int i = 0; i < 32 * 32; ++i) // bottom row first
        f.pixels.insert(f.pixels.end(), {1, 2, 3, (unsigned char)(i < 32 ? 128 : 0)});
    // A mask row of 32 pixels takes 4 bytes, so 32 * 4 bytes cover all rows. With every bit set,
    // using the mask would turn the expected 128s into 0.
    const Decoded d = ico(iconFile({iconBitmap(f, Bytes(32 * 4, 0xFF))}, {32}, {32}));
    ASSERT_TRUE(d.ok) << d.message;
    const Bytes rgba = rgbaOf(d.picture);
    // Must stop the test on failure, since the loop below indexes all 1024 pixels.
    ASSERT_EQ(rgba.size(), size_t(32 * 32 * 4));
    for (size_t i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(rgba[i * 4 + 3], i >= 31 * 32 ? 128 : 0) << "pixel " << i;
    EXPECT_TRUE(d.picture.hasAlpha);
}

// An empty mask leaves the entry ending after its colour pixels. That is accepted, not refused as
// cut off: every alpha becomes 255 and hasAlpha stays false.
TEST(DecodeIco, AnEntryWithoutItsMaskIsOpaque)
{
    const Decoded d = ico(iconFile({iconBitmap(fourBit(), {})}, {2}, {4}));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(rgbaOf(d.picture), concat({entry(3), entry(4), entry(1), entry(2)}));
    EXPECT_FALSE(d.picture.hasAlpha);
}

const Bytes RGBA_3X2 = {10, 20, 30, 255, 40,  50,  60,  128, 70,  80,  90,  0,
                        1,  2,  3,  4,   100, 110, 120, 255, 200, 210, 220, 255};

// PNG pixels are RGBA already, so the bytes must come back unchanged, partial alpha and the colour
// of the fully transparent third pixel included.
TEST(DecodeIco, PngEntriesAreDecodedWhole)
{
    const Decoded d = ico(iconFile({stbPng(RGBA_3X2, 3, 2, 4)}, {3}, {32}, 2));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.picture.width, 3);
    EXPECT_EQ(rgbaOf(d.picture), RGBA_3X2);
}

// Four entries: 2 x 2 at 4 bits, 3 x 2 PNG (32 bits), a 2 x 2 32-bit bitmap and a second 3 x 2
// PNG. The default is the first of the largest and deepest.
const Bytes FOUR_ENTRIES =
    iconFile({iconBitmap(fourBit(), MASK_2X2), stbPng(RGBA_3X2, 3, 2, 4),
              iconBitmap(thirtyTwoBit(Bytes(16, 7)), {}), stbPng(Bytes(24, 99), 3, 2, 4)},
             {2, 0, 2, 0}, {4, 32, 32, 32});

// Entries 1 and 3 tie in size and depth, and the first must win. Their pixels differ (RGBA_3X2
// against all 99), so comparing bytes tells which one was decoded.
TEST(DecodeIco, TheDefaultIsTheLargestThenDeepestAndAnIndexPicksAny)
{
    Decoded d = ico(FOUR_ENTRIES);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(rgbaOf(d.picture), RGBA_3X2);
    d = ico(FOUR_ENTRIES, 0);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.picture.width, 2);
    d = ico(FOUR_ENTRIES, 3);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(rgbaOf(d.picture), Bytes(24, 99));
}

TEST(ProbeIco, EachEntrysSizeAndDepthComeFromItsOwnHeader)
{
    std::vector<IcoEntry> entries;
    std::string error;
    ASSERT_TRUE(probeIco(FOUR_ENTRIES.data(), FOUR_ENTRIES.size(), entries, &error)) << error;
    ASSERT_EQ(entries.size(), 4u);
    // Columns are width, height, depth and whether the entry is a PNG. The PNG entries were given
    // to iconFile with a size of 0, yet 3 x 2 is expected, which can come only from the image
    // itself.
    const int expected[4][4] = {{2, 2, 4, 0}, {3, 2, 32, 1}, {2, 2, 32, 0}, {3, 2, 32, 1}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(entries[i].width, expected[i][0]) << i;
        EXPECT_EQ(entries[i].height, expected[i][1]) << i;
        EXPECT_EQ(entries[i].bitDepth, expected[i][2]) << i;
        EXPECT_EQ(entries[i].isPng, expected[i][3] == 1) << i;
    }
}

TEST(DecodeIco, RefusesBrokenDirectories)
{
    const Bytes one = iconFile({iconBitmap(fourBit(), MASK_2X2)}, {2}, {4});
    // Works on a copy of `one`, so each case breaks a single little-endian field. The type is at 2
    // and the count at 4; entries of 16 bytes follow from 6, with the image's size at +8 and its
    // offset at +12.
    auto edited = [&](size_t at, uint32_t value, int size)
    {
        Bytes b = one;
        putLe(b, at, value, size);
        return b;
    };
    // Long enough for all 65535 entries, so the refusal must come from the count and not from a
    // directory that is cut off.
    Bytes manyEntries(6 + 16 * 65535, 0);
    putLe(manyEntries, 2, 1, 2);
    putLe(manyEntries, 4, 65535, 2);
    const Bytes twoImages =
        iconFile({iconBitmap(fourBit(), MASK_2X2), stbPng(RGBA_3X2, 3, 2, 4)}, {2, 3}, {4, 32});
    Bytes overlapping = twoImages;
    // Moves the second image's offset to 8 bytes after the start of the first.
    putLe(overlapping, 6 + 16 + 12, getLe(overlapping, 6 + 12, 4) + 8, 4); // into the first

    // Messages are compared in full, so each case must fail at the check it is meant for. The
    // offset near four gigabytes guards the bounds check against wrapping: offset plus size, added
    // in 32 bits, would come out small.
    const struct
    {
        const char* name;
        Bytes file;
        int index;
        const char* message;
    } cases[] = {
        {"NotAnIcon", BmpFile().build(), -1, "Not an icon or cursor file."},
        {"TypeThree", edited(2, 3, 2), -1, "Not an icon or cursor file."},
        {"NoEntries", cut(edited(4, 0, 2), 6), -1, "The icon directory has no entries."},
        {"SixtyFiveThousandEntries", manyEntries, -1,
         "The icon directory has more than 256 entries."},
        {"DirectoryCutOff", cut(one, 12), -1, "The icon directory is cut off."},
        {"ImagePastTheEnd", edited(6 + 8, uint32_t(one.size()), 4), -1,
         "An icon image lies outside the file or inside its directory."},
        {"ImageInsideTheDirectory", edited(6 + 12, 6, 4), -1,
         "An icon image lies outside the file or inside its directory."},
        {"OffsetAtFourGigabytes", edited(6 + 12, 0xFFFFFFF0u, 4), -1,
         "An icon image lies outside the file or inside its directory."},
        {"Overlapping", overlapping, -1, "Two icon images overlap."},
        {"IndexPastTheEnd", one, 1, "The icon has no image of that index."},
        {"NegativeIndex", one, -2, "The icon has no image of that index."},
        {"CompressedBitmap",
         iconFile({[]
                   {
                       // Only the compression field makes this entry unacceptable: a missing mask
                       // alone is allowed, as AnEntryWithoutItsMaskIsOpaque shows.
                       BmpFile f = fourBit();
                       f.compression = 2; // RLE4
                       return iconBitmap(f, {});
                   }()},
                  {2}, {4}),
         -1, "Icon bitmaps must be uncompressed."},
    };
    for (const auto& c : cases)
    {
        const Decoded d = ico(c.file, c.index);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
        EXPECT_TRUE(d.picture.empty()) << c.name;
    }
    // probeIco must refuse the same directory with the same words as decodeIco.
    std::vector<IcoEntry> entries(3);
    std::string error;
    EXPECT_FALSE(probeIco(overlapping.data(), overlapping.size(), entries, &error));
    EXPECT_EQ(error, "Two icon images overlap.");
}

// Pillow reads the icon we build the same way, its choice of entry included.
TEST(DecodeIcoAgainstPillow, TheDefaultEntryMatchesPillows)
{
    TempDir dir;
    BmpFile big = fourBit();
    big.width = 4;
    big.height = 4;
    // Each row is two bytes of pixels and two of padding, and the sixteen pixels use all sixteen
    // colours, so a misplaced pixel shows up. Both entries have 4 bits, which leaves size alone to
    // decide the default.
    big.pixels = {0x12, 0x34, 0, 0, 0x56, 0x78, 0, 0, 0x9A, 0xBC, 0, 0, 0xDE, 0xF0, 0, 0};
    const Bytes mask = {0x90, 0, 0, 0, 0x60, 0, 0, 0, 0x00, 0, 0, 0, 0xF0, 0, 0, 0};
    const Bytes file =
        iconFile({iconBitmap(fourBit(), MASK_2X2), iconBitmap(big, mask)}, {2, 4}, {4, 4});
    writeFile(dir.file("two.ico"), file);
    // Decodes from memory the same bytes that Pillow reads from the file.
    const Decoded d = ico(file);
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.picture.width, 4);
    // Pillow keeps the colour under a transparent mask bit; so do we.
    EXPECT_EQ(rgbaOf(d.picture), pillowRgba(dir.file("two.ico")));
}

// ---------------------------------------------------------------------------
// Headerless DIBs
// ---------------------------------------------------------------------------

TEST(DecodeDib, ReadsTheHeaderKindsAsTheClipboardHoldsThem)
{
    BmpFile rgb;
    rgb.width = 2;
    rgb.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    // Compression 3 means that bit masks give the channels, here 5, 6 and 5 bits. The bytes 0x00,
    // 0xF8 read as 0xF800: all five red bits set, which must widen from 31 to 255.
    BmpFile fields16;
    fields16.width = 1;
    fields16.bitCount = 16;
    fields16.compression = 3;
    fields16.masks = {0xF800, 0x07E0, 0x001F};
    fields16.pixels = {0x00, 0xF8, 0, 0};
    // This larger header holds its masks inside itself, alpha's among them, so the fourth byte,
    // 128, is kept as alpha. The negative height marks rows stored top-down.
    BmpFile v5;
    v5.infoSize = 124;
    v5.width = 1;
    v5.height = -1;
    v5.bitCount = 32;
    v5.compression = 3;
    v5.headerMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    v5.pixels = {1, 2, 3, 128};
    // The same bitmap as in the icon tests, but a DIB has no mask, so all four pixels are expected
    // opaque.
    BmpFile pal = fourBit();

    const struct
    {
        const char* name;
        Bytes dib;
        Bytes rgba;
    } cases[] = {
        {"Rgb24", dibOf(rgb), {3, 2, 1, 255, 6, 5, 4, 255}},
        {"BitFieldsAfterA40ByteHeader", dibOf(fields16), {255, 0, 0, 255}},
        {"V5WithAlpha", dibOf(v5), {3, 2, 1, 128}},
        {"FourBitTable", dibOf(pal), concat({entry(3), entry(4), entry(1), entry(2)})},
    };
    for (const auto& c : cases)
    {
        Picture picture;
        std::string error;
        ASSERT_TRUE(decodeDib(c.dib.data(), c.dib.size(), picture, &error)) << c.name << error;
        EXPECT_EQ(error, "No error.");
        EXPECT_EQ(rgbaOf(picture), c.rgba) << c.name;
    }
}

// The whole DIB is a 40-byte header and 8 bytes of pixels. Cutting at 30 falls inside the header;
// cutting at 44 keeps the header but only half of the row, which gives the other message.
TEST(DecodeDib, RefusesCutOffDibs)
{
    BmpFile rgb;
    rgb.width = 2;
    rgb.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    const Bytes dib = dibOf(rgb);
    const struct
    {
        const char* name;
        Bytes dib;
        const char* message;
    } cases[] = {
        {"Empty", {}, "File is too short for a BMP header."},
        {"HeaderCut", cut(dib, 30), "File is too short for a BMP header."},
        {"PixelsCut", cut(dib, 44), "Pixel data is shorter than the image needs."},
    };
    for (const auto& c : cases)
    {
        Picture picture;
        std::string error;
        EXPECT_FALSE(decodeDib(c.dib.data(), c.dib.size(), picture, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

} // namespace
