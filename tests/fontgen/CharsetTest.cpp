// Characters by name (--text, --chars-file) alone and with --chars, text that is not UTF-8, the
// closing line's list of what no face has, and faces of a collection by --face-index.
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;
const std::string mono = FONTGEN_BUILT_IN_FACE;

// Binary mode keeps the CR LF pairs and the stray bytes of the cases as they are. The stream is a
// temporary, so the file is flushed and closed before the generator is started on it.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FontgenCharset, TextAndFilesNameTheCharactersAloneOrBesideRanges)
{
    const std::string dir = outputDir();
    // A byte-order mark, line ends of both kinds, a repeat, and three bytes for the euro sign.
    writeBytes(dir + "/chars.txt", "\xEF\xBB\xBF"
                                   "AB\r\nC\nA\xE2\x82\xAC\n");
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        // Compared as a set, so order and repeats do not matter. Id 0 is expected in every font
        // although no case asks for it. Ranges are in decimal here: 48-50 gives the digits '0' to
        // '2'.
        std::set<int> ids;
    } cases[] = {
        {"--text alone", {"--text", "H\xC3\xA9\xE2\x82\xAC"}, {0, 'H', 0xE9, 0x20AC}},
        {"--chars-file alone", {"--chars-file", dir + "/chars.txt"}, {0, 'A', 'B', 'C', 0x20AC}},
        {"--chars and --text", {"--chars", "48-50", "--text", "A"}, {0, '0', '1', '2', 'A'}},
        {"all three",
         {"--text", "z", "--chars-file", dir + "/chars.txt", "--chars", "48"},
         {0, '0', 'A', 'B', 'C', 'z', 0x20AC}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--size", "16"};
        // The case's options go between the size and the face, and the output comes last. Each
        // case overwrites the same descriptor, which is read back before the next run.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {sans, dir + "/f.fnt"});
        const Outcome run = fontgen(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ids(parse(readFile(dir + "/f.fnt"))), c.ids);
        EXPECT_NE(run.out.find("; 0 characters not in the face\n"), std::string::npos) << run.out;
    }
}

TEST(FontgenCharset, TextThatIsNotUtf8IsRefusedNamingTheByteAndNothingIsWritten)
{
    const std::string dir = outputDir();
    const struct
    {
        const char* name;
        std::string bytes;
        // The offset, counted from 0, and the value of the byte that starts the bad sequence, not
        // of the byte where decoding breaks down: in x E0 80 AF the E0 at 1 is named, though the
        // 80 after it is what makes the form overlong.
        const char* at;
    } cases[] = {
        {"a cut sequence", "ab\xC3", "byte 2 (0xC3)"},
        {"an overlong NUL", "\xC0\x80", "byte 0 (0xC0)"},
        {"an overlong slash in three bytes", "x\xE0\x80\xAF", "byte 1 (0xE0)"},
        {"a surrogate", "\xED\xA0\x80", "byte 0 (0xED)"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "byte 0 (0xF4)"},
        {"a lone continuation byte", "A\x80", "byte 1 (0x80)"},
        {"a byte never in UTF-8", "\xFF", "byte 0 (0xFF)"},
        {"Latin-1 text", "caf\xE9!", "byte 3 (0xE9)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeBytes(dir + "/bad.txt", c.bytes);
        const Outcome file =
            fontgen({"--size", "16", "--chars-file", dir + "/bad.txt", sans, dir + "/f.fnt"});
        EXPECT_EQ(file.status, 2);
        EXPECT_NE(file.err.find("bad --chars-file '" + dir + "/bad.txt': invalid UTF-8 at " + c.at),
                  std::string::npos)
            << file.err;
        // The same bytes as an argument. This works because no case holds a zero byte, which would
        // end the argument early; the overlong NUL is C0 80. The message gives the offset but,
        // unlike the one for a file, has no name to quote.
        const Outcome text = fontgen({"--size", "16", "--text", c.bytes, sans, dir + "/f.fnt"});
        EXPECT_EQ(text.status, 2);
        EXPECT_NE(text.err.find(std::string("bad --text: invalid UTF-8 at ") + c.at),
                  std::string::npos)
            << text.err;
        EXPECT_FALSE(exists(dir + "/f.fnt"));
    }
    const Outcome missing =
        fontgen({"--size", "16", "--chars-file", dir + "/none.txt", sans, dir + "/f.fnt"});
    // A file that cannot be read ends with status 1, while bad content or a bad option value ends
    // with 2.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
    EXPECT_FALSE(exists(dir + "/f.fnt"));
}

TEST(FontgenCharset, TheClosingLineNamesTheFirstTwentyCharactersNoFaceHas)
{
    const std::string dir = outputDir();
    // DejaVu Sans has no CJK ideographs.
    const Outcome few = fontgen({"--size", "16", "--chars", "65,0x4E00-0x4E02", "--text",
                                 "\xE4\xB8\x80", sans, dir + "/f.fnt"});
    // E4 B8 80 is U+4E00 again, already in the range, so the count is 3 and not 4: a character
    // asked for twice is reported once.
    ASSERT_EQ(few.status, 0) << few.err;
    EXPECT_NE(few.out.find("; 3 characters not in the face (U+4E00, U+4E01, U+4E02)\n"),
              std::string::npos)
        << few.out;
    // With two faces the line says "in none". The range holds 0x100 = 256 ideographs; 20 are
    // listed, which leaves 236, and 66 ('B') is found and so not counted.
    const Outcome many =
        fontgen({"--size", "16", "--chars", "0x4E00-0x4EFF,66", sans, mono, dir + "/g.fnt"});
    ASSERT_EQ(many.status, 0) << many.err;
    std::string first;
    for (int c = 0x4E00; c < 0x4E00 + 20; ++c)
    {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
        first += (first.empty() ? "" : ", ") + std::string(name);
    }
    EXPECT_NE(many.out.find("; 256 in none (" + first + " and 236 more)\n"), std::string::npos)
        << many.out;
}

// Big-endian, as TrueType files store numbers. Each byte passes through uint8_t first: where char
// is signed, 0x80 and above would otherwise extend its sign over the higher bytes. The caller must
// see to it that four bytes lie at the offset.
std::uint32_t readU32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// The inverse of readU32, overwriting four bytes that must exist already. The shifts are 24, 16, 8
// and 0, so 0x00012C40 is stored as 00 01 2C 40.
void putU32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}

