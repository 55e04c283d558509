// text_mask: where the embedded font's text belongs on a window, as a picture
// the end-to-end tests compare screenshots with.
//
//     text_mask WIDTH HEIGHT X Y TEXT [X Y TEXT]... > mask.pgm
//
// Each X Y TEXT puts TEXT with the left end of its baseline at window pixel
// (X, Y), origin bottom-left, y up, as the viewer's overlay places its lines.
// The output is a binary PGM of WIDTH x HEIGHT, rows top first like a
// screenshot: 255 where a glyph inks the pixel, 128 inside a glyph's quad but
// on an empty texel, 0 elsewhere. Bad arguments: a usage line on standard
// error and status 2.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TextMask.h"
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

namespace
{
constexpr int MAX_SIDE = 8192;

bool parseInt(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: text_mask WIDTH HEIGHT X Y TEXT [X Y TEXT]...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int width = 0, height = 0;
    if (argc < 6 || (argc - 3) % 3 != 0 || !parseInt(argv[1], 1, MAX_SIDE, width) ||
        !parseInt(argv[2], 1, MAX_SIDE, height))
        return usage();

    BitmapFontData font; // tables only: no GL call is made
    font.parseDescriptor(fontCourier20);
    TextMask mask(width, height);
    for (int i = 3; i < argc; i += 3)
    {
        int x = 0, y = 0;
        if (!parseInt(argv[i], -MAX_SIDE, MAX_SIDE, x) ||
            !parseInt(argv[i + 1], -MAX_SIDE, MAX_SIDE, y))
            return usage();
        mask.addText(font, bitmapCourier20, x, y, argv[i + 2]);
    }

    std::vector<unsigned char> row(static_cast<size_t>(width));
    std::printf("P5\n%d %d\n255\n", width, height);
    for (int y = height - 1; y >= 0; --y)
    {
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x)] = mask.at(x, y);
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
