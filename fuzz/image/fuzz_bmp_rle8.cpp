// Feeds arbitrary RLE8 streams to Image::Bmp::decodeRLE8 with an output of a
// size taken from the input, in arrays exactly as long as stated so that the
// sanitizers catch any step past either end, and compares the result with a
// plain byte-at-a-time decoder of the same rules.
#include <viewer/image/Bmp.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

const unsigned char UNTOUCHED = 0xA5;
const size_t MAX_OUTPUT = 1 << 16;

bool referenceDecode(const uint8_t* in, size_t n, std::vector<unsigned char>& out)
{
    size_t i = 0;
    size_t o = 0;
    while (i + 1 < n)
    {
        const unsigned count = in[i];
        const unsigned code = in[i + 1];
        if (count > 0)
        {
            for (unsigned k = 0; k < count; ++k)
            {
                if (o == out.size())
                    return false;
                out[o++] = (unsigned char)code;
            }
            i += 2;
        }
        else if (code == 0)
            i += 2;
        else if (code == 1)
            return true;
        else if (code == 2)
            i += 4;
        else
        {
            for (unsigned k = 0; k < code; ++k)
            {
                if (i + 2 + k >= n || o == out.size())
                    return false;
                out[o++] = in[i + 2 + k];
            }
            i += 2 + code + (code & 1);
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes give the output size; the rest is the stream.
    const size_t outputSize = (size_t(bytes[0]) | size_t(bytes[1]) << 8) % MAX_OUTPUT;
    const std::vector<unsigned char> encoded(bytes + 2, bytes + size);

    std::vector<unsigned char> decoded(outputSize, UNTOUCHED);
    std::vector<unsigned char> expected(outputSize, UNTOUCHED);
    // A zero-length vector may hold no array at all; the decoder needs one.
    unsigned char none = 0;
    const bool result =
        Image::Bmp::decodeRLE8(encoded.empty() ? &none : encoded.data(), int(encoded.size()),
                               decoded.empty() ? &none : decoded.data(), int(decoded.size()));
    const bool expectedResult = referenceDecode(encoded.data(), encoded.size(), expected);
    if (result != expectedResult || decoded != expected)
        __builtin_trap();
    return 0;
}
