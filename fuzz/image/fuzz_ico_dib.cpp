// Feeds arbitrary bytes to Image::probeIco, Image::decodeIco (the default entry and each
// index the directory has, up to a few) and Image::decodeDib, held in an array exactly as long
// as the input, and checks what a result promises: success with a picture of width * height
// * 4 bytes whose alpha agrees with hasAlpha, or failure with an empty picture and a reason;
// probeIco and decodeIco agree on whether the directory is sound.
#include <viewer/image/Picture.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkResult(bool ok, const std::string& error, const Image::Picture& picture)
{
    if (!ok)
    {
        check(!error.empty() && error != "No error." && error.back() == '.');
        check(picture.empty() && picture.width == 0 && picture.height == 0);
        return;
    }
    check(error == "No error.");
    check(picture.width > 0 && picture.height > 0);
    check(int64_t(picture.width) * picture.height <= Image::MAX_PICTURE_PIXELS);
    check(picture.byteSize() == size_t(picture.width) * size_t(picture.height) * 4);
    unsigned alphaAnd = 255;
    unsigned sum = 0;
    for (size_t i = 0; i < picture.byteSize(); i += 4)
    {
        sum += picture.rgba()[i] + picture.rgba()[i + 1] + picture.rgba()[i + 2];
        alphaAnd &= picture.rgba()[i + 3];
    }
    check(picture.hasAlpha == (alphaAnd != 255));
    if (sum == 0xFFFFFFFFu)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);

    std::vector<Image::IcoEntry> entries;
    std::string error;
    const bool directory = Image::probeIco(bytes.get(), size, entries, &error);
    check(!directory || (!entries.empty() && entries.size() <= size_t(Image::MAX_ICON_ENTRIES)));

    Image::Picture picture;
    const bool ok = Image::decodeIco(bytes.get(), size, picture, &error);
    checkResult(ok, error, picture);
    check(directory || !ok);
    for (int i = 0; i < int(entries.size()) && i < 4; ++i)
    {
        checkResult(Image::decodeIco(bytes.get(), size, picture, &error, i), error, picture);
        if (picture.width > 0)
            check(entries[size_t(i)].width > 0 && entries[size_t(i)].height > 0);
    }

    checkResult(Image::decodeDib(bytes.get(), size, picture, &error), error, picture);
    return 0;
}
