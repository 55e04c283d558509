/*
 * Builds in memory one sample of each less common bitmap kind, along with PNG, JPEG and icon data,
 * and times the matching decoder on it. registerKindsBenchmarks derives the samples from one
 * synthetic photo, except the fax page, and keeps them in the file-level `files`, whose members
 * the benchmarks read by pointer. Each timing goes through decodeBench, directly or with the
 * kernels held narrower. printKindsResults runs after the benchmarks and pairs their times by
 * name, so a name changed at registration must be changed there too.
 */
#include "KindsBench.h"

#include "BenchPictures.h"
#include "BmpPixels.h" // limitKernelWidth

#include <viewer/image/Formats.h>
#include <viewer/image/Picture.h>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio> // also for jpeglib.h, which needs FILE
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace
{

const int SIZE = 1024;
const int ICON_SIZE = 256;
const int FAX_WIDTH = 1728; // a fax line

// Writes the low `size` bytes of v, lowest first, whatever the processor's own byte order. It
// overwrites and does not grow b, so b must already reach at + size. For example, the value 1 in
// two bytes becomes 1, 0.
void put(Bytes& b, size_t at, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + size_t(i)] = (unsigned char)(v >> (8 * i));
}

// A 40-byte (or larger) Windows header and file header: `extra` bytes of table or masks follow
// the header, then the pixels.
Bytes fileOf(int width, int height, int bits, uint32_t compression, uint32_t infoSize,
             const Bytes& extra, const Bytes& pixels)
{
    // Header fields not set below stay zero. infoSize must be at least 24, since the last field
    // written here ends at byte 38 of the file.
    Bytes b(14 + infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    // b holds just the two headers at this point, so the sum is where the pixels will start: 14 +
    // 40 = 54 without a table, 14 + 64 + 8 = 86 for the fax file.
    put(b, 10, uint32_t(b.size() + extra.size()), 4);
    put(b, 14, infoSize, 4);
    put(b, 18, uint32_t(width), 4);
    put(b, 22, uint32_t(height), 4);
    put(b, 26, 1, 2);
    put(b, 28, uint32_t(bits), 2);
    put(b, 30, compression, 4);
    put(b, 34, uint32_t(pixels.size()), 4);
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    // Written last, because the length is final only after both inserts.
    put(b, 2, uint32_t(b.size()), 4);
    return b;
}

// A smooth picture with a little grain, as a photograph has: gradients and soft shapes.
Bytes photoRgb(int width, int height)
{
    Bytes rgb(size_t(width) * size_t(height) * 3);
    const Bytes grain = noise(rgb.size());
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
            const int dx = x - width / 2, dy = y - height / 3;
            // Squared distance from a point a third of the way down, scaled by the width. At 1024
            // x 1024 it peaks at 177, so the modulo wraps nothing there; a much taller picture
            // would show hard edges.
            const int ring = (dx * dx + dy * dy) / (width * 4) % 256;
            // The grain adds 0 to 7, which can pass 255 at the bright end (254 + 7 = 261), hence
            // the clamp before the cast to a byte.
            rgb[i] = (unsigned char)std::min(255, x * 255 / width + (grain[i] & 7));
            rgb[i + 1] = (unsigned char)std::min(255, y * 255 / height + (grain[i + 1] & 7));
            rgb[i + 2] = (unsigned char)std::min(255, ring + (grain[i + 2] & 7));
        }
    }
    return rgb;
}

