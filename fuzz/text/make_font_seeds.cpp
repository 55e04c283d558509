// Writes the descriptor fuzzers' seed corpora: the fixture font in the four formats, and short
// descriptors in the styles real tools write; the JSON fuzzer gets the JSON ones.
//
// Usage: make_font_seeds SEEDS_DIR   (writes SEEDS_DIR/fuzz_font_descriptor/<seed> and
//                                     SEEDS_DIR/fuzz_font_json/<seed>)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FontFixtures.h"

namespace
{

// Creates or overwrites the file at path, and returns true only when it opened, took every byte
// and closed without an error.
bool write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that it also runs after a short write. Its result
    // counts because buffered bytes may reach the disk only then, so a full disk can first show up
    // here.
    return std::fclose(f) == 0 && ok;
}

// Takes the characters without a terminating NUL, so a text seed ends at its last character. The
// text, XML and JSON writers need this step, while writeBinary's result goes into the table
// directly.
std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_font_seeds SEEDS_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_font_descriptor";
    const std::filesystem::path jsonDir = std::filesystem::path(argv[1]) / "fuzz_font_json";
    // This overload throws when a directory cannot be made, which ends the program before any seed
    // is written; a directory that already exists is fine.
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(jsonDir);

    // A variant with two pages, the packed flag, and one glyph each with its own channel and page.
    // The indexes below need smallFont to hold at least three glyphs.
    FontModel twoPages = smallFont();
    twoPages.pages = {"sub/a_0.png", "a_1.tga"};
    twoPages.packed = 1;
    twoPages.glyphs[1].chnl = 4;
    twoPages.glyphs[2].page = 1;
    FontModel field = smallFont();
    field.fieldType = "msdf";
    field.distanceRange = "4";
    // The extension in a name matters, since the loop below picks the JSON fuzzer's seeds by it.
    // The handwritten entries depart from what the writers emit: styles.fnt announces 99 chars but
    // has three, and odd.json starts with a byte order mark, puts kernings before chars and gives
    // one id as a string.
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
    } seeds[] = {
        {"small.fnt", bytesOf(writeText(smallFont()))},
        {"small.xml", bytesOf(writeXml(smallFont()))},
        {"small.bin", writeBinary(smallFont())},
        {"packed.fnt", bytesOf(writeText(twoPages))},
        {"packed.xml", bytesOf(writeXml(twoPages))},
        {"packed.bin", writeBinary(twoPages)},
        {"styles.fnt",
         bytesOf("info face=\"Styled\" padding=2,2,2,2\r\n"
                 "common lineHeight=20\tbase=15  scaleW=64 scaleH=32 pages=2\r\n"
                 "\r\n# comment line\r\npage id=0 file=\"a 0.png\"\r\npage id=1 file=b.png\r\n"
                 "chars count=99\r\nchar id=  0 x=  0 y=0 width=9 height=13 xoffset=-2 "
                 "yoffset=-1 xadvance=7.5 page=0 chnl=15 letter=\"\"\"\r\n"
                 "char id=92 letter=\"\\\" x=1\r\nchar id=61 letter=\"=\" x=2.49\r\n"
                 "kerning first=0 second=92 amount=-1\r\n")},
        {"small.json", bytesOf(writeJson(smallFont()))},
        {"packed.json", bytesOf(writeJson(twoPages))},
        {"field.json", bytesOf(writeJson(field))},
        {"field.fnt", bytesOf(writeText(field))},
        {"field.xml", bytesOf(writeXml(field))},
        {"odd.json",
         bytesOf("\xEF\xBB\xBF {\"kernings\":[{\"first\":65,\"second\":66,\"amount\":-1.5}],"
                 "\"chars\":[{\"id\":\"65\",\"x\":1e1,\"char\":\"\\u0041\",\"n\":{\"x\":[2]}},"
                 "{\"id\":66,\"page\":true}],\"pages\":[\"a \\\"b\\\".png\",null],"
                 "\"info\":{\"padding\":[1,2,3,4]},\"common\":{\"scaleW\":8,\"scaleH\":8.5},"
                 "\"distanceField\":{\"distanceRange\":\"2.5\",\"fieldType\":\"sdf\"}}")},
        {"entities.xml",
         bytesOf("<?xml version=\"1.0\"?><!-- c --><font><common scaleW='8' scaleH=\"8\"/>"
                 "<pages><page id=\"0\" file=\"&amp;&#x41;&#66;&quot;.png\"/></pages>"
                 "<chars count=\"1\"><char id=\"60\" letter=\"&lt;\" x=\"1\"/></chars></font>")},
    };
    bool ok = true;
    for (const auto& seed : seeds)
    {
        // The call stands to the left of && so that one failed write does not skip the remaining
        // seeds; ok stays false once any write has failed.
        ok = write(dir / seed.name, seed.bytes) && ok;
        // Sends a second copy of small, packed, field and odd to the JSON fuzzer's directory.
        if (std::string(seed.name).find(".json") != std::string::npos)
            ok = write(jsonDir / seed.name, seed.bytes) && ok;
    }
    if (!ok)
        std::fprintf(stderr, "make_font_seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
