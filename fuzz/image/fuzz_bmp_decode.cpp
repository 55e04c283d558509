// Feeds arbitrary bytes to Image::decodeBmp, held in an array exactly as long
// as the input so that the sanitizers catch any step past its end, and checks
// what a result promises: success with a picture of width * height * 4 bytes
// and the message "No error.", or failure with an empty picture and a
// reason; hasAlpha true exactly when some alpha byte is below 255. Every
// output byte is read, so an unset one shows under MemorySanitizer or
// valgrind.
//
// The same bytes are decoded once more with every option on (16-bit words kept, the array
// image the last byte names, colour converted to sRGB): a success may then say why the colour
// stayed as stored, and the words, when kept, are read as well.
#include <viewer/image/Picture.h>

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

void checkWithOptions(const unsigned char* bytes, size_t size)
{
    Image::DecodeOptions options;
    options.keep16Bit = true;
    options.arrayIndex = size > 0 ? bytes[size - 1] % 3 : 0;
    options.colour = Image::ColourHandling::Srgb;
    Image::Picture picture;
    std::string error;
    if (!Image::decodeBmp(bytes, size, picture, &error, options))
    {
        check(!error.empty() && error != "No error." && error.back() == '.');
        check(picture.empty() && picture.rgba16() == nullptr);
        return;
    }
    check(!error.empty() && error.back() == '.');
    check(picture.byteSize() == size_t(picture.width) * size_t(picture.height) * 4);
    unsigned sum = 0;
    for (size_t i = 0; i < picture.byteSize(); ++i)
        sum += picture.rgba()[i];
    if (const uint16_t* words = picture.rgba16())
    {
        for (size_t i = 0; i < picture.byteSize(); ++i)
            sum += words[i];
    }
    if (sum == 0xFFFFFFFFu)
        __builtin_trap();

    // The probe reads an array's first image, which must then read; another may not.
    Image::BmpInfo info;
    if (Image::probeBmp(bytes, size, info))
        check(info.imageCount > options.arrayIndex);
    else
        check(options.arrayIndex != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    checkWithOptions(bytes.get(), size);

    Image::Picture picture;
    std::string error;
    if (!Image::decodeBmp(bytes.get(), size, picture, &error))
    {
        check(!error.empty() && error != "No error." && error.back() == '.');
        check(picture.empty() && picture.rgba() == nullptr && picture.byteSize() == 0);
        check(picture.width == 0 && picture.height == 0 && !picture.hasAlpha);
        return 0;
    }
    check(error == "No error.");
    check(picture.width > 0 && picture.height > 0);
    check(int64_t(picture.width) * picture.height <= Image::MAX_PICTURE_PIXELS);
    check(picture.byteSize() == size_t(picture.width) * size_t(picture.height) * 4);
    check(picture.rgba() != nullptr);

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

    // A second decode of the same bytes gives the same picture.
    Image::Picture again;
    check(Image::decodeBmp(bytes.get(), size, again));
    check(again.width == picture.width && again.height == picture.height);
    check(std::memcmp(again.rgba(), rgba, picture.byteSize()) == 0);
    return 0;
}
