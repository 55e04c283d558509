// The decoders of the foreign formats (Formats.h) on fixtures of a few bytes built here: what
// the headers claim against what the file holds, cut-off pixel data, 16-bit PNM, a JPEG
// Huffman table of too many codes, and the pixels of the formats our own code reads. Whole
// files from ImageMagick are compared with Pillow in the bmpconv tests.
#include <viewer/image/Formats.h>

#include "BmpTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

void append(Bytes& bytes, std::initializer_list<int> values)
{
    for (int v : values)
        bytes.push_back((unsigned char)v);
}

void appendText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendBe(Bytes& bytes, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        bytes.push_back((unsigned char)(value >> (8 * i)));
}

// An 18-byte TGA header; the pixels (and a colour map) follow as the caller appends them.
Bytes tgaHeader(int type, int bits, int width, int height, int descriptor = 0, int mapLength = 0,
                int mapBits = 0)
{
    Bytes b(18, 0);
    b[1] = mapLength > 0 ? 1 : 0;
    b[2] = (unsigned char)type;
    putLe(b, 5, uint32_t(mapLength), 2);
    b[7] = (unsigned char)mapBits;
    putLe(b, 12, uint32_t(width), 2);
    putLe(b, 14, uint32_t(height), 2);
    b[16] = (unsigned char)bits;
    b[17] = (unsigned char)descriptor;
    return b;
}

// A PSD's header and its three empty sections, then the compression word.
Bytes psdHeader(int channels, uint32_t width, uint32_t height, int depth, int compression)
{
    Bytes b;
    appendText(b, "8BPS");
    append(b, {0, 1, 0, 0, 0, 0, 0, 0});
    appendBe(b, uint32_t(channels), 2);
    appendBe(b, height, 4);
    appendBe(b, width, 4);
    appendBe(b, uint32_t(depth), 2);
    appendBe(b, 3, 2); // RGB
    for (int section = 0; section < 3; ++section)
        appendBe(b, 0, 4);
    appendBe(b, uint32_t(compression), 2);
    return b;
}

uint32_t crc32(const unsigned char* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void pngChunk(Bytes& png, const char* type, const Bytes& data)
{
    appendBe(png, uint32_t(data.size()), 4);
    const size_t start = png.size();
    appendText(png, type);
    png.insert(png.end(), data.begin(), data.end());
    appendBe(png, crc32(png.data() + start, png.size() - start), 4);
}

// A PNG signature and header, RGBA at 8 bits, and one IDAT of `idat`.
Bytes pngWithHeader(uint32_t width, uint32_t height, const Bytes& idat)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    appendBe(ihdr, width, 4);
    appendBe(ihdr, height, 4);
    append(ihdr, {8, 6, 0, 0, 0});
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", idat);
    pngChunk(png, "IEND", {});
    return png;
}

