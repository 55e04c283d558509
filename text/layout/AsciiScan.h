// AsciiScan: past a run of ASCII bytes eight at a time, for the scans that look only at what
// lies beyond ASCII. Private to the library.
#ifndef VIEWER_TEXT_ASCII_SCAN_H
#define VIEWER_TEXT_ASCII_SCAN_H

#include <cstdint>
#include <cstring>

namespace viewer
{

// The first byte in [p, end) at or above 0x80, or end.
inline const char* skipAscii(const char* p, const char* end)
{
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    while (end - p >= 8)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        if ((word & HIGH_BITS) != 0)
            break;
        p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

} // namespace viewer

#endif // VIEWER_TEXT_ASCII_SCAN_H