// The photo dithered (Floyd-Steinberg) to a palette of `levels` values a channel:
// levels^3 colours. The picture and its palette.
Image::Picture dithered(const Bytes& rgb, int width, int height, int levels)
{
    Image::Picture picture;
    picture.allocate(width, height);
    // Held as int because the spread errors push values below 0 and above 255; in bytes they would
    // wrap.
    std::vector<int> work(rgb.begin(), rgb.end());
    // levels must be at least 2. Six levels give a step of 51 (0, 51, 102 and so on to 255), two
    // give 255, so just 0 and 255.
    const int step = 255 / (levels - 1);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c)
            {
                const int old = std::min(255, std::max(0, work[i + size_t(c)]));
                // Rounds to the nearest level. With a step of 51, 120 becomes (120 + 25) / 51 * 51
                // = 102 and leaves an error of 18.
                const int q = (old + step / 2) / step * step;
                picture.rgba()[(i / 3) * 4 + size_t(c)] = (unsigned char)q;
                const int e = old - q;
                // Passes a share of the error to a pixel not yet visited, which is why the loops
                // must go left to right and top to bottom. Shares that fall outside the picture
                // are dropped. Integer division loses a little as well: an error of 18 goes out as
                // 7, 3, 5 and 1, 16 in all.
                auto spread = [&](int ox, int oy, int weight)
                {
                    const int nx = x + ox, ny = y + oy;
                    if (nx >= 0 && nx < width && ny < height)
                        work[(size_t(ny) * size_t(width) + size_t(nx)) * 3 + size_t(c)] +=
                            e * weight / 16;
                };
                spread(1, 0, 7);
                spread(-1, 1, 3);
                spread(0, 1, 5);
                spread(1, 1, 1);
            }
            picture.rgba()[(i / 3) * 4 + 3] = 255;
        }
    }
    return picture;
}

Bytes encoded(const Image::Picture& picture, Image::BmpFormat format)
{
    Bytes out;
    Image::BmpEncoding encoding;
    encoding.format = format;
    std::string error;
    // A failure is printed but not returned as such; the caller has just the bytes to judge by.
    if (!Image::encodeBmp(picture, encoding, out, &error))
        std::printf("[ERROR] encodeBmp: %s\n", error.c_str());
    return out;
}

// 64-bit pixels: s2.13 words from the photo, linear.
Bytes wideFile(const Bytes& rgb)
{
    Bytes pixels(size_t(SIZE) * SIZE * 8);
    for (size_t i = 0, n = pixels.size() / 8; i < n; ++i)
    {
        // The words go blue, green, red, so word 0 takes byte 2 of the photo's pixel. In s2.13,
        // 1.0 is 8192; a channel of 255 becomes 255 * 32 = 8160, just below it.
        for (int c = 0; c < 3; ++c)
            put(pixels, i * 8 + size_t(c) * 2, uint32_t(rgb[i * 3 + size_t(2 - c)]) * 32, 2);
        // Alpha of exactly 1.0, so the pixels are opaque.
        put(pixels, i * 8 + 6, 8192, 2);
    }
    return fileOf(SIZE, SIZE, 64, 0, 40, {}, pixels);
}

