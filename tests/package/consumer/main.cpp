// A program from outside the project, built against the installed package or
// the checkout: it writes a BMP, reads it back, multiplies matrices and
// tokenizes a line, and exits 0 only when every answer is right. With
// CONSUMER_WITH_FONT it also links the font, the loader it calls through and
// the libraries its descriptor readers use (pugixml for XML), which the
// package must find for it.
#include <cstdio>
#include <string>
#include <vector>

#include <viewer/image/Bmp.h>
#include <viewer/math/Matrices.h>
#include <viewer/util/Tokenizer.h>
#ifdef CONSUMER_WITH_FONT
#include <glad/gl.h>
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/FontDescriptor.h>
#endif

namespace
{
int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok)
    {
        std::printf("consumer: %s is wrong\n", what);
        ++failures;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf("usage: consumer OUT.bmp\n");
        return 2;
    }

    // A 2 x 2 red-first picture, written and read back.
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    Image::Bmp writer;
    check(writer.save(argv[1], 2, 2, 3, pixels), "saving a BMP");
    Image::Bmp reader;
    check(reader.read(argv[1]), "reading it back");
    check(reader.getWidth() == 2 && reader.getHeight() == 2 && reader.getBitCount() == 24,
          "the read sizes");
    // The positive height made the first row given the bottom one; reading
    // gives the top row first.
    const unsigned char* rgb = reader.getRgbData();
    const std::vector<unsigned char> topFirst = {0, 0, 255, 10, 20, 30, 255, 0, 0, 0, 255, 0};
    check(rgb && std::vector<unsigned char>(rgb, rgb + 12) == topFirst, "the read pixels");

    // Translations compose by adding; a matrix times its inverse is the identity.
    Matrix4 a;
    a.translate(1, 2, 3);
    Matrix4 b;
    b.translate(4, 5, 6).scale(2);
    const Matrix4 ab = a * b;
    check(ab[12] == 9 && ab[13] == 12 && ab[14] == 15 && ab[0] == 2, "a matrix product");
    Matrix4 inverse = ab;
    inverse.invert();
    check(ab * inverse == Matrix4(), "a matrix times its inverse");

    Tokenizer words("page id=0  file", DEFAULT_DELIMITER);
    check(words.split() == std::vector<std::string>{"page", "id=0", "file"}, "a tokenized line");

#ifdef CONSUMER_WITH_FONT
    // Without a context the font only measures; the loader is what a program
    // calls once its context is current.
    BitmapFontData font;
    check(font.getTextWidth(nullptr) == 0, "the width of no text");
    check(fontCourier20[0] == '\n' && sizeof bitmapCourier20 == 256 * 80, "the embedded font");
    int (*const volatile load)(GLADloadfunc) = gladLoadGL;
    check(load != nullptr, "glad's loader");

    // The XML and JSON readers, so their libraries must link.
    for (const std::string descriptor : {"<font><common scaleW=\"8\"/><char id=\"65\"/></font>",
                                         "{\"common\":{\"scaleW\":8},\"chars\":[{\"id\":65}]}"})
    {
        viewer::FontDescriptor parsed;
        std::string error;
        check(viewer::parseFontDescriptor(reinterpret_cast<const unsigned char*>(descriptor.data()),
                                          descriptor.size(), parsed, error) &&
                  parsed.scaleW == 8 && parsed.characters.count(65) == 1,
              "a descriptor read");
    }
#endif

    if (failures == 0)
        std::printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
