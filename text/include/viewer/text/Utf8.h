// Utf8: one step of strict UTF-8 decoding over NUL-terminated text.
//
//     for (const char* p = text; *p != '\0';)
//         const long cp = decodeUtf8(p); // UTF8_INVALID for an ill-formed sequence
//
// Well-formed means RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF. An
// ill-formed sequence yields UTF8_INVALID once for its maximal subpart (the longest start of a
// well-formed sequence, or one byte), the way Unicode recommends replacing it. The terminator is
// never a continuation byte, so a sequence cut short by it ends there and the terminator is left
// for the caller: nothing past it is read.
#ifndef VIEWER_TEXT_UTF8_H
#define VIEWER_TEXT_UTF8_H

namespace viewer
{

constexpr long UTF8_INVALID = -1;

inline long decodeUtf8(const char*& p)
{
    const unsigned char lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80)
        return lead;
    int continuations = 0;
    long cp = 0;
    unsigned char low = 0x80; // the range the first continuation byte must lie in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        continuations = 1;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        continuations = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        continuations = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
        return UTF8_INVALID; // a continuation byte, C0, C1 or F5 to FF
    for (int i = 0; i < continuations; ++i)
    {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b < low || b > high)
            return UTF8_INVALID; // the byte is not consumed: it starts the next step
        cp = cp << 6 | (b & 0x3F);
        ++p;
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

} // namespace viewer

#endif // VIEWER_TEXT_UTF8_H
