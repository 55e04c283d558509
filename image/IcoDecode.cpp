// decodeIco and probeIco: Windows icon and cursor files, a directory of images that are each
// a PNG or a bitmap without its file header (an XOR image of twice the height's worth of
// header, then a 1-bit AND mask).
#include "Picture.h"

#include "BmpHeader.h"
#include "BmpLayout.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Image
{

namespace
{

// Three 16-bit fields: a zero, the type and the number of entries.
const size_t DIRECTORY_HEADER = 6;
const size_t DIRECTORY_ENTRY = 16;
const uint16_t TYPE_ICON = 1;
const uint16_t TYPE_CURSOR = 2;

// Once readDirectory has succeeded, offset and size mark a non-empty range inside the file, so the
// decoders can use it without checking again.
struct Slot
{
    IcoEntry entry;
    size_t offset = 0;
    size_t size = 0;
};

// The directory, checked: every image inside the file, after the directory, apart from the
// others.
const char* readDirectory(const unsigned char* bytes, size_t size, std::vector<Slot>& slots)
{
    if (!bytes && size > 0)
        return "No bytes to decode (NULL pointer).";
    if (size < DIRECTORY_HEADER || readU16(bytes) != 0 ||
        (readU16(bytes + 2) != TYPE_ICON && readU16(bytes + 2) != TYPE_CURSOR))
        return "Not an icon or cursor file.";
    const size_t count = readU16(bytes + 4);
    if (count == 0)
        return "The icon directory has no entries.";
    if (count > size_t(MAX_ICON_ENTRIES))
        return "The icon directory has more than 256 entries.";
    // Three entries end at 6 + 3 * 16 = 54, the lowest offset an image may then have.
    const size_t directoryEnd = DIRECTORY_HEADER + count * DIRECTORY_ENTRY;
    if (directoryEnd > size)
        return "The icon directory is cut off.";
    slots.assign(count, Slot());
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* e = bytes + DIRECTORY_HEADER + i * DIRECTORY_ENTRY;
        Slot& slot = slots[i];
        slot.size = readU32(e + 8);
        slot.offset = readU32(e + 12);
        // The length is compared with what is left after the offset, because a sum of the two
        // could wrap where size_t has 32 bits. The offset must be tested against size first, or
        // that subtraction would wrap.
        if (slot.size == 0 || slot.offset < directoryEnd || slot.offset > size ||
            slot.size > size - slot.offset)
            return "An icon image lies outside the file or inside its directory.";
        // The directory's own idea of the size (0 means 256), unless the image says better.
        slot.entry.width = e[0] ? e[0] : 256;
        slot.entry.height = e[1] ? e[1] : 256;
        slot.entry.bitDepth = readU16(e + 6);
        const unsigned char* image = bytes + slot.offset;
        int width = 0, height = 0, depth = 0;
        Layout layout;
        if (pngSize(image, slot.size, width, height, depth))
        {
            slot.entry = IcoEntry{width, height, depth, true};
        }
        else if (!parseLayout(image, slot.size, 0, 0, layout) && layout.height >= 2)
        {
            // The header counts the mask's rows as well, so 32 x 64 is listed as 32 x 32. When
            // neither header can be read, the directory's values stay, and the image is refused
            // only if it is the one decoded.
            slot.entry = IcoEntry{layout.width, layout.height / 2, layout.bitCount, false};
        }
    }
    std::vector<std::pair<size_t, size_t>> spans;
    for (const Slot& slot : slots)
        spans.emplace_back(slot.offset, slot.size);
    // Once sorted by offset, only neighbours need comparing. Spans (38, 100) and (120, 50)
    // overlap, as 120 - 38 = 82 is less than 100. Two entries sharing one offset are refused too,
    // since no size is zero.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
    {
        if (spans[i].first - spans[i - 1].first < spans[i - 1].second)
            return "Two icon images overlap.";
    }
    return nullptr;
}

// The AND mask of a bitmap entry gives alpha: a 1 bit is transparent.
void applyMask(const unsigned char* mask, size_t maskBytes, const Layout& l, Picture& picture)
{
    // One bit a pixel, rows padded to 4 bytes: a width of 16 takes 4 bytes and 33 takes 8.
    const size_t stride = (size_t(l.width) + 31) / 32 * 4;
    if (maskBytes < stride * size_t(l.height))
        return; // no mask: opaque
    for (int y = 0; y < l.height; ++y)
    {
        // Mask rows are stored in the same direction as the colour rows, so a bottom-up bitmap's
        // first mask row belongs to the last picture row.
        const unsigned char* bits = mask + size_t(y) * stride;
        unsigned char* row =
            picture.rgba() + size_t(l.topDown ? y : l.height - 1 - y) * size_t(l.width) * 4;
        // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
        for (int x = 0; x < l.width; ++x)
            row[size_t(x) * 4 + 3] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
}

// Whether any alpha byte is above 0: wide ORs over the pixels, a block at a time, so that
// an icon with alpha (the usual kind) is known from its first pixels.
bool anyAlphaSet(const Picture& picture)
{
    // Each 8-byte word holds two RGBA pixels. The 0xFF000000 test relies on little-endian loads,
    // which put a pixel's fourth byte in the top bits of its half.
    const unsigned char* p = picture.rgba();
    const size_t size = picture.byteSize();
    const size_t block = 1024;
    uint64_t all = 0;
    size_t i = 0;
    while (i + 32 <= size)
    {
        uint64_t or4[4] = {};
        for (const size_t end = std::min(size, i + block); i + 32 <= end; i += 32)
        {
            for (size_t k = 0; k < 4; ++k)
            {
                uint64_t w;
                std::memcpy(&w, p + i + 8 * k, 8);
                or4[k] |= w;
            }
        }
        all |= or4[0] | or4[1] | or4[2] | or4[3];
        // The shift folds the second pixel's alpha onto the first's, so one mask tests both. It
        // runs once per block of 256 pixels, not once per word.
        if ((all | all >> 32) & 0xFF000000u)
            return true;
    }
    // At most seven pixels remain, each loaded into the low half of the word.
    for (; i < size; i += 4)
    {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        all |= w;
    }
    return ((all | all >> 32) & 0xFF000000u) != 0;
}

// A 32-bit image with any alpha above 0 keeps its own alpha and its mask is ignored. Otherwise the
// decoded alpha is replaced by the mask's.
const char* decodeBitmapEntry(const unsigned char* image, size_t size, Picture& picture)
{
    Layout layout;
    if (const char* error = parseLayout(image, size, 0, 0, layout))
        return error;
    // The mask is located below from the size of plain rows, which holds for no other coding.
    if (layout.coding != Coding::Rows)
        return "Icon bitmaps must be uncompressed.";
    if (layout.height < 2)
        return "An icon bitmap's height must count its mask too.";
    // Halved before decodePixels, so that it decodes the colour rows alone and the picture gets
    // the icon's real height.
    layout.height /= 2;
    // An icon's fourth byte is alpha, whatever its header.
    if (layout.bitCount == 32 && layout.masks[3] == 0)
        layout.masks[3] = 0xFF000000u;
    if (const char* error = decodePixels(image, size, layout, picture, false))
        return error;

    if (layout.bitCount == 32 && anyAlphaSet(picture))
        return nullptr; // its own alpha, and hasAlpha set from it by decodePixels

    // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, which take 52 bytes. The mask
    // starts after the last colour row.
    const size_t stride = (size_t(layout.width) * size_t(layout.bitCount) + 31) / 32 * 4;
    const size_t maskAt = layout.pixelOffset + stride * size_t(layout.height);
    // Opaque first, because applyMask writes nothing when the mask is too short.
    for (size_t i = 3; i < picture.byteSize(); i += 4)
        picture.rgba()[i] = 255;
    if (maskAt < size)
        applyMask(image + maskAt, size - maskAt, layout, picture);
    // The AND stays 255 only if every alpha byte is 255; one transparent pixel clears it.
    unsigned alphaAnd = 255;
    for (size_t i = 3; i < picture.byteSize(); i += 4)
        alphaAnd &= picture.rgba()[i];
    picture.hasAlpha = alphaAnd != 255;
    return nullptr;
}

// An index of -1 asks for the best image; other values pick an entry in directory order.
const char* decode(const unsigned char* bytes, size_t size, Picture& picture, int index)
{
    std::vector<Slot> slots;
    if (const char* error = readDirectory(bytes, size, slots))
        return error;
    if (index < -1 || index >= int(slots.size()))
        return "The icon has no image of that index.";
    // The largest area wins, then the greater depth, and a full tie keeps the earlier entry. Of 48
    // x 48 at 8 bits, 48 x 48 at 32 and 32 x 32 at 32, the second is taken.
    if (index == -1)
    {
        index = 0;
        for (size_t i = 1; i < slots.size(); ++i)
        {
            const IcoEntry& best = slots[size_t(index)].entry;
            const IcoEntry& e = slots[i].entry;
            const int64_t area = int64_t(e.width) * e.height;
            const int64_t bestArea = int64_t(best.width) * best.height;
            if (area > bestArea || (area == bestArea && e.bitDepth > best.bitDepth))
                index = int(i);
        }
    }
    const Slot& slot = slots[size_t(index)];
    const unsigned char* image = bytes + slot.offset;
    // The signature alone decides, so a PNG with a bad header gets a PNG refusal. The zeros waive
    // the size comparison: the picture takes the PNG's own size, whatever the directory says.
    if (hasPngSignature(image, slot.size))
        return decodePngPayload(image, slot.size, 0, 0, picture);
    return decodeBitmapEntry(image, slot.size, picture);
}

} // namespace

// On failure entries is left as it was. On success it follows directory order, so a position in it
// is a valid index for decodeIco.
bool probeIco(const unsigned char* bytes, std::size_t size, std::vector<IcoEntry>& entries,
              std::string* error)
{
    std::vector<Slot> slots;
    const char* failure = readDirectory(bytes, size, slots);
    if (error)
        *error = failure ? failure : "No error.";
    if (failure)
        return false;
    entries.clear();
    for (const Slot& slot : slots)
        entries.push_back(slot.entry);
    return true;
}

bool decodeIco(const unsigned char* bytes, std::size_t size, Picture& picture, std::string* error,
               int index)
{
    const char* failure = decode(bytes, size, picture, index);
    // Decoding may have failed after the picture was allocated, so what it holds is dropped.
    if (failure)
        picture.clear();
    if (error)
        *error = failure ? failure : "No error.";
    return failure == nullptr;
}

} // namespace Image