// A TrueType collection of the given faces: each face's file placed after the header, on four
// bytes, its table offsets moved by as much.
std::string collectionOf(const std::vector<std::string>& faces)
{
    std::string out = "ttcf";
    // Version 1.0. The length is given because the literal starts with a zero byte and would
    // otherwise make an empty string.
    out += std::string("\x00\x01\x00\x00", 4);
    // Room for the face count at byte 8 and one offset per face from byte 12, filled in below once
    // known. For two faces the header takes 12 + 2 * 4 = 20 bytes.
    out += std::string(4 + 4 * faces.size(), '\0');
    putU32(out, 8, std::uint32_t(faces.size()));
    for (std::size_t k = 0; k < faces.size(); ++k)
    {
        std::string face = faces[k];
        // Rounds the size up to a multiple of four: 20 stays 20, 21 becomes 24. The base is then a
        // multiple of four too, so moving the tables by it keeps their alignment.
        out.resize((out.size() + 3) & ~std::size_t(3), '\0');
        const std::uint32_t base = std::uint32_t(out.size());
        putU32(out, 12 + 4 * k, base);
        // The table count is the 16-bit number at byte 4 of the face. Its table records start at
        // byte 12 and take 16 bytes each, with the table's offset 8 bytes in, so the first offset
        // to move is at byte 20.
        const std::size_t tables = std::uint8_t(face[4]) << 8 | std::uint8_t(face[5]);
        for (std::size_t t = 0; t < tables; ++t)
            putU32(face, 12 + 16 * t + 8, readU32(face, 12 + 16 * t + 8) + base);
        out += face;
    }
    return out;
}

TEST(FontgenCharset, AFaceOfACollectionIsChosenByIndexAndAMissingOneListsThoseThere)
{
    const std::string dir = outputDir();
    const std::string collection = dir + "/two.ttc";
    // The order sets the indices tested below: the sans face is 0, the monospaced one 1.
    writeBytes(collection, collectionOf({readFile(sans), readFile(mono)}));
    for (int index : {0, 1})
    {
        const Outcome run = fontgen({"--size", "16", "--chars", "65-90", "--face-index",
                                     std::to_string(index), collection, dir + "/f.fnt"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Descriptor d = parse(readFile(dir + "/f.fnt"));
        EXPECT_NE(d.lines[0].find(index ? "face=\"DejaVu Sans Mono\"" : "face=\"DejaVu Sans\""),
                  std::string::npos)
            << d.lines[0];
        std::set<int> advances;
        for (const CharRow& c : d.chars)
            advances.insert(c.xadvance);
        // The monospaced face gives every letter one advance.
        EXPECT_EQ(advances.size() == 1, index == 1);
    }
    // A well-formed index that the file does not reach gives status 1, since only the opened file
    // can tell; the malformed or out-of-range values at the end give 2.
    const Outcome past = fontgen({"--size", "16", "--face-index", "2", collection, dir + "/f.fnt"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("holds 2 faces, no face 2 (--face-index):\n  0: DejaVu Sans Book\n  1: "
                            "DejaVu Sans Mono Book\n"),
              std::string::npos)
        << past.err;
    // A plain font file counts as a collection of one. The output is g.fnt because f.fnt is left
    // from the good runs above, so its absence could not be checked.
    const Outcome single = fontgen({"--size", "16", "--face-index", "1", sans, dir + "/g.fnt"});
    EXPECT_EQ(single.status, 1);
    EXPECT_NE(single.err.find("holds 1 face, no face 1 (--face-index):\n  0: DejaVu Sans Book\n"),
              std::string::npos)
        << single.err;
    EXPECT_FALSE(exists(dir + "/g.fnt"));
    for (const char* bad : {"-1", "65536", "one"})
    {
        const Outcome run = fontgen({"--size", "16", "--face-index", bad, sans, dir + "/g.fnt"});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find(std::string("bad --face-index \"") + bad + "\""), std::string::npos)
            << run.err;
    }
}

} // namespace
