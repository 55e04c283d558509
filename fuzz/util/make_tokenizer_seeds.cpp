// Writes the tokenizer fuzzer's seed corpus: descriptor lines and fields with the delimiter
// sets the parser uses ("\n", the blanks, "="), in the fuzzer's layout (a count byte, the
// delimiters, the text).
//
// Usage: make_tokenizer_seeds SEEDS_DIR   (writes SEEDS_DIR/fuzz_tokenizer/<seed>)
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

bool write(const std::filesystem::path& path, const std::string& delimiters,
           const std::string& text)
{
    std::string bytes(1, static_cast<char>(delimiters.size()));
    bytes += delimiters + text;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_tokenizer_seeds SEEDS_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_tokenizer";
    std::filesystem::create_directories(dir);
    const std::string blanks(" \t\v\n\r\f");
    const struct
    {
        const char* name;
        std::string delimiters, text;
    } seeds[] = {
        {"lines", "\n",
         "\ninfo face=\"Courier New\" size=20\ncommon lineHeight=20 base=15 scaleW=256\n\n"},
        {"crlf-words", blanks,
         "char id=65   x=95\ty=40 width=10 height=10 xoffset=0 yoffset=5 xadvance=10\r\n"},
        {"field", "=", "==scaleW==256=x"},
        {"quotes", blanks, "page id=0 file=\"a b.png\" letter=\"\"\" letter=\" \""},
        {"nul", std::string("\0=", 2), std::string("a\0b==c\0", 7)},
        {"repeats", "aab", "banana bread"},
    };
    bool ok = true;
    for (const auto& seed : seeds)
        ok = write(dir / seed.name, seed.delimiters, seed.text) && ok;
    if (!ok)
        std::fprintf(stderr, "make_tokenizer_seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