// RLE24 as a writer codes a photo: runs where two or more pixels agree, absolute stretches of
// up to 255 pixels elsewhere, an end of line a row.
Bytes rle24File(const Bytes& rgb)
{
    Bytes stream;
    // Starts from the photo's last row, because a bitmap of positive height stores its bottom row
    // first.
    for (int y = SIZE - 1; y >= 0; --y)
    {
        const unsigned char* row = rgb.data() + size_t(y) * SIZE * 3;
        int x = 0;
        while (x < SIZE)
        {
            // A run is capped at 255 because its count is one byte; a longer one goes on as
            // another run.
            int run = 1;
            while (x + run < SIZE && run < 255 &&
                   std::memcmp(row + x * 3, row + (x + run) * 3, 3) == 0)
                ++run;
            if (run >= 2)
            {
                stream.insert(stream.end(),
                              {(unsigned char)run, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
                x += run;
                continue;
            }
            int n = 0;
            // Takes pixels as long as each differs from its right neighbour, so a pair of equals
            // is left for the next run: from A B C C it takes A and B. The last pixel of a row has
            // no neighbour and joins the stretch. n is at least 1 here, as the run above was 1, so
            // x moves on in every pass.
            while (x + n < SIZE && n < 255 &&
                   (x + n + 1 >= SIZE || std::memcmp(row + (x + n) * 3, row + (x + n + 1) * 3, 3)))
                ++n;
            // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and delta,
            // so an absolute stretch cannot be shorter than 3. One or two pixels go out as runs of
            // one instead.
            if (n < 3)
            {
                for (int k = 0; k < n; ++k)
                    stream.insert(stream.end(), {1, row[(x + k) * 3 + 2], row[(x + k) * 3 + 1],
                                                 row[(x + k) * 3]});
                x += n;
                continue;
            }
            stream.insert(stream.end(), {0, (unsigned char)n});
            for (int k = 0; k < n; ++k)
                stream.insert(stream.end(),
                              {row[(x + k) * 3 + 2], row[(x + k) * 3 + 1], row[(x + k) * 3]});
            // Absolute data is padded to an even number of bytes: 3 pixels are 9 bytes and need
            // one more, 4 pixels are 12 and need none.
            if ((n * 3) & 1)
                stream.push_back(0);
            x += n;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    // Compression 4 means RLE24 only with the 64-byte OS/2 header; with the 40-byte Windows
    // header, as for the JPEG payload below, the same number means BI_JPEG.
    Bytes b = fileOf(SIZE, SIZE, 24, 4, 64, {}, stream);
    return b;
}

// Modified Huffman rows as a page of text codes to: short runs of both colours, with now
// and then a white gap past 64. Only the codes for these lengths are needed.
Bytes faxFile(int height)
{
    // The index is the run length, in both tables. Random white runs are 2 to 11 pixels and black
    // ones 1 to 6, but the end of a row can cut either to 1, so the entries for 1 are needed too.
    static const char* const WHITE[12] = {"00110101", "000111", "0111",  "1000",  "1011",  "1100",
                                          "1110",     "1111",   "10011", "10100", "00111", "01000"};
    static const char* const BLACK[7] = {"0000110111", "010", "11", "10", "011", "0011", "0010"};
    // One character per bit, packed into bytes at the end; rows follow each other with no
    // end-of-line code and no alignment to a byte.
    std::string bits;
    uint32_t state = 1;
    auto next = [&](int n)
    {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(n));
    };
    for (int y = 0; y < height; ++y)
    {
        // Each row starts with white again, whatever colour ended the row before, as the coding
        // requires.
        int left = FAX_WIDTH;
        bool white = true;
        while (left > 0)
        {
            // 75 is 64 + 11: after the 64 are taken off, at least 11 pixels remain, enough for the
            // longest white run that must follow. A 64 code has to be completed by a run code of
            // the same colour.
            if (white && left >= 75 && next(8) == 0)
            {
                bits += "11011"; // 64 white, then the rest of the run
                left -= 64;
            }
            const int run = std::min(left, white ? 2 + next(10) : 1 + next(6));
            bits += white ? WHITE[run] : BLACK[run];
            left -= run;
            white = !white;
        }
    }
    Bytes stream((bits.size() + 7) / 8, 0);
    // The first bit goes to the top of its byte: bit 10 lands in byte 1 under the mask 0x80 >> 2 =
    // 0x20.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            stream[i / 8] |= (unsigned char)(0x80 >> (i % 8));
    // Two entries of four bytes, white for index 0 and black for index 1.
    const Bytes table = {255, 255, 255, 0, 0, 0, 0, 0};
    // With the 64-byte OS/2 header, compression 3 on one-bit pixels means Huffman 1D rather than
    // bit fields.
    return fileOf(FAX_WIDTH, height, 1, 3, 64, table, stream);
}

Bytes jpegOf(const Bytes& rgb, int width, int height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler prints a message and ends the process on a fatal error, so no failure
    // has to be passed back from here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates one with malloc and may replace it as the
    // data grows. `buffer` and `size` are settled only once jpeg_finish_compress has run, so they
    // are read after it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg's row type is not const, but compression only reads the row.
        JSAMPROW row =
            const_cast<unsigned char*>(rgb.data()) + size_t(info.next_scanline) * size_t(width) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    // The caller owns the buffer from jpeg_mem_dest; jpeg_destroy_compress does not release it.
    std::free(buffer);
    return out;
}

// The photo with a wide-gamut profile embedded (V5), for the conversion's cost.
Bytes profiledFile(const Bytes& rgb)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps copies of the curves, so the single curve shared by all three channels can
    // go now, and must be freed just once.
    cmsFreeToneCurve(curve);
    cmsUInt32Number profileSize = 0;
    // The first call, without a buffer, only reports the size needed; the second one writes the
    // profile.
    cmsSaveProfileToMem(profile, nullptr, &profileSize);
    Bytes icc(profileSize);
    cmsSaveProfileToMem(profile, icc.data(), &profileSize);
    cmsCloseProfile(profile);
    Bytes pixels(size_t(SIZE) * SIZE * 3);
    // Swaps red and blue, since a 24-bit bitmap stores blue first. A row is 3072 bytes, already a
    // multiple of 4, so no padding is needed.
    for (size_t i = 0; i < pixels.size(); i += 3)
    {
        pixels[i] = rgb[i + 2];
        pixels[i + 1] = rgb[i + 1];
        pixels[i + 2] = rgb[i];
    }
    Bytes b = fileOf(SIZE, SIZE, 24, 0, 124, {}, pixels);
    put(b, 14 + 56, 0x4D424544, 4); // PROFILE_EMBEDDED
    put(b, 14 + 108, 4, 4);         // LCS_GM_IMAGES
    // The offset of the profile counts from the info header, not from the start of the file, hence
    // the 14 taken off. It has to be computed before the profile is appended, while b still ends
    // where the profile will begin: 124 + 3145728 = 3145852.
    put(b, 14 + 112, uint32_t(b.size() - 14), 4);
    put(b, 14 + 116, uint32_t(icc.size()), 4);
    b.insert(b.end(), icc.begin(), icc.end());
    return b;
}

// Makes an icon file with one 32-bit image from the photo's top left 256 x 256 pixels. rgb must be
// a picture SIZE pixels wide, because rows are found with that stride.
Bytes iconOf(const Bytes& rgb)
{
    Bytes pixels;
    for (int y = ICON_SIZE - 1; y >= 0; --y)
        for (int x = 0; x < ICON_SIZE; ++x)
        {
            const size_t i = (size_t(y) * SIZE + size_t(x)) * 3;
            pixels.insert(pixels.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 200});
        }
    // An icon's bitmap gives twice its real height, counting the colour rows and the rows of the
    // mask below them. fileOf is used for its info header; the file header is then cut off, as
    // icons carry none.
    Bytes dib = fileOf(ICON_SIZE, ICON_SIZE * 2, 32, 0, 40, {}, pixels);
    dib.erase(dib.begin(), dib.begin() + 14);
    // One bit a pixel: 32 bytes a row, already a multiple of 4, and 8192 in all. Zero bits mask
    // nothing out.
    dib.resize(dib.size() + ICON_SIZE * ICON_SIZE / 8, 0); // the AND mask
    // The 6-byte directory header and one 16-byte entry. The entry's width and height bytes stay
    // 0, which stands for 256.
    Bytes ico(6 + 16, 0);
    put(ico, 2, 1, 2);
    put(ico, 4, 1, 2);
    put(ico, 6 + 4, 1, 2);
    put(ico, 6 + 6, 32, 2);
    put(ico, 6 + 8, uint32_t(dib.size()), 4);
    // The image starts right after the directory, at 6 + 16 = 22.
    put(ico, 6 + 12, 22, 4);
    ico.insert(ico.end(), dib.begin(), dib.end());
    return ico;
}

// An OS/2 bitmap array of two 24-bit images, the first the photo.
Bytes arrayOf(const Bytes& bitmap)
{
    // Serves as the header of both elements. `out` gets a copy with the offset of the next element
    // filled in, while this one keeps 0 there, which marks the last element.
    Bytes element(14, 0);
    element[0] = 'B';
    element[1] = 'A';
    put(element, 2, 40, 4);
    Bytes first = bitmap;
    // Pixel offsets in an array count from the start of the whole file, so the 14 bytes of the
    // element header are added to the usual 54. This holds only for a bitmap with a 40-byte info
    // header and no colour table.
    put(first, 10, uint32_t(first.size() > 0 ? 14 + 54 : 0), 4);
    Bytes out = element;
    put(out, 6, uint32_t(14 + first.size()), 4);
    out.insert(out.end(), first.begin(), first.end());
    // A single pixel of three bytes and one byte that pads the row to 4.
    Bytes second = fileOf(1, 1, 24, 0, 40, {}, {1, 2, 3, 0});
    // `out` ends here where the second element will begin; its own 14-byte header and the 54 bytes
    // of bitmap headers come before the pixels.
    put(second, 10, uint32_t(out.size() + 14 + 54), 4);
    out.insert(out.end(), element.begin(), element.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// The samples live at file level because the benchmarks keep pointers to them and run after
// registerKindsBenchmarks has returned. They must not be changed from then on.
struct Files
{
    Bytes rle8, pal8, rle4, pal4, wide, rle24, fax, png, bmpPng, jpeg, bmpJpeg, profiled, dib, icon,
        array;
} files;

// Selects the decoder that decodeBench calls. BmpSrgb uses decodeBmp as Bmp does, but asks for
// colours converted to sRGB.
enum class Way
{
    Bmp,
    BmpSrgb,
    Dib,
    Ico,
    Png,
    Jpeg,
};

void decodeBench(benchmark::State& state, const Bytes* bytes, Way way)
{
    // One picture serves all iterations, so its memory can be kept from one decode to the next
    // instead of being set up anew in the timing.
    Image::Picture picture;
    Image::DecodeOptions srgb;
    srgb.colour = Image::ColourHandling::Srgb;
    for (auto _ : state)
    {
        std::string error;
        bool ok = false;
        switch (way)
        {
        case Way::Bmp:
            ok = Image::decodeBmp(bytes->data(), bytes->size(), picture, &error);
            break;
        case Way::BmpSrgb:
            // Success alone is not enough here: a decode that returns true with any other message
            // also counts as failed, so its time is not reported as that of a conversion.
            ok = Image::decodeBmp(bytes->data(), bytes->size(), picture, &error, srgb) &&
                 error == "No error.";
            break;
        case Way::Dib:
            ok = Image::decodeDib(bytes->data(), bytes->size(), picture, &error);
            break;
        case Way::Ico:
            ok = Image::decodeIco(bytes->data(), bytes->size(), picture, &error);
            break;
        case Way::Png:
            ok = Image::decodePng(bytes->data(), bytes->size(), picture, &error);
            break;
        case Way::Jpeg:
            ok = Image::decodeJpeg(bytes->data(), bytes->size(), picture, &error);
            break;
        }
        if (!ok)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(picture.rgba());
        benchmark::ClobberMemory();
    }
    // Counts the RGBA bytes produced, not the file bytes read, so the rates compare with copyBench
    // whatever the compression.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.byteSize()));
}

// The same, with the codec's kernels held narrower, as a machine without AVX-512 (Avx2) or
// without AVX2 (Sse41) runs them.
void decodeNarrowBench(benchmark::State& state, const Bytes* bytes, Way way,
                       Image::KernelWidth width)
{
    Image::limitKernelWidth(width);
    decodeBench(state, bytes, way);
    // Lifts the limit again for the benchmarks that follow; decodeBench returns normally after a
    // failed decode too, so this line is reached.
    Image::limitKernelWidth(Image::KernelWidth::Widest);
}

// A warm copy of `bytes` RGBA bytes: what any decoder's output costs at the least.
void copyBench(benchmark::State& state, size_t bytes)
{
    // Filling both buffers touches their pages before the timing starts.
    Bytes from(bytes, 1), to(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

bool registerKindsBenchmarks()
{
    const Bytes photo = photoRgb(SIZE, SIZE);
    // Both palettes must fit their depth: 6 levels a channel give 216 colours, within 256, and 2
    // levels give 8, within 16.
    const Image::Picture colours256 = dithered(photo, SIZE, SIZE, 6); // 216 colours
    const Image::Picture colours16 = dithered(photo, SIZE, SIZE, 2);  // 8 colours
    files.rle8 = encoded(colours256, Image::BmpFormat::Rle8);
    files.pal8 = encoded(colours256, Image::BmpFormat::Palette8);
    files.rle4 = encoded(colours16, Image::BmpFormat::Rle4);
    files.pal4 = encoded(colours16, Image::BmpFormat::Palette4);
    files.wide = wideFile(photo);
    files.rle24 = rle24File(photo);
    files.fax = faxFile(SIZE);
    // The payloads: the photo as an RGBA PNG and as a JPEG.
    Image::Picture rgba;
    rgba.allocate(SIZE, SIZE);
    for (size_t i = 0; i < size_t(SIZE) * SIZE; ++i)
    {
        std::memcpy(rgba.rgba() + i * 4, photo.data() + i * 3, 3);
        rgba.rgba()[i * 4 + 3] = 255;
    }
    files.png = pngOf(rgba.rgba(), SIZE, SIZE);
    // A bit count of 0 and compression 5, BI_PNG, tell the decoder that the pixel data is a whole
    // PNG file. The bare PNG is kept as well, so that the cost of the wrapping can be measured.
    files.bmpPng = fileOf(SIZE, SIZE, 0, 5, 40, {}, files.png);
    files.jpeg = jpegOf(photo, SIZE, SIZE);
    files.bmpJpeg = fileOf(SIZE, SIZE, 0, 4, 40, {}, files.jpeg);
    files.profiled = profiledFile(photo);
    files.dib = encoded(rgba, Image::BmpFormat::Rgb24);
    // Has to come before the next line: arrayOf needs the complete file, and files.dib then loses
    // its 14-byte file header to become a headerless DIB.
    files.array = arrayOf(files.dib);
    files.dib.erase(files.dib.begin(), files.dib.begin() + 14);
    files.icon = iconOf(photo);
    for (const Bytes* b :
         {&files.rle8, &files.pal8, &files.rle4, &files.pal4, &files.png, &files.dib})
    {
        if (b->empty())
            return false;
    }

    const size_t out = size_t(SIZE) * SIZE * 4;
    benchmark::RegisterBenchmark("kinds/rle8_dithered", decodeBench, &files.rle8, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/pal8_dithered", decodeBench, &files.pal8, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/rle4_dithered", decodeBench, &files.rle4, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/pal4_dithered", decodeBench, &files.pal4, Way::Bmp);
    const struct
    {
        const char* name;
        Image::KernelWidth width;
    } narrow[] = {{"avx2", Image::KernelWidth::Avx2}, {"sse4.1", Image::KernelWidth::Sse41}};
    // Registers a chosen few kinds again under names such as kinds/64bit/avx2; printKindsResults
    // builds the same suffixes.
    for (const auto& n : narrow)
    {
        const struct
        {
            const char* kind;
            const Bytes* file;
            Way way;
        } kinds[] = {
            {"rle8_dithered", &files.rle8, Way::Bmp}, {"pal8_dithered", &files.pal8, Way::Bmp},
            {"rle4_dithered", &files.rle4, Way::Bmp}, {"pal4_dithered", &files.pal4, Way::Bmp},
            {"64bit", &files.wide, Way::Bmp},         {"icon256", &files.icon, Way::Ico}};
        for (const auto& k : kinds)
            benchmark::RegisterBenchmark((std::string("kinds/") + k.kind + "/" + n.name).c_str(),
                                         decodeNarrowBench, k.file, k.way, n.width);
    }
    // The copies match the size of the decoded output: 4 MiB here, and 256 KiB for the icon
    // further down.
    benchmark::RegisterBenchmark("kinds/memcpy_1024", copyBench, out);
    benchmark::RegisterBenchmark("kinds/64bit", decodeBench, &files.wide, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/rle24", decodeBench, &files.rle24, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/dib24", decodeBench, &files.dib, Way::Dib);
    benchmark::RegisterBenchmark("kinds/array_first", decodeBench, &files.array, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/memcpy_256", copyBench, size_t(ICON_SIZE) * ICON_SIZE * 4);
    benchmark::RegisterBenchmark("kinds/icon256", decodeBench, &files.icon, Way::Ico);
    benchmark::RegisterBenchmark("kinds/bi_png", decodeBench, &files.bmpPng, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/bare_png", decodeBench, &files.png, Way::Png);
    benchmark::RegisterBenchmark("kinds/bi_jpeg", decodeBench, &files.bmpJpeg, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/bare_jpeg", decodeBench, &files.jpeg, Way::Jpeg);
    benchmark::RegisterBenchmark("kinds/huffman_fax", decodeBench, &files.fax, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/icc_as_stored", decodeBench, &files.profiled, Way::Bmp);
    benchmark::RegisterBenchmark("kinds/icc_to_srgb", decodeBench, &files.profiled, Way::BmpSrgb);
    return true;
}

void printKindsResults(const RatioReporter& reporter)
{
    std::printf("\nThe kinds beyond the core ones (1024 x 1024 unless said):\n");
    reporter.printRatio("RLE8 / 8-bit rows, photo dithered to 216 colours", "kinds/rle8_dithered",
                        "kinds/pal8_dithered", "limit 2");
    reporter.printRatio("RLE4 / 4-bit rows, photo dithered to 8 colours", "kinds/rle4_dithered",
                        "kinds/pal4_dithered", "limit 2");
    reporter.printRatio("64-bit / memcpy of the output", "kinds/64bit", "kinds/memcpy_1024",
                        "limit 3");
    reporter.printRatio("RLE24 of a photo / memcpy", "kinds/rle24", "kinds/memcpy_1024", "limit 3");
    reporter.printRatio("headerless DIB, 24-bit / memcpy", "kinds/dib24", "kinds/memcpy_1024",
                        "limit 3");
    reporter.printRatio("OS/2 array's first image / memcpy", "kinds/array_first",
                        "kinds/memcpy_1024", "limit 3");
    reporter.printRatio("256 x 256 32-bit icon / memcpy", "kinds/icon256", "kinds/memcpy_256",
                        "limit 3");
    // The same kinds on machines without AVX-512, then without AVX2 either.
    for (const char* width : {"avx2", "sse4.1"})
    {
        // `w` goes into the printed text and `suffix` into the benchmark names, so only the latter
        // has to match the registration.
        const std::string w = std::string(", kernels held to ") + width;
        const std::string suffix = std::string("/") + width;
        reporter.printRatio(("RLE8 / 8-bit rows" + w).c_str(),
                            ("kinds/rle8_dithered" + suffix).c_str(),
                            ("kinds/pal8_dithered" + suffix).c_str(), "limit 2");
        reporter.printRatio(("RLE4 / 4-bit rows" + w).c_str(),
                            ("kinds/rle4_dithered" + suffix).c_str(),
                            ("kinds/pal4_dithered" + suffix).c_str(), "limit 2");
        // The copies have no narrowed version, so the narrowed decoders are set against the same
        // memcpy as the wide ones. The RLE lines above compare two decodes of the same width.
        reporter.printRatio(("64-bit / memcpy" + w).c_str(), ("kinds/64bit" + suffix).c_str(),
                            "kinds/memcpy_1024", "limit 3");
        reporter.printRatio(("256 x 256 icon / memcpy" + w).c_str(),
                            ("kinds/icon256" + suffix).c_str(), "kinds/memcpy_256", "limit 3");
    }
    reporter.printRatio("BI_PNG / decodePng on the bare payload", "kinds/bi_png", "kinds/bare_png",
                        "limit 1.25");
    reporter.printRatio("BI_JPEG / decodeJpeg on the bare payload", "kinds/bi_jpeg",
                        "kinds/bare_jpeg", "limit 1.25");
    // The result may be missing, in which case the line is left out. `real` is in seconds for one
    // decode; times 1e9 and divided by 1728 * 1024 = 1769472 pixels it gives nanoseconds a pixel.
    if (const RatioReporter::Times* t = reporter.find("kinds/huffman_fax"))
        std::printf("Huffman 1D, 1728 x 1024 of text-like runs: %.2f ns a pixel (no limit)\n",
                    t->real * 1e9 / (double(FAX_WIDTH) * SIZE));
    const RatioReporter::Times* stored = reporter.find("kinds/icc_as_stored");
    const RatioReporter::Times* converted = reporter.find("kinds/icc_to_srgb");
    // Both times come from the same file, so the difference is what the conversion adds: 10 ms
    // more over 1048576 pixels would print as 9.54 ns. Both results are needed, or nothing is
    // printed.
    if (stored && converted)
        std::printf("ICC profile to sRGB: %.2f ns a pixel beyond the decode (no limit)\n",
                    (converted->real - stored->real) * 1e9 / (double(SIZE) * SIZE));
}
