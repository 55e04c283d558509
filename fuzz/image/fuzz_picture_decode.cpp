// Feeds arbitrary bytes to Image::decodePicture, every input format bmpconv and the font's
// pages read (PNG, JPEG, GIF, TGA, PNM, PSD and BMP), held in an array exactly as long as the
// input so that the sanitizers catch any step past its end, and checks what a result promises:
// success with a picture of width * height * 4 bytes, the size the header probe claims, and
// "No error."; or failure with an empty picture and one sentence. hasAlpha is true exactly
// when some alpha byte is below 255.
#include <viewer/image/Formats.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);

    Image::Picture picture;
    std::string error;
    if (!Image::decodePicture(bytes.get(), size, picture, &error))
    {
        check(!error.empty() && error != "No error." && error.back() == '.');
        check(picture.empty() && picture.byteSize() == 0);
        check(picture.width == 0 && picture.height == 0 && !picture.hasAlpha);
        return 0;
    }
    check(error == "No error.");
    check(picture.width > 0 && picture.height > 0);
    check(int64_t(picture.width) * picture.height <= Image::MAX_PICTURE_PIXELS);
    check(picture.byteSize() == size_t(picture.width) * size_t(picture.height) * 4);

    int width = 0, height = 0;
    check(Image::probePicture(bytes.get(), size, width, height));
    check(width == picture.width && height == picture.height);

    const unsigned char* rgba = picture.rgba();
    unsigned alphaAnd = 255;
    unsigned sum = 0;
    for (size_t i = 0; i < picture.byteSize(); i += 4)
    {
        sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
        alphaAnd &= rgba[i + 3];
    }
    check(picture.hasAlpha == (alphaAnd != 255));
    // Makes the colour bytes count as used, so an unset one is reported.
    if (sum == 0xFFFFFFFFu)
        __builtin_trap();
    return 0;
}
