// Feeds arbitrary bytes to Image::Bmp::read through an in-memory file, and
// checks what a successful read promises: sizes that agree, arrays that hold
// every byte they claim, red-first copies of 24- and 32-bit pixels, and a
// file written from the result that reads back to the same pixels.
#include <viewer/image/Bmp.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Files that live only in memory, reached through their /proc path since
// read() and save() take file names.
struct MemFile
{
    int fd;
    std::string path;

    explicit MemFile(const char* name) : fd(memfd_create(name, 0))
    {
        if (fd < 0)
            std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }

    void fill(const uint8_t* bytes, size_t size) const
    {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes, size, 0) != ssize_t(size))
            std::abort();
    }
};

const MemFile& input()
{
    static const MemFile file("bmp-in");
    return file;
}

const MemFile& output()
{
    static const MemFile file("bmp-out");
    return file;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Pictures larger than this are only spot-checked and not written back.
const int CHECK_LIMIT = 1 << 16;
const int ROUND_TRIP_LIMIT = 1 << 16;
const int LARGE_RLE8 = 1 << 22;

void checkLoaded(const Image::Bmp& bmp)
{
    const int size = bmp.getDataSize();
    check(bmp.getWidth() >= 0 && bmp.getHeight() >= 0 && bmp.getBitCount() >= 8);
    check(int64_t(size) == int64_t(bmp.getWidth()) * bmp.getHeight() * bmp.getBitCount() / 8);
    check(bmp.getData() != nullptr && bmp.getRgbData() != nullptr);
    check(bmp.getErrorMessage() == "No error.");

    const unsigned char* data = bmp.getData();
    const unsigned char* rgb = bmp.getRgbData();
    if (size > 0)
    {
        // The last byte of each array must be there (the sanitizer checks).
        volatile unsigned char last = data[size - 1];
        last = rgb[size - 1];
        (void)last;
    }
    // Byte by byte only where that stays quick: a tiny RLE8 file can declare
    // a picture of hundreds of megabytes.
    const int checked = size < CHECK_LIMIT ? size : CHECK_LIMIT;
    const int channels = bmp.getBitCount() / 8;
    const bool swapped = bmp.getBitCount() == 24 || bmp.getBitCount() == 32;
    for (int i = 0; i < checked; ++i)
    {
        const int inPixel = i % channels;
        const int partner =
            swapped && inPixel != 1 && inPixel < 3 ? i - inPixel + (2 - inPixel) : i;
        check(rgb[i] == data[partner]);
    }
}

void checkRoundTrip(const Image::Bmp& bmp)
{
    const int bits = bmp.getBitCount();
    if ((bits != 8 && bits != 24 && bits != 32) || bmp.getWidth() == 0 || bmp.getHeight() == 0 ||
        bmp.getDataSize() > ROUND_TRIP_LIMIT)
        return;
    Image::Bmp writer;
    check(writer.save(output().path.c_str(), bmp.getWidth(), -bmp.getHeight(), bits / 8,
                      bmp.getRgbData()));
    Image::Bmp back;
    check(back.read(output().path.c_str()));
    check(back.getWidth() == bmp.getWidth() && back.getHeight() == bmp.getHeight());
    check(back.getBitCount() == bits && back.getDataSize() == bmp.getDataSize());
    check(std::memcmp(back.getRgbData(), bmp.getRgbData(), size_t(bmp.getDataSize())) == 0);
}

// An RLE8 picture may be far larger than its file, and one of hundreds of
// megabytes takes the same paths as a small one, only a thousand times
// slower; such inputs are passed over to keep the runs productive.
bool isLargeRle8(const uint8_t* bytes, size_t size)
{
    if (size < 34)
        return false;
    auto word = [bytes](size_t at)
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const int64_t width = int32_t(word(18));
    const int64_t height = int32_t(word(22));
    const int64_t bits = int16_t(uint16_t(bytes[28] | bytes[29] << 8));
    const int64_t pixels = width * (height < 0 ? -height : height);
    return word(30) == 1 && bits >= 8 && pixels > 0 && pixels <= INT32_MAX &&
           pixels * bits / 8 > int64_t(LARGE_RLE8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (isLargeRle8(bytes, size))
        return 0;
    input().fill(bytes, size);

    Image::Bmp bmp;
    if (!bmp.read(input().path.c_str()))
    {
        check(bmp.getData() == nullptr && bmp.getRgbData() == nullptr);
        check(bmp.getDataSize() == 0 && bmp.getWidth() == 0 && bmp.getHeight() == 0);
        check(bmp.getErrorMessage() != "No error.");
        return 0;
    }
    checkLoaded(bmp);

    checkRoundTrip(bmp);
    if (bmp.getDataSize() > CHECK_LIMIT)
        return 0;

    // Copies own their arrays.
    Image::Bmp copy(bmp);
    Image::Bmp assigned;
    assigned = copy;
    check(assigned.getDataSize() == bmp.getDataSize());
    check(std::memcmp(assigned.getRgbData(), bmp.getRgbData(), size_t(bmp.getDataSize())) == 0);
    return 0;
}
