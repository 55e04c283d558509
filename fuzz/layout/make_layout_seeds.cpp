// make_layout_seeds DIR: writes the layout fuzzer's seeds into DIR/fuzz_text_layout: eight style
// bytes, then a text of each kind the layout treats apart.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_layout_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_text_layout";
    std::error_code error;
    // The error_code overload keeps a failure here from throwing.
    std::filesystem::create_directories(dir, error);
    // Several literals are split right after a hex escape because such an escape takes in as many
    // hex digits as follow: "\xAD" joined to "AB" would be read as one oversized number.
    const char* const texts[] = {
        "AB AB-AB\xC2\xAD"
        "AB\tB\r\nA\xE2\x80\xA8"
        "B",
        "B \xD7\x90\xD7\x91 (B) \xD8\xA8\xD8\xA8\xD8\xA8 \xD9\x84\xD8\xA7",
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE3\x80\x82\xE2\x80\x8B"
        "A\xC2\xA0"
        "B",
        "[#FF0000]AB[]B [[A [#12345678]B",
        "\xE2\x80\xAB"
        "A\xE2\x80\xAE"
        "B\xE2\x80\xAC\xE2\x81\xA6"
        "C\xE2\x81\xA9\xCC\x81\xF0\x9F\x91\x8D\xE2\x80\x8D\xF0\x9F\x91\x8D",
        "\xFF\xC3(\xED\xA0\x80 A",
    };
    const unsigned char styles[][8] = {{4, 0, 0, 0, 0, 0, 0, 0},     {3, 15, 2, 2, 6, 1, 1, 0},
                                       {2, 4, 1, 3, 133, 128, 2, 1}, {5, 3, 128, 1, 7, 3, 0, 2},
                                       {0, 0, 2, 0, 0, 0, 0, 0},     {1, 2, 0, 0, 2, 0, 4, 5}};
    // The count runs on across both loops, so six styles by six texts give seed0 to seed35; style
    // 2 with text 3 is seed15.
    int n = 0;
    for (const unsigned char* style : styles)
    {
        for (const char* text : texts)
        {
            // Binary mode keeps the line breaks inside the texts byte for byte on every platform.
            std::ofstream out(dir / ("seed" + std::to_string(n++)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(style), 8);
            out << text;
        }
    }
    return 0;
}
