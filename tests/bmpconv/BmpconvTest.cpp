// The converter as a user runs it: the real binary, its exit status, what it
// writes to standard output and error, and the files it makes.
#include "BmpTestFiles.h"
#include "ToolOutput.h"
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

struct Result
{
    int status = -1; // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

std::string text(const std::string& path)
{
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs bmpconv with `args`, its output and errors caught in files.
Result run(const TempDir& dir, const std::vector<std::string>& args)
{
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    std::string program = BMPCONV_PATH;
    argv.push_back(&program[0]);
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    Result result;
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = text(out);
    result.err = text(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

// 3 x 2, 24-bit, bottom-up: the file's first row is the picture's bottom row.
// Pixels are blue, green, red, rows padded to 12 bytes.
BmpFile opaque24()
{
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.pixels = {
        21, 22, 23, 31, 32, 33, 41, 42, 43, 0, 0, 0, // bottom row
        1,  2,  3,  11, 12, 13, 51, 52, 53, 0, 0, 0, // top row
    };
    return f;
}
const Bytes OPAQUE_RGBA = {3,  2,  1,  255, 13, 12, 11, 255, 53, 52, 51, 255,
                           23, 22, 21, 255, 33, 32, 31, 255, 43, 42, 41, 255};

// 2 x 1, 32-bit bit fields with an alpha mask in a 56-byte header.
Bytes withAlpha32()
{
    BmpFile f;
    f.width = 2;
    f.height = -1;
    f.bitCount = 32;
    f.compression = 3;
    f.infoSize = 56;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    f.pixels = {10, 20, 30, 128, 40, 50, 60, 0}; // blue, green, red, alpha
    return f.build();
}
const Bytes ALPHA_RGBA = {30, 20, 10, 128, 60, 50, 40, 0};

class Bmpconv : public ::testing::Test
{
protected:
    TempDir dir;

    std::string input(const Bytes& bytes, const std::string& name = "in.bmp")
    {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }

    // What the library says about a file, for the tool to repeat.
    static std::string decodeError(const std::string& path)
    {
        Image::Picture picture;
        std::string error;
        EXPECT_FALSE(Image::decodeBmp(path.c_str(), picture, &error));
        return error;
    }
};

// ---------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------

struct UsageCase
{
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpconvUsage : public Bmpconv, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(BmpconvUsage, ExitsWithTwoAndTheUsageAndWritesNothing)
{
    const Result r = run(dir, GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("bmpconv: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: bmpconv INPUT OUTPUT"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* name : {"out.png", "out.gif", "out.bmp", "a.bmp", "b.bmp"})
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    BadArguments, BmpconvUsage,
    ::testing::Values(UsageCase{"Nothing", {}}, UsageCase{"InputOnly", {"in.bmp"}},
                      UsageCase{"ThreeFiles", {"a.bmp", "b.bmp", "c.bmp"}},
                      UsageCase{"UnknownOption", {"--frobnicate", "a.bmp", "b.bmp"}},
                      UsageCase{"InfoWithTwoFiles", {"--info", "a.bmp", "b.bmp"}},
                      UsageCase{"InfoAlone", {"--info"}},
                      // Refused before the input is even opened.
                      UsageCase{"UnknownOutputExtension", {"in.bmp", "out.gif"}},
                      UsageCase{"OutputWithoutExtension", {"in.bmp", "out"}},
                      UsageCase{"FormatWithoutKind", {"in.bmp", "out.bmp", "--format"}},
                      UsageCase{"UnknownFormat", {"--format", "rle24", "in.bmp", "out.bmp"}},
                      UsageCase{"UnknownFormatWithEquals", {"--format=pal2", "in.bmp", "out.bmp"}},
                      UsageCase{"FormatForPng", {"--format", "pal8", "in.bmp", "out.png"}},
                      UsageCase{"FormatForPam", {"--format=rgb24", "in.bmp", "out.pam"}},
                      UsageCase{"FormatWithInfo", {"--info", "--format", "rle8", "a.bmp"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bmpconv, HelpPrintsTheUsageAndSucceeds)
{
    const Result r = run(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: bmpconv INPUT OUTPUT", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// Refused input
// ---------------------------------------------------------------------------

TEST_F(Bmpconv, RefusedInputsExitWithOneAndTheDecodersReason)
{
    const std::string garbage = input({'G', 'I', 'F', '8', '9', 'a', 0, 0}, "garbage.bmp");
    BmpFile cutFile = opaque24();
    cutFile.pixels.resize(5);
    const std::string cut = input(cutFile.build(), "cut.bmp");
    fs::create_directory(dir.file("folder.bmp"));
    // Content is refused in the decoder's words; a file that fails with the system's reason.
    const std::pair<std::string, std::string> cases[] = {
        {garbage, decodeError(garbage)},
        {cut, decodeError(cut)},
        {dir.file("missing.bmp"), "cannot open the file: No such file or directory"},
        {dir.file("folder.bmp"), "not a regular file (a directory, FIFO or device)"},
    };
    for (const auto& [path, reason] : cases)
    {
        ASSERT_FALSE(reason.empty());
        for (const char* output : {"out.pam", "out.bmp", "out.png"})
        {
            const Result r = run(dir, {path, dir.file(output)});
            EXPECT_EQ(r.status, 1) << path;
            EXPECT_EQ(r.err, "bmpconv: " + path + ": " + reason + "\n");
            EXPECT_FALSE(fs::exists(dir.file(output)));
        }
    }
}

TEST_F(Bmpconv, AnOutputThatCannotBeWrittenExitsWithOneNamingIt)
{
    const std::string in = input(opaque24().build());
    for (const char* name : {"no/such/folder/out.bmp", "no/such/folder/out.pam"})
    {
        const std::string out = dir.file(name);
        const Result r = run(dir, {in, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("bmpconv: " + out + ": ", 0), 0u) << r.err;
    }
}

// A file-size limit makes the system refuse a write part of the way in, as a full disk would;
// it holds for root too. The converter inherits it, and SIGXFSZ ignored, while it runs.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        const rlimit limit = {bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*handler)(int) = SIG_DFL;
};

// 64 x 64 with alpha: some 16 KiB out in either format, past the limit below.
Bytes largeWithAlpha()
{
    BmpFile f;
    f.width = 64;
    f.height = 64;
    f.bitCount = 32;
    f.compression = 3;
    f.infoSize = 56;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    f.pixels = pattern(64 * 64 * 4);
    return f.build();
}

TEST_F(Bmpconv, AWriteThatFailsHalfWayLeavesTheOldFileAndNoTemporary)
{
    const std::string in = input(largeWithAlpha());
    const Bytes old = pattern(100);
    writeFile(dir.file("out.bmp"), old);
    writeFile(dir.file("out.pam"), old);
    for (const char* name : {"out.bmp", "out.pam"})
    {
        const std::string out = dir.file(name);
        Result r;
        {
            const FileSizeLimit limit(4096);
            r = run(dir, {in, out});
        }
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err.rfind("bmpconv: " + out + ": cannot write the file: ", 0), 0u) << r.err;
        EXPECT_EQ(readFile(out), old) << name;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
            ++entries;
        EXPECT_EQ(entries, 3u) << "in.bmp, out.bmp and out.pam, no temporary";
    }
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

struct PamCase
{
    const char* name;
    std::function<Bytes()> file;
    int width, height;
    Bytes rgba;
};

void PrintTo(const PamCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpconvPam : public Bmpconv, public ::testing::WithParamInterface<PamCase>
{
};

TEST_P(BmpconvPam, WritesTheHeaderAndTheDecodedPixelsTopRowFirst)
{
    const PamCase& c = GetParam();
    const Result r = run(dir, {input(c.file()), dir.file("out.PAM")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string header = "P7\nWIDTH " + std::to_string(c.width) + "\nHEIGHT " +
                               std::to_string(c.height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes expected(header.begin(), header.end());
    expected.insert(expected.end(), c.rgba.begin(), c.rgba.end());
    EXPECT_EQ(readFile(dir.file("out.PAM")), expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BmpconvPam,
                         ::testing::Values(PamCase{"Opaque24Bit", [] { return opaque24().build(); },
                                                   3, 2, OPAQUE_RGBA},
                                           PamCase{"Alpha32Bit", withAlpha32, 2, 1, ALPHA_RGBA}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BmpCase
{
    const char* name;
    std::function<Bytes()> file;
    Bytes rgba;
    int bitCount; // of the file written
};

void PrintTo(const BmpCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpconvBmp : public Bmpconv, public ::testing::WithParamInterface<BmpCase>
{
};

// Opaque pictures lose nothing in 24 bits; alpha needs the fourth byte.
TEST_P(BmpconvBmp, WritesAFileThatDecodesToTheSamePicture)
{
    const BmpCase& c = GetParam();
    const std::string out = dir.file("out.bmp");
    const Result r = run(dir, {input(c.file()), out});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes written = readFile(out);
    ASSERT_GE(written.size(), 54u);
    EXPECT_EQ(getLe(written, 28, 2), uint32_t(c.bitCount));
    EXPECT_GT(int32_t(getLe(written, 22, 4)), 0) << "bottom-up, as most readers expect";

    Image::Picture back;
    std::string error;
    ASSERT_TRUE(Image::decodeBmp(out.c_str(), back, &error)) << error;
    EXPECT_EQ(Bytes(back.rgba(), back.rgba() + size_t(back.width) * size_t(back.height) * 4),
              c.rgba);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BmpconvBmp,
                         ::testing::Values(BmpCase{"Opaque24Bit", [] { return opaque24().build(); },
                                                   OPAQUE_RGBA, 24},
                                           BmpCase{"Alpha32Bit", withAlpha32, ALPHA_RGBA, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// --info
// ---------------------------------------------------------------------------

TEST_F(Bmpconv, InfoPrintsTheHeaderFieldsAndWhatWasDecoded)
{
    const std::string in = input(withAlpha32());
    const Result r = run(dir, {"--info", in});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line :
         {"file: " + in + " (78 bytes)", std::string("bfOffBits: 70"),
          std::string("header size: 56 (BITMAPV3INFOHEADER)"), std::string("width: 2"),
          std::string("height: -1 (top-down)"), std::string("bit count: 32"),
          std::string("compression: 3 (BI_BITFIELDS)"),
          std::string("masks: red 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF000000"),
          std::string("decoded: 2 x 1, with alpha")})
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\nin:\n" << r.out;
}

TEST_F(Bmpconv, InfoOnARefusedFileShowsItsFieldsThenTheReason)
{
    BmpFile f = opaque24();
    f.bitCount = 64;
    const std::string in = input(f.build());
    const Result r = run(dir, {"--info", in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("bit count: 64\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("decoded:"), std::string::npos);
    EXPECT_EQ(r.err, "bmpconv: " + in + ": " + decodeError(in) + "\n");
}

// ---------------------------------------------------------------------------
// --format and the other picture formats
// ---------------------------------------------------------------------------

// 5 x 3 of black and white (exact at every depth, two colours for pal1), as a 24-bit file.
BmpFile twoColours()
{
    BmpFile f;
    f.width = 5;
    f.height = 3;
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 5; ++x)
            f.pixels.insert(f.pixels.end(), 3, (unsigned char)((x + y * 2) % 3 == 0 ? 255 : 0));
        f.pixels.insert(f.pixels.end(), {0}); // padding to 16 bytes
    }
    return f;
}

Bytes twoColoursRgba()
{
    Bytes rgba;
    for (int y = 2; y >= 0; --y) // the file is bottom-up
        for (int x = 0; x < 5; ++x)
        {
            const unsigned char v = (x + y * 2) % 3 == 0 ? 255 : 0;
            rgba.insert(rgba.end(), {v, v, v, 255});
        }
    return rgba;
}

struct FormatCase
{
    const char* kind;
    uint32_t infoSize, bitCount, compression;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.kind;
}

class BmpconvFormat : public Bmpconv, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(BmpconvFormat, WritesTheKindItNamesWithTheSamePicture)
{
    const FormatCase& c = GetParam();
    const std::string in = input(twoColours().build());
    const std::string out = dir.file("out.bmp");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{in, out, "--format", c.kind},
          std::vector<std::string>{"--format=" + std::string(c.kind), in, out}})
    {
        fs::remove(out);
        const Result r = run(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes written = readFile(out);
        ASSERT_GE(written.size(), 54u);
        EXPECT_EQ(getLe(written, 14, 4), c.infoSize);
        EXPECT_EQ(getLe(written, 28, 2), c.bitCount);
        EXPECT_EQ(getLe(written, 30, 4), c.compression);
        Image::Picture back;
        std::string error;
        ASSERT_TRUE(Image::decodeBmp(out.c_str(), back, &error)) << error;
        EXPECT_EQ(Bytes(back.rgba(), back.rgba() + back.byteSize()), twoColoursRgba());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpconvFormat,
    ::testing::Values(FormatCase{"auto", 40, 24, 0}, FormatCase{"rgb24", 40, 24, 0},
                      FormatCase{"rgba32", 124, 32, 3}, FormatCase{"rgb565", 40, 16, 3},
                      FormatCase{"rgb555", 40, 16, 0}, FormatCase{"pal8", 40, 8, 0},
                      FormatCase{"pal4", 40, 4, 0}, FormatCase{"pal1", 40, 1, 0},
                      FormatCase{"rle8", 40, 8, 1}, FormatCase{"rle4", 40, 4, 2}),
    [](const auto& info) { return std::string(info.param.kind); });

TEST_F(Bmpconv, APictureThatDoesNotFitThePaletteIsRefusedNamingTheInput)
{
    const std::string in = input(opaque24().build()); // six colours
    const std::string out = dir.file("out.bmp");
    const Result r = run(dir, {in, out, "--format", "pal1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: " + in + ": The picture has 6 colours; a 1-bit palette holds 2.\n");
    EXPECT_FALSE(fs::exists(out));
}

// 6 x 4, every pixel different; alpha varies where the format keeps it.
Bytes sourcePixels(bool alpha)
{
    Bytes rgba;
    for (int i = 0; i < 24; ++i)
        rgba.insert(rgba.end(),
                    {(unsigned char)(i * 10), (unsigned char)(250 - i * 7),
                     (unsigned char)(i * 37 % 256), (unsigned char)(alpha ? i * 11 : 255)});
    return rgba;
}

Bytes pamPixels(const Bytes& pam)
{
    const std::string text(pam.begin(), pam.end());
    const size_t end = text.find("ENDHDR\n");
    return end == std::string::npos ? Bytes() : Bytes(pam.begin() + long(end + 7), pam.end());
}

struct InputCase
{
    const char* name;
    const char* extension;
    const char* options; // ImageMagick's, for writing it
    bool alpha;
    int tolerance; // 0: lossless; stb's JPEG decoder rounds otherwise than libjpeg
};

void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpconvInput : public Bmpconv, public ::testing::WithParamInterface<InputCase>
{
};

// The input is made by ImageMagick from known pixels and compared with what Pillow, another
// reader, decodes from the same file (ImageMagick's TGA rows come out upside down in every
// reader).
TEST_P(BmpconvInput, ReadsTheFormatAsPillowDoes)
{
    const InputCase& c = GetParam();
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0)
        << "Pillow is not installed (Debian package python3-pil)";
    const Bytes source = sourcePixels(c.alpha);
    const std::string raw = dir.file("source.rgba");
    writeFile(raw, source);
    // Named .bin: the content, not the name, tells the format.
    const std::string in = dir.file("input.bin");
    runTool(std::string("/usr/bin/convert -size 6x4 -depth 8 rgba:'") + raw + "' " + c.options +
            " " + c.extension + ":'" + in + "'");

    const Result r = run(dir, {in, dir.file("out.pam")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes ours = pamPixels(readFile(dir.file("out.pam")));
    const Bytes expected =
        runTool("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '" +
                in + "'");
    ASSERT_EQ(ours.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(ours[i]) - int(expected[i])));
    EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, BmpconvInput,
                         ::testing::Values(InputCase{"Png", "png", "", true, 0},
                                           InputCase{"Tga", "tga", "", true, 0},
                                           InputCase{"TgaRle", "tga", "-compress RLE", true, 0},
                                           InputCase{"Gif", "gif", "-alpha off", false, 0},
                                           InputCase{"Ppm", "ppm", "-alpha off", false, 0},
                                           InputCase{"Psd", "psd", "-alpha off", false, 0},
                                           InputCase{"Jpeg", "jpg",
                                                     "-alpha off -quality 95 -sampling-factor 1x1",
                                                     false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A grey PGM widens each grey level to red, green and blue.
TEST_F(Bmpconv, ReadsAGreyPgm)
{
    const Bytes pgm = {'P', '5', '\n', '3', ' ', '1', '\n', '2', '5', '5', '\n', 0, 128, 255};
    const Result r = run(dir, {input(pgm, "grey.pgm"), dir.file("out.pam")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pamPixels(readFile(dir.file("out.pam"))),
              (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

TEST_F(Bmpconv, ACorruptPictureExitsWithOneAndStbsReason)
{
    // A PNG signature and a header chunk, then nothing.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                       'R',  0,   0,   0,   2,    0,    0,    0,    2, 8, 0, 0,  0,   0,   0};
    const std::string in = input(png, "cut.png");
    const Result r = run(dir, {in, dir.file("out.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("bmpconv: " + in + ": Cannot decode the picture: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
}

// The typical use, and back: PNG in, 8-bit palette out, PNG again, which ImageMagick reads to
// the same pixels.
TEST_F(Bmpconv, ConvertsPngToAPaletteBitmapAndBackToPng)
{
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    const Bytes source = sourcePixels(false);
    writeFile(dir.file("source.rgba"), source);
    runTool("/usr/bin/convert -size 6x4 -depth 8 rgba:'" + dir.file("source.rgba") + "' png:'" +
            dir.file("in.png") + "'");
    Result r = run(dir, {dir.file("in.png"), dir.file("mid.bmp"), "--format", "pal8"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes mid = readFile(dir.file("mid.bmp"));
    ASSERT_GE(mid.size(), 54u);
    EXPECT_EQ(getLe(mid, 28, 2), 8u);
    EXPECT_EQ(getLe(mid, 46, 4), 24u) << "24 colours in the table";

    r = run(dir, {dir.file("mid.bmp"), dir.file("OUT.PNG")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes png = readFile(dir.file("OUT.PNG"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    EXPECT_EQ(runTool("/usr/bin/convert '" + dir.file("OUT.PNG") + "' -depth 8 rgba:-"), source);
}

// Alpha survives PNG output.
TEST_F(Bmpconv, WritesAlphaToPng)
{
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    const Result r = run(dir, {input(withAlpha32()), dir.file("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool("/usr/bin/convert '" + dir.file("out.png") + "' -depth 8 rgba:-"),
              ALPHA_RGBA);
}

} // namespace