// A baseline JPEG's frame and scan headers for one grey component, and no tables: enough for
// the header to be read, never for pixels.
Bytes jpegHeader(int width, int height, size_t total)
{
    Bytes b = {0xFF, 0xD8};
    append(b, {0xFF, 0xC0, 0, 11, 8});
    appendBe(b, uint32_t(height), 2);
    appendBe(b, uint32_t(width), 2);
    append(b, {1, 1, 0x11, 0});
    append(b, {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    b.resize(std::max(total, b.size()), 0);
    return b;
}

// LZW codes of `width` bits packed as GIF packs them (low bits first), in sub-blocks.
Bytes gifData(int minCodeSize, const std::vector<int>& codes, int width)
{
    Bytes packed;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes)
    {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8)
        {
            packed.push_back((unsigned char)bits);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        packed.push_back((unsigned char)bits);
    Bytes b = {(unsigned char)minCodeSize, (unsigned char)packed.size()};
    b.insert(b.end(), packed.begin(), packed.end());
    b.push_back(0);
    return b;
}

// A GIF of a `screenW` x `screenH` screen, a four-colour table (red, green, blue, white) and one
// frame of frameW x frameH at (left, top), its pixels (indices) coded as literals with a clear
// code after every two, so that the codes stay 3 bits wide.
Bytes gif(int screenW, int screenH, int left, int top, int frameW, int frameH,
          const std::vector<int>& pixels, int transparent = -1)
{
    Bytes b;
    appendText(b, "GIF89a");
    append(b, {screenW & 255, screenW >> 8, screenH & 255, screenH >> 8, 0x81, 0, 0});
    append(b, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    if (transparent >= 0)
        append(b, {0x21, 0xF9, 4, 1, 0, 0, transparent, 0});
    append(b, {',', left & 255, left >> 8, top & 255, top >> 8, frameW & 255, frameW >> 8,
               frameH & 255, frameH >> 8, 0});
    std::vector<int> codes = {4};
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        codes.push_back(pixels[i]);
        if (i % 2 == 1)
            codes.push_back(4);
    }
    codes.push_back(5);
    const Bytes data = gifData(2, codes, 3);
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(';');
    return b;
}

Bytes decoded(const Bytes& file, std::string* error = nullptr)
{
    Image::Picture picture;
    std::string message;
    if (!Image::decodePicture(file.data(), file.size(), picture, &message))
    {
        if (error)
            *error = message;
        return Bytes();
    }
    EXPECT_EQ(message, "No error.");
    return Bytes(picture.rgba(), picture.rgba() + picture.byteSize());
}

struct RefusalCase
{
    const char* name;
    Bytes file;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes grow(Bytes b, size_t size)
{
    b.resize(size, 0);
    return b;
}

} // namespace

// A picture whose header claims more than the file can hold is refused from its header, before
// a picture is allocated: each of these would otherwise take a gigabyte.
class HeaderClaims : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(HeaderClaims, ArePictureRefusedBeforeAllocating)
{
    const RefusalCase& c = GetParam();
    std::string error;
    EXPECT_TRUE(decoded(c.file, &error).empty());
    EXPECT_EQ(error, c.message);
}

const char* const TOO_SHORT = "Cannot decode the picture: the file is too short for its pixels.";
const char* const CUT_OFF = "Cannot decode the picture: the pixel data is cut off.";

INSTANTIATE_TEST_SUITE_P(
    Formats, HeaderClaims,
    ::testing::Values(
        RefusalCase{"Tga18Bytes", tgaHeader(2, 32, 16384, 16384), CUT_OFF},
        RefusalCase{"TgaRle", grow(tgaHeader(10, 32, 16384, 16384), 4096), TOO_SHORT},
        RefusalCase{"Psd40Bytes", grow(psdHeader(3, 16384, 16384, 8, 0), 40), CUT_OFF},
        RefusalCase{"PsdPackBits", grow(psdHeader(3, 4096, 4096, 8, 1), 4096 * 3 * 2 + 100),
                    TOO_SHORT},
        RefusalCase{"Ppm19Bytes",
                    grow(Bytes{'P', '6', ' ', '1', '6', '3', '8', '4', ' ', '1', '6', '3', '8', '4',
                               ' ', '2', '5', '5', '\n'},
                         19),
                    CUT_OFF},
        RefusalCase{"Gif35Bytes", grow(gif(16384, 16384, 0, 0, 1, 1, {0}), 35), TOO_SHORT},
        RefusalCase{"Jpeg150Bytes", jpegHeader(16384, 16384, 150), TOO_SHORT},
        RefusalCase{"Png", pngWithHeader(16384, 16384, Bytes(100, 0)), TOO_SHORT}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixel data that stops before the picture is full is refused, never padded with whatever the
// memory held.
class CutOffPixels : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(CutOffPixels, AreRefused)
{
    const RefusalCase& c = GetParam();
    std::string error;
    EXPECT_TRUE(decoded(c.file, &error).empty());
    EXPECT_EQ(error, c.message);
}

Bytes withPixels(Bytes header, const Bytes& pixels)
{
    header.insert(header.end(), pixels.begin(), pixels.end());
    return header;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CutOffPixels,
    ::testing::Values(
        // Two 24-bit pixels less one byte.
        RefusalCase{"TgaRaw", withPixels(tgaHeader(2, 24, 2, 1), {1, 2, 3, 4, 5}), CUT_OFF},
        // A raw packet of three pixels holding two; then a run packet with no pixel.
        RefusalCase{"TgaRleRawPacket", withPixels(tgaHeader(10, 24, 3, 1), {2, 1, 2, 3, 4, 5, 6}),
                    CUT_OFF},
        RefusalCase{"TgaRleEndsAfterAPacket",
                    withPixels(tgaHeader(10, 24, 200, 1), {0xFF, 1, 2, 3, 0, 1, 2, 3}), CUT_OFF},
        RefusalCase{
            "Ppm",
            withPixels({'P', '6', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n'}, {1, 2, 3, 4, 5}),
            CUT_OFF},
        RefusalCase{"Ppm16",
                    withPixels({'P', '5', ' ', '2', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n'},
                               {1, 2, 3}),
                    CUT_OFF},
        RefusalCase{"PsdRaw", withPixels(psdHeader(3, 2, 1, 8, 0), {1, 2, 3, 4, 5}), CUT_OFF},
        RefusalCase{"PsdPackBits",
                    withPixels(psdHeader(3, 2, 1, 8, 1), {0, 2, 0, 2, 0, 2, 1, 7, 8, 1, 9}),
                    CUT_OFF},
        RefusalCase{"Gif", cut(gif(4, 1, 0, 0, 4, 1, {0, 1, 2, 3}), 40),
                    "Cannot decode the picture: Failed to read from given file."}),
    [](const auto& info) { return std::string(info.param.name); });

// ImageMagick's -depth 16 PPM of 8-bit pixels holds v * 257: every 8-bit channel is the
// sample's high byte. A maxval below 255 is scaled to the full range, rounded.
TEST(Pnm, SixteenBitSamplesKeepTheirHighByte)
{
    Bytes ppm = {'P', '6', ' ', '2', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n'};
    append(ppm, {0xAB, 0x00, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x7F, 0xAB, 0xAB});
    EXPECT_EQ(decoded(ppm), (Bytes{0xAB, 0x12, 0xFF, 255, 0x00, 0x80, 0xAB, 255}));

    Bytes pgm = {'P', '5', '\n', '#', ' ', 'c', '\n', '3', ' ', '1', '\n', '4', '\n'};
    append(pgm, {0, 2, 4});
    EXPECT_EQ(decoded(pgm), (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

// A large 16-bit picture, which once overran the 16-to-8 conversion, decodes whole.
TEST(Pnm, ALarge16BitPpmDecodesWhole)
{
    const int side = 2048;
    const std::string header = "P6\n2048 2048\n65535\n";
    Bytes ppm(header.begin(), header.end());
    ppm.resize(header.size() + size_t(side) * side * 6, 0xAB);
    Image::Picture picture;
    ASSERT_TRUE(Image::decodePicture(ppm.data(), ppm.size(), picture));
    ASSERT_EQ(picture.byteSize(), size_t(side) * side * 4);
    size_t wrong = 0;
    for (size_t i = 0; i < picture.byteSize(); ++i)
        wrong += picture.rgba()[i] != (i % 4 == 3 ? 255 : 0xAB);
    EXPECT_EQ(wrong, 0u);
}

// A DHT segment whose sixteen counts add up to more than 256 codes (once an overrun of the
// decoder's table): refused, with libjpeg's reason.
TEST(Jpeg, AHuffmanTableOfMoreThan256CodesIsRefused)
{
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC4};
    const int codes = 300;
    appendBe(jpeg, 2 + 1 + 16 + codes, 2);
    jpeg.push_back(0x00);
    for (int i = 0; i < 16; ++i)
        jpeg.push_back(i < 15 ? 20 : codes - 15 * 20);
    jpeg.resize(jpeg.size() + codes, 1);
    const Bytes rest = jpegHeader(8, 8, 0);
    jpeg.insert(jpeg.end(), rest.begin() + 2, rest.end());
    std::string error;
    EXPECT_TRUE(decoded(jpeg, &error).empty());
    EXPECT_EQ(error, "Cannot decode the picture: Bogus Huffman table definition.");
}

// A JPEG whose scan stops early is refused rather than finished with made-up pixels.
TEST(Jpeg, AScanThatStopsEarlyIsRefused)
{
    std::string error;
    EXPECT_TRUE(decoded(jpegHeader(8, 8, 40), &error).empty());
    EXPECT_EQ(error.rfind("Cannot decode the picture: ", 0), 0u) << error;
}

TEST(Tga, PlacesRowsAndColumnsByTheOriginBitsAndReadsRle)
{
    // Two by two, 24-bit, blue first in the file: red, green / blue, white as stored.
    const Bytes pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    const Bytes red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
                white = {255, 255, 255, 255};
    auto rows = [](std::initializer_list<Bytes> parts)
    {
        Bytes b;
        for (const Bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    // Bottom-up is the default: the first stored row is the bottom one.
    EXPECT_EQ(decoded(withPixels(tgaHeader(2, 24, 2, 2), pixels)), rows({blue, white, red, green}));
    EXPECT_EQ(decoded(withPixels(tgaHeader(2, 24, 2, 2, 0x20), pixels)),
              rows({red, green, blue, white}));
    EXPECT_EQ(decoded(withPixels(tgaHeader(2, 24, 2, 2, 0x30), pixels)),
              rows({green, red, white, blue}));
    // A run of three reds across the row's end, then one raw white.
    EXPECT_EQ(
        decoded(withPixels(tgaHeader(10, 24, 2, 2, 0x20), {0x82, 0, 0, 255, 0, 255, 255, 255})),
        rows({red, red, red, white}));
    // 32 bits: the fourth byte is alpha. A colour map of two 24-bit entries, an index past it.
    Image::Picture picture;
    const Bytes alpha = withPixels(tgaHeader(2, 32, 1, 1, 0x28), {1, 2, 3, 4});
    ASSERT_TRUE(Image::decodePicture(alpha.data(), alpha.size(), picture));
    EXPECT_TRUE(picture.hasAlpha);
    EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + 4), (Bytes{3, 2, 1, 4}));
    EXPECT_EQ(
        decoded(withPixels(tgaHeader(1, 8, 3, 1, 0x20, 2, 24), {0, 0, 255, 0, 255, 0, 1, 0, 7})),
        rows({green, red, {0, 0, 0, 255}}));
}

TEST(Psd, ReadsRawAndPackBitsChannelsAndTakesTheWhiteMatteOut)
{
    // Two pixels, three channels: planes of red, green, blue.
    EXPECT_EQ(decoded(withPixels(psdHeader(3, 2, 1, 8, 0), {10, 20, 30, 40, 50, 60})),
              (Bytes{10, 30, 50, 255, 20, 40, 60, 255}));
    // The same as PackBits: the row counts, then a literal pair, a run of two, a literal pair.
    EXPECT_EQ(decoded(withPixels(psdHeader(3, 2, 1, 8, 1),
                                 {0, 3, 0, 2, 0, 3, 1, 10, 20, 0xFF, 7, 1, 50, 60})),
              (Bytes{10, 7, 50, 255, 20, 7, 60, 255}));
    // 16 bits keep their high byte.
    EXPECT_EQ(decoded(withPixels(psdHeader(3, 1, 1, 16, 0), {0xAB, 0x01, 0x12, 0xFF, 0xFF, 0x00})),
              (Bytes{0xAB, 0x12, 0xFF, 255}));
    // Half alpha over white: 191 was 128, white stays white, black stays black.
    EXPECT_EQ(decoded(withPixels(psdHeader(4, 1, 1, 8, 0), {191, 255, 0, 128})),
              (Bytes{128, 255, 0, 128}));
}

TEST(Gif, DrawsTheFirstFrameOnATransparentScreen)
{
    // A 3 x 2 screen, the frame 2 x 1 at (1, 1): green, then the transparent index (blue).
    Image::Picture picture;
    const Bytes file = gif(3, 2, 1, 1, 2, 1, {1, 2}, 2);
    std::string error;
    ASSERT_TRUE(Image::decodePicture(file.data(), file.size(), picture, &error)) << error;
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_TRUE(picture.hasAlpha);
    EXPECT_EQ(Bytes(picture.rgba(), picture.rgba() + picture.byteSize()),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}));
    EXPECT_EQ(decoded(gif(2, 1, 0, 0, 2, 1, {0, 3})), (Bytes{255, 0, 0, 255, 255, 255, 255, 255}));
    // A frame that reaches past the screen.
    error.clear();
    EXPECT_TRUE(decoded(gif(2, 1, 1, 0, 2, 1, {0, 3}), &error).empty());
    EXPECT_EQ(error, "Cannot decode the picture: the frame lies outside the screen.");
}

// Each format is told by its content; the probe reads the size from the header alone.
TEST(Formats, RecognisesEachFormatAndProbesItsSize)
{
    struct Case
    {
        Bytes file;
        Image::PictureFormat format;
        int width;
        int height;
    };
    const Case cases[] = {
        {pngWithHeader(300, 200, {}), Image::PictureFormat::Png, 300, 200},
        {jpegHeader(640, 480, 0), Image::PictureFormat::Jpeg, 640, 480},
        {gif(17, 9, 0, 0, 1, 1, {0}), Image::PictureFormat::Gif, 17, 9},
        {tgaHeader(2, 24, 256, 128), Image::PictureFormat::Tga, 256, 128},
        {{'P', '5', ' ', '7', ' ', '5', ' ', '2', '5', '5', '\n'}, Image::PictureFormat::Pnm, 7, 5},
        {psdHeader(3, 12, 34, 8, 0), Image::PictureFormat::Psd, 12, 34},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Image::recognisePicture(c.file.data(), c.file.size()), c.format)
            << Image::pictureFormatName(c.format);
        int w = 0, h = 0;
        std::string error;
        EXPECT_TRUE(Image::probePicture(c.file.data(), c.file.size(), w, h, &error)) << error;
        EXPECT_EQ(w, c.width) << Image::pictureFormatName(c.format);
        EXPECT_EQ(h, c.height) << Image::pictureFormatName(c.format);
    }
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(Image::recognisePicture(text.data(), text.size()), Image::PictureFormat::Unknown);
    // A TGA header with a type no TGA has is no TGA.
    const Bytes notTga = tgaHeader(4, 24, 2, 2);
    EXPECT_EQ(Image::recognisePicture(notTga.data(), notTga.size()), Image::PictureFormat::Unknown);
}

namespace
{

// A PNG of the given type and depth whose rows (each with its filter byte) are kept in one
// stored deflate block; `before` chunks go between the header and the data.
Bytes storedPng(uint32_t width, uint32_t height, int depth, int colourType, const Bytes& rows,
                const std::vector<std::pair<const char*, Bytes>>& before = {})
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    appendBe(ihdr, width, 4);
    appendBe(ihdr, height, 4);
    append(ihdr, {depth, colourType, 0, 0, 0});
    pngChunk(png, "IHDR", ihdr);
    for (const auto& chunk : before)
        pngChunk(png, chunk.first, chunk.second);
    Bytes zlib = {0x78, 0x01, 0x01};
    const uint32_t n = uint32_t(rows.size());
    append(zlib, {int(n & 0xFF), int(n >> 8), int(~n & 0xFF), int((~n >> 8) & 0xFF)});
    zlib.insert(zlib.end(), rows.begin(), rows.end());
    uint32_t a = 1, b = 0;
    for (unsigned char v : rows)
    {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    appendBe(zlib, b << 16 | a, 4);
    pngChunk(png, "IDAT", zlib);
    pngChunk(png, "IEND", {});
    return png;
}

} // namespace

// What fonts keep of a grey page: decodePng's grey, one byte a pixel, and nothing else taken.
TEST(Png, AnEightBitGreyPictureDecodesToOneByteAPixelAndNoOtherIsTaken)
{
    // Two rows of three, the second with the Sub filter (each byte plus the one before it).
    const Bytes grey = storedPng(3, 2, 8, 0, {0, 10, 200, 255, 1, 5, 5, 5});
    std::vector<unsigned char> got;
    int w = 0, h = 0;
    std::string error;
    EXPECT_TRUE(Image::isGreyPng(grey.data(), grey.size()));
    ASSERT_TRUE(Image::decodePngGrey(grey.data(), grey.size(), got, w, h, &error)) << error;
    EXPECT_EQ(error, "No error.");
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const Bytes rgba = decoded(grey);
    ASSERT_EQ(rgba.size(), 24u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], rgba[i * 4]) << "pixel " << i;
    EXPECT_EQ(got, (std::vector<unsigned char>{10, 200, 255, 5, 10, 15}));

    const std::string notGrey =
        "Cannot decode the picture: not an 8-bit grey picture without transparency.";
    const struct
    {
        const char* name;
        Bytes file;
        bool greyHeader;     // what isGreyPng tells from the headers
        std::string message; // empty: what decodePicture says of it, refusing it too
    } refused[] = {
        {"RGB", storedPng(1, 1, 8, 2, {0, 1, 2, 3}), false, notGrey},
        {"grey and alpha", storedPng(1, 1, 8, 4, {0, 1, 2}), false, notGrey},
        {"16-bit grey", storedPng(1, 1, 16, 0, {0, 1, 2}), false, notGrey},
        {"grey with a transparent level", storedPng(1, 1, 8, 0, {0, 7}, {{"tRNS", {0, 7}}}), false,
         notGrey},
        {"grey cut off", storedPng(3, 2, 8, 0, {0, 10, 200, 255}), true, ""},
        {"no PNG", Bytes{'B', 'M', 0, 0}, false, "Cannot decode the picture: not a PNG file."},
    };
    for (const auto& c : refused)
    {
        std::string want = c.message;
        if (want.empty())
        {
            EXPECT_TRUE(decoded(c.file, &want).empty()) << c.name;
        }
        got.assign(4, 9);
        w = h = -1;
        EXPECT_EQ(Image::isGreyPng(c.file.data(), c.file.size()), c.greyHeader) << c.name;
        EXPECT_FALSE(Image::decodePngGrey(c.file.data(), c.file.size(), got, w, h, &error))
            << c.name;
        EXPECT_EQ(error, want) << c.name;
        EXPECT_TRUE(got.empty()) << c.name;
        EXPECT_EQ(w, -1) << c.name;
    }
}
