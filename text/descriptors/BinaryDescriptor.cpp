// The binary format, version 3: a "BMF" header and typed blocks of little-endian records.
#include <cstdint>
#include <cstring>

#include "DescriptorBuilder.h"
#include "DescriptorReaders.h"

namespace viewer
{

namespace
{

constexpr std::size_t BINARY_HEADER = 4;     // "BMF" and the version byte
constexpr std::size_t BLOCK_HEADER = 5;      // type byte and 32-bit little-endian length
constexpr std::size_t INFO_MINIMUM = 14;     // the fixed fields before the face name
constexpr std::size_t COMMON_SIZE = 15;      //
constexpr std::size_t CHARACTER_RECORD = 20; //
constexpr std::size_t KERNING_RECORD = 10;   //

unsigned readU16(const unsigned char* p)
{
    // The low byte comes first: the bytes 0x34 0x12 give 0x1234, which is 4660.
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

short readS16(const unsigned char* p)
{
    // Going through the 16-bit types turns the upper half of the range negative: the bytes 0xFF
    // 0xFF read as 65535 and become -1.
    return static_cast<short>(static_cast<std::int16_t>(static_cast<std::uint16_t>(readU16(p))));
}

std::uint32_t readU32(const unsigned char* p)
{
    // Each byte is widened before it is shifted. As a plain int, a top byte of 0x80 or more
    // shifted by 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The face name ends at its terminator or at the block's end.
void readInfoBlock(const unsigned char* p, std::size_t size, FontDescriptor& font)
{
    FontInfo& info = font.info;
    // Starting from a fresh FontInfo keeps a second info block from mixing with values of an
    // earlier one.
    info = FontInfo();
    info.size = readS16(p);
    info.smooth = (p[2] & 0x01) != 0 ? 1 : 0;
    info.unicode = (p[2] & 0x02) != 0 ? 1 : 0;
    info.italic = (p[2] & 0x04) != 0 ? 1 : 0;
    info.bold = (p[2] & 0x08) != 0 ? 1 : 0;
    info.charset = std::to_string(p[3]);
    info.stretchH = static_cast<int>(readU16(p + 4));
    info.aa = p[6];
    for (int i = 0; i < 4; ++i)
        info.padding[i] = p[7 + i];
    info.spacing[0] = p[11];
    info.spacing[1] = p[12];
    info.outline = p[13];
    const char* name = reinterpret_cast<const char*>(p + INFO_MINIMUM);
    std::size_t length = 0;
    // The size counts the fixed fields too, hence the sum. A block of 18 bytes that ends in "Sans"
    // without a terminator gives four characters and reads nothing beyond them.
    while (INFO_MINIMUM + length < size && name[length] != '\0')
        ++length;
    info.face.assign(name, length);
}

void readCommonBlock(const unsigned char* p, FontDescriptor& font)
{
    font.hasCommon = true;
    font.lineHeight = static_cast<int>(readU16(p));
    font.base = static_cast<int>(readU16(p + 2));
    font.scaleW = static_cast<int>(readU16(p + 4));
    font.scaleH = static_cast<int>(readU16(p + 6));
    font.pages = static_cast<int>(readU16(p + 8));
    // Only the top bit of this byte is kept, stored as 0 or 1 like the flags of the info block.
    font.packed = (p[10] & 0x80) != 0 ? 1 : 0;
    font.alphaChnl = p[11];
    font.redChnl = p[12];
    font.greenChnl = p[13];
    font.blueChnl = p[14];
}

bool readPagesBlock(const unsigned char* p, std::size_t size, FontDescriptor& font,
                    std::string& error)
{
    // With a zero as the last byte, strlen below stops inside the block for each name. An empty
    // block passes and names no page.
    if (size > 0 && p[size - 1] != 0)
    {
        error = "A page name in the binary descriptor is not terminated.";
        return false;
    }
    long long id = 0;
    // A page's id is its position in the list: the names "a" and "b" take bytes 0 to 3 and become
    // pages 0 and 1. An empty name takes one byte and still uses up an id.
    for (std::size_t at = 0; at < size; ++id)
    {
        const std::size_t length = std::strlen(reinterpret_cast<const char*>(p + at));
        putPage(font, id, std::string(reinterpret_cast<const char*>(p + at), length));
        at += length + 1;
    }
    return true;
}

void readCharactersBlock(const unsigned char* p, std::size_t size, FontDescriptor& font)
{
    // The caller has refused lengths that are not a multiple of the record size, so no partial
    // record is left over here.
    for (std::size_t at = 0; at + CHARACTER_RECORD <= size; at += CHARACTER_RECORD)
    {
        const unsigned char* r = p + at;
        const std::uint32_t id = readU32(r);
        // The id is compared while still unsigned, before the cast to int could make a large one
        // negative. Such a record is skipped and the ones after it are still read.
        if (id > MAX_CHARACTER_ID)
            continue;
        BitmapCharacter glyph;
        // Positions and sizes are unsigned in the file but short in the glyph: 40000 is stored as
        // 32767 instead of wrapping to a negative number. The offsets and the advance below are
        // signed already and fit as they are.
        glyph.x = clampToShort(readU16(r + 4));
        glyph.y = clampToShort(readU16(r + 6));
        glyph.width = clampToShort(readU16(r + 8));
        glyph.height = clampToShort(readU16(r + 10));
        glyph.xoffset = readS16(r + 12);
        glyph.yoffset = readS16(r + 14);
        glyph.xadvance = readS16(r + 16);
        glyph.page = r[18];
        glyph.chnl = r[19];
        put(font.characters, static_cast<int>(id), glyph);
    }
}

void readKerningBlock(const unsigned char* p, std::size_t size, FontDescriptor& font)
{
    for (std::size_t at = 0; at + KERNING_RECORD <= size; at += KERNING_RECORD)
    {
        const std::uint32_t first = readU32(p + at);
        const std::uint32_t second = readU32(p + at + 4);
        if (first > MAX_CHARACTER_ID || second > MAX_CHARACTER_ID)
            continue;
        // The amount follows the two 4-byte ids. It is a whole number, so this format writes no
        // kerning fractions.
        put(font.kernings, std::make_pair(static_cast<int>(first), static_cast<int>(second)),
            readS16(p + at + 8));
    }
}

} // namespace

// Checks the version, then walks the blocks in the order the file has them. On a fault it returns
// false with the reason in error, and what earlier blocks wrote stays in the font.
bool readBinaryDescriptor(const unsigned char* bytes, std::size_t size, FontDescriptor& font,
                          std::string& error)
{
    // The length is tested first because the version is read from the fourth byte.
    if (size < BINARY_HEADER)
    {
        error = "The binary descriptor ends inside its header.";
        return false;
    }
    if (bytes[3] != 3)
    {
        error = "Binary descriptor version " + std::to_string(bytes[3]) +
                " is not supported (only version 3 is).";
        return false;
    }
    for (std::size_t at = BINARY_HEADER; at < size;)
    {
        // The loop condition keeps at below size, so this subtraction cannot wrap below zero.
        if (size - at < BLOCK_HEADER)
        {
            error = "The binary descriptor ends inside a block header.";
            return false;
        }
        const unsigned type = bytes[at];
        const std::uint32_t length = readU32(bytes + at + 1);
        at += BLOCK_HEADER;
        // The length comes from the file and can be close to 4 GB, so it is compared with what
        // remains instead of being added to the position, a sum that could overflow. In a file of
        // 20 bytes a first block starts its data at 9, so a length of 12 is refused because 11
        // bytes remain.
        if (length > size - at)
        {
            error =
                "Block " + std::to_string(type) + " of the binary descriptor runs past its end.";
            return false;
        }
        const unsigned char* block = bytes + at;
        switch (type)
        {
        case 1:
            // The info and common blocks have a least length, not an exact one: a longer block is
            // accepted and its surplus bytes are passed over.
            if (length < INFO_MINIMUM)
            {
                error = "The info block of the binary descriptor is too short.";
                return false;
            }
            readInfoBlock(block, length, font);
            break;
        case 2:
            if (length < COMMON_SIZE)
            {
                error = "The common block of the binary descriptor is too short.";
                return false;
            }
            readCommonBlock(block, font);
            break;
        case 3:
            if (!readPagesBlock(block, length, font, error))
                return false;
            break;
        case 4:
            if (length % CHARACTER_RECORD != 0)
            {
                error = "The chars block of the binary descriptor is not a whole number of "
                        "20-byte records.";
                return false;
            }
            readCharactersBlock(block, length, font);
            // The count is what the block holds, including records skipped for their id: 60 bytes
            // count as 3.
            font.characterCount = static_cast<int>(length / CHARACTER_RECORD);
            break;
        case 5:
            if (length % KERNING_RECORD != 0)
            {
                error = "The kerning block of the binary descriptor is not a whole number of "
                        "10-byte records.";
                return false;
            }
            readKerningBlock(block, length, font);
            break;
        default:
            break; // a block of a later version: skipped whole
        }
        // The step is the length the block declares, whatever its reader used, so the next header
        // is found even after an unknown type.
        at += length;
    }
    return true;
}

} // namespace viewer
