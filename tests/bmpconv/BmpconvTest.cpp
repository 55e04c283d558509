// The converter as a user runs it: the real binary, its exit status, what it
// writes to standard output and error, and the files it makes.
#include "BmpTestFiles.h"
#include "ToolOutput.h"
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// What one run of the converter left behind. A default Result already stands for failure: a
// process that could not be started or was ended by a signal keeps -1, which no test expects, so
// the status checks catch both.
struct Result
{
    int status = -1; // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Goes through readFile, so the bytes reach the string unchanged and can be compared exactly, line
// ends included.
std::string text(const std::string& path)
{
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// BMPCONV_PATH and `args` as the argument array posix_spawn and execv take, which points into
// copies it owns.
class Command
{
public:
    // The program's path must be in place before any pointer is taken: inserting at the front
    // moves the strings, and a short string keeps its characters inside the object, so earlier
    // pointers would dangle. For the same reason nothing may change words after construction.
    explicit Command(const std::vector<std::string>& args) : words(args)
    {
        words.insert(words.begin(), BMPCONV_PATH);
        for (std::string& w : words)
            pointers.push_back(&w[0]);
        // posix_spawn and execv take no count; they read the array up to this null pointer.
        pointers.push_back(nullptr);
    }
    // A copy's pointers would still point into the strings of the object it was copied from, so
    // copying is ruled out. Declaring these also leaves the class without a move.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The path serves twice: as the file to execute and as argument 0 of the array.
    const char* program() const { return words[0].c_str(); }
    char* const* argv() const { return pointers.data(); }

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};

// Runs bmpconv with `args`, its output and errors caught in files (standard output in
// `stdoutPath` when one is given).
Result run(const TempDir& dir, const std::vector<std::string>& args,
           const std::string& stdoutPath = "")
{
    // The defaults lie in the test's own folder and have fixed names, so two runs in the same
    // folder must follow one another, which waiting for the child below ensures.
    const std::string out = stdoutPath.empty() ? dir.file("stdout.txt") : stdoutPath;
    const std::string err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take place in the child, so the test's own descriptors 1 and 2 are untouched.
    // O_TRUNC drops what an earlier run left, which would otherwise trail a shorter output.
    // Standard input is not redirected and is the test's own.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const Command command(args);

    Result result;
    pid_t pid;
    // posix_spawn returns an error number instead of setting errno, and the path is used as given,
    // without a search through PATH.
    const int spawned =
        posix_spawn(&pid, command.program(), &actions, nullptr, command.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    // The status word is only an exit status when WIFEXITED says so. After a crash the result
    // stays at -1 instead of showing a signal number as if it were a status.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    // A caller's own stdoutPath may be a device such as /dev/full, so it is neither read back nor
    // deleted, and result.out stays empty.
    if (stdoutPath.empty())
    {
        result.out = text(out);
        fs::remove(out);
    }
    result.err = text(err);
    // Both capture files are gone when run returns.
    // AWriteThatFailsHalfWayLeavesTheOldFileAndNoTemporary counts the folder's entries and relies
    // on this.
    fs::remove(err);
    return result;
}

// Runs bmpconv with `args` and its three standard streams on pipes: `input` is fed to it while
// its output and errors are drained, all in one loop, so that neither side waits on the other
// once a pipe is full.
Result runPiped(const std::vector<std::string>& args, const Bytes& input)
{
    Result result;
    // In each pair, index 0 is the end to read from and index 1 the end to write to. The child
    // gets in[0], out[1] and err[1]; the test keeps the other three.
    int in[2], out[2], err[2];
    // Without O_CLOEXEC the child would inherit the test's ends as well. Holding the write end of
    // its own standard input, it would wait for an end of file that cannot come.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipes";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 do not carry the close-on-exec flag, so descriptors 0, 1 and 2
    // stay open in the converter while the originals close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const Command command(args);
    pid_t pid;
    const int spawned =
        posix_spawn(&pid, command.program(), &actions, nullptr, command.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The test must give up its copies of the child's ends. As long as it held out[1] or err[1],
    // reading the other end would not report end of file when the child exits, and the loop below
    // would run into its timeout.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // With no child to talk to, the three ends still open are closed here, and the failure is
    // recorded at once so that the caller's failed status check has an explanation beside it.
    if (spawned != 0)
    {
        for (int fd : {in[1], out[0], err[0]})
            close(fd);
        ADD_FAILURE() << "cannot start " << command.program();
        return result;
    }

    // A converter that stops reading early must not kill the test with SIGPIPE.
    void (*handler)(int) = std::signal(SIGPIPE, SIG_IGN);
    // From here on, -1 in toChild or fromChild means that the stream is finished and closed. The
    // loop runs until all three are -1.
    int toChild = in[1];
    size_t sent = 0;
    // With nothing to send, the write end is closed before the loop, so the child finds end of
    // file on its first read. The refusal test's "nothing" case takes this path.
    if (input.empty())
    {
        close(toChild);
        toChild = -1;
    }
    int fromChild[2] = {out[0], err[0]};
    // Parallel to fromChild: index 0 is standard output and index 1 standard error, so one loop
    // body can drain both.
    std::string* into[2] = {&result.out, &result.err};
    while (toChild >= 0 || fromChild[0] >= 0 || fromChild[1] >= 0)
    {
        // The array is rebuilt on each round from the current descriptors. poll skips an entry
        // whose descriptor is negative and sets its revents to 0, so finished streams can keep
        // their places and the indices stay fixed.
        pollfd fds[3] = {
            {toChild, POLLOUT, 0}, {fromChild[0], POLLIN, 0}, {fromChild[1], POLLIN, 0}};
        // 0 means that 30000 ms passed without any stream becoming ready, and a negative value
        // that poll itself failed. Either way the loop is left with streams possibly open, which
        // the code after it closes.
        if (poll(fds, 3, 30000) <= 0)
        {
            ADD_FAILURE() << "bmpconv neither read nor wrote for 30 s";
            break;
        }
        // Any event counts, not just POLLOUT: when the child has closed its input, poll reports an
        // error event, the write then fails, and that failure closes this end.
        if (toChild >= 0 && fds[0].revents)
        {
            const ssize_t done = write(toChild, input.data() + sent, input.size() - sent);
            // A write may take just part of the data, so sent moves on by what was accepted and
            // the next round continues from there. A failed write adds nothing; casting its -1 to
            // size_t would give a huge count.
            sent += done > 0 ? size_t(done) : 0;
            if (done < 0 || sent == input.size())
            {
                close(toChild);
                toChild = -1;
            }
        }
        for (int k = 0; k < 2; ++k)
        {
            // fds[0] is the child's input, so output stream k is at k + 1. A hang-up without data
            // also sets revents; it must reach the read, which then returns 0 and closes the
            // stream.
            if (fromChild[k] < 0 || !fds[k + 1].revents)
                continue;
            char buffer[65536];
            const ssize_t got = read(fromChild[k], buffer, sizeof buffer);
            // 0 is end of file and a negative value is an error; both finish the stream. Bytes are
            // appended with their length, so zeros in pixel data are kept.
            if (got > 0)
                into[k]->append(buffer, size_t(got));
            else
            {
                close(fromChild[k]);
                fromChild[k] = -1;
            }
        }
    }
    // After a normal end all three are -1 and nothing happens here. After the timeout this closes
    // what is left, so the child sees its input end before it is waited for.
    for (int fd : {toChild, fromChild[0], fromChild[1]})
        if (fd >= 0)
            close(fd);
    // The old handler comes back once nothing more is written. The child was started before
    // SIGPIPE was ignored, so it did not inherit that setting, which would have survived exec.
    std::signal(SIGPIPE, handler);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// Brings captured output into the type the expected pictures have, byte for byte.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// 3 x 2, 24-bit, bottom-up: the file's first row is the picture's bottom row.
// Pixels are blue, green, red, rows padded to 12 bytes.
BmpFile opaque24()
{
    BmpFile f;
    f.width = 3;
    f.height = 2;
    // Three pixels of 3 bytes make 9, and rows are padded to a multiple of 4, so 3 zeros follow: 2
    // rows of 12 give 24 bytes. The six pixels have six different colours, which the palette
    // refusals count on.
    f.pixels = {
        21, 22, 23, 31, 32, 33, 41, 42, 43, 0, 0, 0, // bottom row
        1,  2,  3,  11, 12, 13, 51, 52, 53, 0, 0, 0, // top row
    };
    return f;
}
// The same picture as decoded: rows swapped to start at the top, channels turned round, alpha 255
// added. The file's top-left 1, 2, 3 thus becomes 3, 2, 1, 255.
const Bytes OPAQUE_RGBA = {3,  2,  1,  255, 13, 12, 11, 255, 53, 52, 51, 255,
                           23, 22, 21, 255, 33, 32, 31, 255, 43, 42, 41, 255};

// 2 x 1, 32-bit bit fields with an alpha mask in a 56-byte header.
Bytes withAlpha32()
{
    BmpFile f;
    f.width = 2;
    // A negative height means that the rows are stored top first.
    f.height = -1;
    f.bitCount = 32;
    f.compression = 3;
    f.infoSize = 56;
    // Order is red, green, blue, alpha. Applied to a little-endian 32-bit pixel, 0x00FF0000 picks
    // the third byte, so the bytes 10, 20, 30, 128 read as red 30, green 20, blue 10, alpha 128.
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    f.pixels = {10, 20, 30, 128, 40, 50, 60, 0}; // blue, green, red, alpha
    return f.build();
}
// The second pixel keeps its colour although its alpha is 0: the converter must not clear what is
// invisible.
const Bytes ALPHA_RGBA = {30, 20, 10, 128, 60, 50, 40, 0};

// googletest builds a new fixture object for each test, so each one starts with its own temporary
// folder. The parameterised classes below derive from it to get the same helpers.
class Bmpconv : public ::testing::Test
{
protected:
    TempDir dir;

    // Writes the bytes into the test's folder and returns the path to hand to the tool. A test
    // that needs several inputs at once must name them, since the default name is reused.
    std::string input(const Bytes& bytes, const std::string& name = "in.bmp")
    {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }

    // What the library says about a file's bytes, for the tool to repeat after the file's name.
    static std::string decodeError(const std::string& path)
    {
        // Asking the decoder keeps the expected text in step with its wording. The check that
        // decoding fails matters: for a file that decodes there would be no reason to expect.
        Image::Picture picture;
        std::string error;
        const Bytes bytes = readFile(path);
        EXPECT_FALSE(Image::decodeBmp(bytes.data(), bytes.size(), picture, &error));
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
    const char* problem; // the one line before the pointer to --help
};

// googletest finds this by the argument's type and uses it to show the parameter in its messages,
// which would otherwise be a dump of the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the parameter through WithParamInterface, because the fixture already derives from
// testing::Test and TestWithParam would bring in a second copy of that base.
class BmpconvUsage : public Bmpconv, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(BmpconvUsage, ExitsWithTwoAndTheProblemAndTheHintAndWritesNothing)
{
    const Result r = run(dir, GetParam().args);
    EXPECT_EQ(r.status, 2);
    // The whole text is compared, so a second message or a missing line end fails too. Status 2
    // sets a wrong command line apart from status 1, for input or output that was refused.
    EXPECT_EQ(r.err, "bmpconv: " + std::string(GetParam().problem) + "\nTry 'bmpconv --help'.\n");
    EXPECT_EQ(r.out, "");
    for (const char* name : {"out.png", "out.gif", "out.bmp", "out.img", "a.bmp", "b.bmp"})
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
}

// The function at the end turns each case's name into part of the test's name, so names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BadArguments, BmpconvUsage,
    ::testing::Values(
        UsageCase{"Nothing", {}, "expected INPUT and OUTPUT"},
        UsageCase{"InputOnly", {"in.bmp"}, "expected INPUT and OUTPUT"},
        UsageCase{"ThreeFiles", {"a.bmp", "b.bmp", "c.bmp"}, "expected INPUT and OUTPUT"},
        UsageCase{
            "UnknownOption", {"--frobnicate", "a.bmp", "b.bmp"}, "unknown option --frobnicate"},
        UsageCase{"InfoAlone", {"--info"}, "--info needs at least one input file"},
        UsageCase{"InfoReadsStandardInputTwice",
                  {"--info", "-", "a.bmp", "-"},
                  "--info can read standard input (-) only once"},
        // Refused before the input is even opened.
        UsageCase{
            "UnknownOutputExtension",
            {"in.bmp", "out.gif"},
            "cannot tell the output format of out.gif (use .bmp, .png, .pam or .jpg, or --to)"},
        UsageCase{"OutputWithoutExtension",
                  {"in.bmp", "out"},
                  "cannot tell the output format of out (use .bmp, .png, .pam or .jpg, or --to)"},
        UsageCase{"FormatWithoutKind", {"in.bmp", "out.bmp", "--format"}, "--format needs a kind"},
        UsageCase{"UnknownFormat",
                  {"--format", "rle24", "in.bmp", "out.bmp"},
                  "unknown --format rle24 (auto, rgb24, rgba32, rgb565, rgb555, pal8, pal4, pal1, "
                  "rle8 or rle4)"},
        UsageCase{"UnknownFormatWithEquals",
                  {"--format=pal2", "in.bmp", "out.bmp"},
                  "unknown --format pal2 (auto, rgb24, rgba32, rgb565, rgb555, pal8, pal4, pal1, "
                  "rle8 or rle4)"},
        UsageCase{"FormatForPng",
                  {"--format", "pal8", "in.bmp", "out.png"},
                  "--format is for bitmap output (.bmp or --to bmp)"},
        UsageCase{"FormatForPam",
                  {"--format=rgb24", "in.bmp", "out.pam"},
                  "--format is for bitmap output (.bmp or --to bmp)"},
        UsageCase{"FormatForPngOnStandardOutput",
                  {"--format", "pal8", "--to", "png", "in.bmp", "-"},
                  "--format is for bitmap output (.bmp or --to bmp)"},
        UsageCase{"FormatWithInfo",
                  {"--info", "--format", "rle8", "a.bmp"},
                  "--format is for converting, not --info"},
        UsageCase{
            "ToWithInfo", {"--info", "--to", "png", "a.bmp"}, "--to is for converting, not --info"},
        UsageCase{"ToWithoutFormat", {"in.bmp", "-", "--to"}, "--to needs a format"},
        UsageCase{
            "UnknownTo", {"--to", "gif", "in.bmp", "-"}, "unknown --to gif (bmp, png, pam or jpg)"},
        UsageCase{"UnknownToWithEquals",
                  {"--to=jpeg", "in.bmp", "-"},
                  "unknown --to jpeg (bmp, png, pam or jpg)"},
        UsageCase{"ToContradictsTheExtension",
                  {"--to", "png", "in.bmp", "out.bmp"},
                  "--to png contradicts the name out.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bmpconv, HelpPrintsTheUsageAndSucceeds)
{
    const Result r = run(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match nowhere but at the start, so comparing its result with 0
    // asks whether the text begins with these words. The tests below use the same form.
    EXPECT_EQ(r.out.rfind("usage: bmpconv INPUT OUTPUT", 0), 0u) << r.out;
    for (const char* mention : {"--to FORMAT", "--version", "--info INPUT.bmp...", "- as INPUT"})
        EXPECT_NE(r.out.find(mention), std::string::npos) << mention;
    EXPECT_EQ(r.err, "");
}

// The version the project states in its VERSION file, whatever else is on the line.
TEST_F(Bmpconv, VersionPrintsTheProjectsVersionAndSucceeds)
{
    std::string version = text(VIEWER_VERSION_FILE);
    // Keeps the first line. Without a line end, find returns npos and substr takes the whole text.
    version = version.substr(0, version.find('\n'));
    ASSERT_FALSE(version.empty());
    // The second command line names one file, which alone would be a usage error; --version must
    // win over it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"in.bmp", "--version"}})
    {
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "bmpconv " + version + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// ---------------------------------------------------------------------------
// Refused input
// ---------------------------------------------------------------------------

TEST_F(Bmpconv, RefusedInputsExitWithOneAndTheDecodersReason)
{
    // Eight bytes with a GIF signature and nothing usable after it. The expected reason is
    // nevertheless the bitmap decoder's, taken from decodeError.
    const std::string garbage = input({'G', 'I', 'F', '8', '9', 'a', 0, 0}, "garbage.bmp");
    BmpFile cutFile = opaque24();
    // The picture needs 24 bytes of pixels; with 5 the headers are intact and the data ends within
    // the first row.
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
        // Three kinds of output, so that a refusal is shown not to depend on the writer: no format
        // may leave a file behind when the input was no good.
        for (const char* output : {"out.pam", "out.bmp", "out.png"})
        {
            const Result r = run(dir, {path, dir.file(output)});
            EXPECT_EQ(r.status, 1) << path;
            EXPECT_EQ(r.err, "bmpconv: " + path + ": " + reason + "\n");
            EXPECT_FALSE(fs::exists(dir.file(output)));
        }
    }
}

// Runs bmpconv with its address space limited to `bytes`, its output streams discarded; the
// exit status, or -1 when a signal ended it.
int runWithAddressLimit(const std::vector<std::string>& args, rlim_t bytes)
{
    // Built before the fork, so the child has its arguments ready and need not allocate memory for
    // them.
    const Command command(args);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // Sets the soft and the hard limit alike. It happens in the child, so the test keeps its
        // own address space, and the limit stays in force across execv.
        const rlimit limit = {bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        execv(command.program(), command.argv());
        // Reached only when execv fails. _exit skips the parent's exit handlers and buffered
        // output, which a plain exit would run a second time in the child. The caller accepts 0
        // and 1, so 127 shows up as a failure.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// stb_image_write grows its buffers without checking realloc: past a failed allocation it wrote
// through a stale pointer and glibc aborted. Under any limit the PNG writer must either finish
// or refuse.
TEST_F(Bmpconv, APngWriterOutOfMemoryRefusesInsteadOfCorruptingTheHeap)
{
#ifdef BMPCONV_SANITIZED
    GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
    // 1024 x 1024 of noise, which deflate cannot shrink, so the PNG buffer grows to its size.
    BmpFile noise;
    noise.width = 1024;
    noise.height = 1024;
    noise.bitCount = 24;
    // A row is 1024 * 3 = 3072 bytes, already a multiple of 4, so no padding is needed and the
    // pixels take exactly 3 MiB.
    noise.pixels.resize(1024 * 1024 * 3);
    std::uint32_t state = 12345;
    for (unsigned char& b : noise.pixels)
    {
        // A linear congruential generator with a fixed seed gives the same noise on every run; the
        // multiplication wraps at 32 bits, as unsigned arithmetic may. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    const std::string in = input(noise.build(), "noise.bmp");
    int refused = 0, finished = 0;
    // Before the fix, limits of 20 to 28 MB crashed it here.
    for (rlim_t megabytes = 10; megabytes <= 48; megabytes += 2)
    {
        // The shift by 20 turns megabytes into bytes. Besides a crash, which gives -1, a converter
        // that could not be started under the limit would be reported here as well.
        const int status = runWithAddressLimit({in, dir.file("noise.png")}, megabytes << 20);
        EXPECT_TRUE(status == 0 || status == 1) << megabytes << " MB: status " << status;
        refused += status == 1;
        finished += status == 0;
    }
    // The sweep reaches both sides of what the conversion needs.
    EXPECT_GT(refused, 0);
    // If the range lay wholly above or wholly below what the conversion takes, the loop would pass
    // without trying an allocation that fails midway. Should the converter's memory use change
    // much, the range has to move with it.
    EXPECT_GT(finished, 0);
}

// The input is good and the parent folder is missing, so the failure belongs to the output, and
// the message must name that path. The reason after it is left open.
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
    // Saves both settings before changing them, for the destructor to put back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // so lowering that one would leave the rest of the test program under it.
        const rlimit limit = {bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the
        // write fails with an error instead, and since ignored signals stay ignored across exec,
        // the converter gets that error to report.
        handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Runs at the end of the scope, however that is left, so later tests can write files of any
    // size.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    // A copy would put the saved settings back a second time, perhaps while another limit is in
    // use.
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
    // 64 * 64 * 4 = 16384 bytes of pixels, four times the 4096 that the test allows, so the
    // headers and some rows fit before the write is refused.
    f.pixels = pattern(64 * 64 * 4);
    return f.build();
}

TEST_F(Bmpconv, AWriteThatFailsHalfWayLeavesTheOldFileAndNoTemporary)
{
    const std::string in = input(largeWithAlpha());
    const Bytes old = pattern(100);
    // The input and both old files are written before the limit is set.
    writeFile(dir.file("out.bmp"), old);
    writeFile(dir.file("out.pam"), old);
    for (const char* name : {"out.bmp", "out.pam"})
    {
        const std::string out = dir.file(name);
        // Declared outside the block so that it outlives the limit: the checks below read files
        // and may print long messages, which should not be subject to it.
        Result r;
        {
            const FileSizeLimit limit(4096);
            r = run(dir, {in, out});
        }
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err.rfind("bmpconv: " + out + ": cannot write the file: ", 0), 0u) << r.err;
        EXPECT_EQ(readFile(out), old) << name;
        // run has removed its capture files, so what is counted is the input, the two outputs and
        // whatever the converter failed to clean up.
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
    // The extension is in capitals on purpose: formats are recognised regardless of case.
    const Result r = run(dir, {input(c.file()), dir.file("out.PAM")});
    // An assertion, because without a successful run there is no output file to read.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string header = "P7\nWIDTH " + std::to_string(c.width) + "\nHEIGHT " +
                               std::to_string(c.height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // Header and pixels are joined and compared as one, so extra bytes at the end or between the
    // two would fail as well.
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
    // 14 bytes of file header and 40 of info header: the fields read below lie inside these.
    ASSERT_GE(written.size(), 54u);
    // Bytes 28 and 29 of a bitmap file hold the bits a pixel, and bytes 22 to 25 the height. The
    // height is signed, hence the cast: read as unsigned, a negative one would look like a large
    // positive number.
    EXPECT_EQ(getLe(written, 28, 2), uint32_t(c.bitCount));
    EXPECT_GT(int32_t(getLe(written, 22, 4)), 0) << "bottom-up, as most readers expect";

    Image::Picture back;
    std::string error;
    ASSERT_TRUE(Image::decodeBmp(out.c_str(), back, &error)) << error;
    // Width times height times 4 is calculated in size_t, and the comparison needs equal lengths,
    // so a picture of another size fails here too.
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
    // The figures follow from the file: 14 + 56 = 70 bytes of headers put the pixels at offset 70,
    // and two pixels of 4 bytes make 78.
    for (const std::string& line :
         {"file: " + in + " (78 bytes)", std::string("bfOffBits: 70"),
          std::string("header size: 56 (BITMAPV3INFOHEADER)"), std::string("width: 2"),
          std::string("height: -1 (top-down)"), std::string("bit count: 32"),
          std::string("compression: 3 (BI_BITFIELDS)"),
          std::string("masks: red 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF000000"),
          std::string("decoded: 2 x 1, with alpha")})
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\nin:\n" << r.out;
}

// A V4 header's colour space, endpoints and gamma, and a V5 header's intent and profile
// fields too, as stored; a header too small for them shows none of their lines.
TEST_F(Bmpconv, InfoShowsTheColourFieldsOfV4AndV5Headers)
{
    // From byte 40 of the info header: masks, CSType, endpoints (red, green, blue X Y Z in
    // 2.30), gamma (16.16), then V5's intent, profile offset and size, reserved.
    const std::vector<uint32_t> fields = {
        0,          0,          0,          0,          0x73524742, 0x28000000, 0x14000000,
        0x04000000, 0x10000000, 0x30000000, 0x02000000, 0x08000000, 0x04000000, 0x40000000,
        0x00023333, 0x00010000, 0x00018000, 2,          200,        16,         0};
    // The fractions are the stored numbers divided by 2 to the 30th: 0x28000000 is 671088640, and
    // over 1073741824 that is 0.625. Gamma is divided by 65536: 0x00023333 gives 2 + 13107 /
    // 65536, shown as 2.2000.
    const std::string v4Lines[] = {
        "colour space type: 0x73524742",
        "endpoints: red 0.625000 0.312500 0.062500, green 0.250000 0.750000 0.031250, blue "
        "0.125000 0.062500 1.000000 (X Y Z)",
        "gamma: red 2.2000, green 1.0000, blue 1.5000"};
    const std::string v5Lines[] = {"intent: 2 (LCS_GM_GRAPHICS, relative colorimetric)",
                                   "profile: 16 bytes at 200 from the info header"};
    // v4 and v5 say whether that group of lines is expected. 56 bytes end before the colour space
    // field, 108 end after gamma, and 124 take in the intent and profile too.
    const struct
    {
        uint32_t infoSize;
        bool v4, v5;
    } cases[] = {{56, false, false}, {108, true, false}, {124, true, true}};
    for (const auto& c : cases)
    {
        BmpFile f = opaque24();
        f.infoSize = c.infoSize;
        f.headerMasks = fields;
        const Result r = run(dir, {"--info", input(f.build())});
        ASSERT_EQ(r.status, 0) << r.err;
        // Compares found with expected, so one statement demands the lines where the header has
        // the fields and forbids them where it does not.
        for (const std::string& line : v4Lines)
            EXPECT_EQ(r.out.find(line + "\n") != std::string::npos, c.v4)
                << c.infoSize << ": " << line << "\nin:\n"
                << r.out;
        for (const std::string& line : v5Lines)
            EXPECT_EQ(r.out.find(line + "\n") != std::string::npos, c.v5)
                << c.infoSize << ": " << line << "\nin:\n"
                << r.out;
    }
}

TEST_F(Bmpconv, InfoOnARefusedFileShowsItsFieldsThenTheReason)
{
    // No bitmap has 64 bits a pixel here, so decoding is refused, while the header itself is whole
    // and can still be shown.
    BmpFile f = opaque24();
    f.bitCount = 64;
    const std::string in = input(f.build());
    const Result r = run(dir, {"--info", in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("bit count: 64\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("decoded:"), std::string::npos);
    // The fields go to standard output and the reason to standard error, so a script can read
    // either without the other.
    EXPECT_EQ(r.err, "bmpconv: " + in + ": " + decodeError(in) + "\n");
}

// Every file gets its block, in the order given, an empty line apart; a refused one still
// shows its fields, one that cannot be read shows nothing, and neither stops the rest.
TEST_F(Bmpconv, InfoOnSeveralFilesPrintsABlockForEachAndFailsWhenAnyWasRefused)
{
    // Different names, since input would write the second file over the first under its default
    // name.
    const std::string alpha = input(withAlpha32(), "alpha.bmp");
    BmpFile bad = opaque24();
    bad.bitCount = 64;
    const std::string refusedFile = input(bad.build(), "bad.bmp");
    const std::string missing = dir.file("missing.bmp");
    const std::string opaque = input(opaque24().build(), "opaque.bmp");
    const Bytes piped = opaque24().build();

    // Standard input stands between files on purpose: its block must come in its turn, although
    // its bytes arrive through a pipe.
    const Result r = runPiped({"--info", alpha, refusedFile, missing, "-", opaque}, piped);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: " + refusedFile + ": " + decodeError(refusedFile) + "\nbmpconv: " +
                         missing + ": cannot open the file: No such file or directory\n");

    std::vector<std::string> blocks;
    for (size_t at = 0; at <= r.out.size();)
    {
        // end is the first of the two line ends, or the length of the output when no empty line
        // follows. For "a\n\nb\n", end is 1, the block is "a\n" and the search goes on at 3; then
        // end is 5, the block is "b\n", and 7 is past the output, which ends the loop.
        const size_t end = std::min(r.out.find("\n\n", at), r.out.size());
        blocks.push_back(r.out.substr(at, end + 1 - at));
        at = end + 2;
    }
    // Five inputs but four blocks: the missing file prints nothing. This must hold before the loop
    // below uses the same index for blocks and expected.
    ASSERT_EQ(blocks.size(), 4u) << r.out;
    const struct
    {
        // The first line, one line from the middle and the last line of a block. Both kinds of
        // file come to 78 bytes: 14 + 56 + 8 for the one with alpha, 14 + 40 + 24 for the others.
        std::string first, line, last;
    } expected[] = {
        {"file: " + alpha + " (78 bytes)", "height: -1 (top-down)", "decoded: 2 x 1, with alpha"},
        {"file: " + refusedFile + " (78 bytes)", "bit count: 64", "colours used: 0"},
        {"file: standard input (78 bytes)", "bit count: 24", "decoded: 3 x 2, opaque"},
        {"file: " + opaque + " (78 bytes)", "bit count: 24", "decoded: 3 x 2, opaque"},
    };
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const std::string& b = blocks[i];
        EXPECT_EQ(b.rfind(expected[i].first + "\n", 0), 0u) << b;
        // With a line end on both sides the text must be a whole line, not the tail of another
        // one.
        EXPECT_NE(b.find("\n" + expected[i].line + "\n"), std::string::npos) << b;
        const std::string tail = "\n" + expected[i].last + "\n";
        // A block shorter than the tail is compared whole. Subtracting the sizes would wrap round
        // to a huge position there, and substr would throw instead of letting the check fail with
        // a message.
        EXPECT_EQ(b.size() >= tail.size() ? b.substr(b.size() - tail.size()) : b, tail) << b;
    }
}

TEST_F(Bmpconv, InfoOnFilesThatAllDecodeSucceeds)
{
    const Result r =
        run(dir, {"--info", input(withAlpha32(), "a.bmp"), input(opaque24().build(), "b.bmp")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Joins the end of the first block to the start of the second, so the empty line between them
    // and their order are checked in one search.
    EXPECT_NE(r.out.find("decoded: 2 x 1, with alpha\n\nfile: " + dir.file("b.bmp")),
              std::string::npos)
        << r.out;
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
        // Counting rows as the file stores them, white falls on x = 0 and 3 in row 0, x = 1 and 4
        // in row 1, and x = 2 in row 2. Three equal bytes make a grey, so the channel order does
        // not matter.
        for (int x = 0; x < 5; ++x)
            f.pixels.insert(f.pixels.end(), 3, (unsigned char)((x + y * 2) % 3 == 0 ? 255 : 0));
        f.pixels.insert(f.pixels.end(), {0}); // padding to 16 bytes
    }
    return f;
}

// The same formula as in twoColours with y running backwards, since the file's last row is the
// picture's top one. The two must be changed together.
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

// A name for --format and the header fields the file written must show for it.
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
    // The option is tried after the file names with its value as a separate word, and before them
    // joined by an equals sign.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{in, out, "--format", c.kind},
          std::vector<std::string>{"--format=" + std::string(c.kind), in, out}})
    {
        // Without this, the second round could pass on the file the first one wrote. On the first
        // round there is nothing to remove, which is not an error.
        fs::remove(out);
        const Result r = run(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes written = readFile(out);
        ASSERT_GE(written.size(), 54u);
        // Offset 14 is the info header's size, 28 the bits a pixel and 30 the compression.
        EXPECT_EQ(getLe(written, 14, 4), c.infoSize);
        EXPECT_EQ(getLe(written, 28, 2), c.bitCount);
        EXPECT_EQ(getLe(written, 30, 4), c.compression);
        Image::Picture back;
        std::string error;
        ASSERT_TRUE(Image::decodeBmp(out.c_str(), back, &error)) << error;
        EXPECT_EQ(Bytes(back.rgba(), back.rgba() + back.byteSize()), twoColoursRgba());
    }
}

// Compression 0 is plain, 1 and 2 are the 8-bit and 4-bit run lengths, and 3 is bit fields. Plain
// 16-bit pixels are 5-5-5 by definition, so rgb565 has to state its masks with 3, while rgb555
// gets by with 0. auto comes to 24 bits because this picture is opaque.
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
    // No --colors is given, so the converter may not reduce the colours by itself: it has to
    // refuse.
    const Result r = run(dir, {in, out, "--format", "pal1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: " + in + ": The picture has 6 colours; a 1-bit palette holds 2.\n");
    EXPECT_FALSE(fs::exists(out));
}

// 6 x 4, every pixel different; alpha varies where the format keeps it.
Bytes sourcePixels(bool alpha)
{
    // With i up to 23 no channel leaves the range of a byte: red ends at 230, green at 89 and
    // alpha at 253, and blue is reduced by the remainder. Red rises by 10 a pixel, which makes the
    // pixels differ.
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
    // The first match is the header's end, even if the same bytes occur among the pixels. 7 is the
    // length of the marker with its line end. Without a marker the result is empty, and the
    // callers' comparisons fail.
    const size_t end = text.find("ENDHDR\n");
    return end == std::string::npos ? Bytes() : Bytes(pam.begin() + long(end + 7), pam.end());
}

// One file for ImageMagick to write. alpha must agree with the options: where they turn alpha off,
// the source pixels are made opaque.
struct InputCase
{
    const char* name;
    const char* extension;
    const char* options; // ImageMagick's, for writing it
    bool alpha;
    // The largest difference allowed in any channel of any pixel.
    int tolerance; // 0: the same pixels (Pillow decodes JPEG with libjpeg too)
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
    // Missing tools fail the test rather than skip it, so a machine without them cannot pass
    // unnoticed. system returns 0 when the command succeeded.
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0)
        << "Pillow is not installed (Debian package python3-pil)";
    const Bytes source = sourcePixels(c.alpha);
    const std::string raw = dir.file("source.rgba");
    writeFile(raw, source);
    // Named .bin: the content, not the name, tells the format.
    const std::string in = dir.file("input.bin");
    // The prefix before the colon tells ImageMagick the format, as the name input.bin cannot. The
    // raw source has no header, so its size and depth must be given.
    runTool(std::string("/usr/bin/convert -size 6x4 -depth 8 rgba:'") + raw + "' " + c.options +
            " " + c.extension + ":'" + in + "'");

    const Result r = run(dir, {in, dir.file("out.pam")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes ours = pamPixels(readFile(dir.file("out.pam")));
    const Bytes expected = pillowRgba(in);
    // The loop below indexes both pictures by the length of ours, so the sizes must agree first.
    ASSERT_EQ(ours.size(), expected.size());
    // Differences are taken as int, since bytes would wrap, and only the largest is kept: a
    // failure then prints one number instead of a line for each byte.
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(ours[i]) - int(expected[i])));
    EXPECT_LE(worst, c.tolerance);
}

// The factor 1x1 keeps the chroma of a JPEG at full resolution, so that readers do not differ by
// the way they enlarge it. Plain Jpeg is allowed a difference of 4; the rest must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpconvInput,
    ::testing::Values(
        InputCase{"Png", "png", "", true, 0}, InputCase{"Tga", "tga", "", true, 0},
        InputCase{"TgaRle", "tga", "-compress RLE", true, 0},
        InputCase{"Gif", "gif", "-alpha off", false, 0},
        InputCase{"Ppm", "ppm", "-alpha off", false, 0},
        InputCase{"Psd", "psd", "-alpha off", false, 0},
        InputCase{"Jpeg", "jpg", "-alpha off -quality 95 -sampling-factor 1x1", false, 4},
        // 16 bits a sample, interlaced, RLE, other spaces.
        InputCase{"Ppm16", "ppm", "-alpha off -depth 16", false, 0},
        InputCase{"Png16", "png", "-depth 16", true, 0},
        InputCase{"PngInterlaced", "png", "-interlace PNG", true, 0},
        InputCase{"GifInterlaced", "gif", "-alpha off -interlace GIF", false, 0},
        InputCase{"PsdRle", "psd", "-alpha off -compress RLE", false, 0},
        InputCase{"JpegProgressive", "jpg",
                  "-alpha off -interlace JPEG -quality 95 -sampling-factor 1x1", false, 0},
        InputCase{"JpegGrey", "jpg", "-alpha off -colorspace Gray", false, 0},
        InputCase{"JpegCmyk", "jpg", "-alpha off -colorspace CMYK", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A grey PGM widens each grey level to red, green and blue.
TEST_F(Bmpconv, ReadsAGreyPgm)
{
    // Three grey samples in one row, with the darkest, a middle and the brightest level: 128 must
    // come out as 128, 128, 128 with alpha 255.
    const Bytes pgm = {'P', '5', '\n', '3', ' ', '1', '\n', '2', '5', '5', '\n', 0, 128, 255};
    const Result r = run(dir, {input(pgm, "grey.pgm"), dir.file("out.pam")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pamPixels(readFile(dir.file("out.pam"))),
              (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

// A 16-bit PPM (maxval 65535, as ImageMagick writes with -depth 16) takes each sample's high
// byte; it once came out as other bytes, and a large one crashed.
TEST_F(Bmpconv, ReadsA16BitPpm)
{
    std::string header = "P6\n8 8\n65535\n";
    Bytes ppm(header.begin(), header.end());
    // PPM stores 16-bit samples high byte first, so these are 0xAB00. The low byte differs from
    // the high one on purpose: taking the wrong one would give black.
    for (int i = 0; i < 8 * 8 * 3; ++i)
        ppm.insert(ppm.end(), {0xAB, 0x00});
    const Result r = run(dir, {input(ppm, "deep.ppm"), dir.file("out.pam")});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes expected;
    for (int i = 0; i < 8 * 8; ++i)
        expected.insert(expected.end(), {0xAB, 0xAB, 0xAB, 255});
    EXPECT_EQ(pamPixels(readFile(dir.file("out.pam"))), expected);
}

// Pixel data that stops early, a header that claims more than its file holds (each of which
// once cost a gigabyte and exited 0) and a JPEG Huffman table of more than 256 codes (once an
// overrun): each refused with the decoder's reason, and nothing written.
TEST_F(Bmpconv, CutOffOrOverclaimingPicturesAreRefusedWritingNothing)
{
    // Makes a TGA of the given type, depth and side length: an 18-byte header with the type at 2,
    // width at 12, height at 14 and depth at 16. The resize then sets the file's whole length,
    // filling up with 7, so the size can be less than the header promises.
    auto tga = [](int type, int bits, int side, size_t size)
    {
        Bytes b(18, 0);
        b[2] = (unsigned char)type;
        putLe(b, 12, uint32_t(side), 2);
        putLe(b, 14, uint32_t(side), 2);
        b[16] = (unsigned char)bits;
        b.resize(size, 7);
        return b;
    };
    // A header that promises 16384 * 16384 * 3 bytes, some 805 million, and nothing after it.
    const std::string bigPpm = "P6 16384 16384 255\n";
    // Start of image, then the marker of a Huffman table with its length 0x013F = 319: 2 for the
    // length itself, 1 for the table's number, 16 for the counts and 300 for the symbols.
    Bytes dht = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x3F, 0x00};
    // Fifteen code lengths with 20 codes each make 300, more than the 256 a table may have, though
    // no single count is out of range.
    for (int i = 0; i < 16; ++i)
        dht.push_back(i < 15 ? 20 : 0);
    dht.resize(dht.size() + 300, 1);
    // The cut files are short by one byte: 2 x 2 pixels of 3 bytes need 12 and get 11, and 2 x 1
    // need 6 and get 5. header.tga claims 16384 * 16384 * 4 bytes, exactly 1 GiB, in a file of 18.
    const struct
    {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"cut.tga", tga(2, 24, 2, 18 + 11), "the pixel data is cut off"},
        {"cut.ppm",
         {'P', '6', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3, 4, 5},
         "the pixel data is cut off"},
        {"header.tga", tga(2, 32, 16384, 18), "the pixel data is cut off"},
        {"header.ppm", Bytes(bigPpm.begin(), bigPpm.end()), "the pixel data is cut off"},
        {"rle.tga", tga(10, 32, 16384, 4096), "the file is too short for its pixels"},
        {"huffman.jpg", dht, "Bogus Huffman table definition"},
    };
    for (const auto& c : cases)
    {
        const std::string in = input(c.file, c.name);
        const Result r = run(dir, {in, dir.file("out.bmp")});
        EXPECT_EQ(r.status, 1) << c.name;
        // The reason is part of the expected text, so a file refused on other grounds than the one
        // it was made for does not pass.
        EXPECT_EQ(r.err, "bmpconv: " + in + ": Cannot decode the picture: " + c.reason + ".\n");
        EXPECT_FALSE(fs::exists(dir.file("out.bmp"))) << c.name;
    }
}

// Runs bmpconv with standard input from `stdinPath`, its address space limited to `bytes`
// (0: no limit); as root, with `nobodyOwns` given to an unprivileged user who then runs it.
Result runChild(const TempDir& dir, const std::vector<std::string>& args,
                const std::string& stdinPath, rlim_t bytes, const std::string& nobodyOwns = "")
{
    // The arguments and the path for the errors are prepared before the fork, as the child needs
    // both.
    const Command command(args);
    const std::string err = dir.file("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int in = open(stdinPath.c_str(), O_RDONLY);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The child cannot report a failed check itself, so its own failures get statuses of their
        // own: 126 for opening, 125 for changing the user, 127 for execv. The tests expect 1, so
        // none of them is taken for a refusal.
        if (in < 0 || errors < 0)
            _exit(126);
        dup2(in, 0);
        // Standard output is left as the test's own and is not captured, so Result::out stays
        // empty here.
        dup2(errors, 2);
        if (bytes > 0)
        {
            const rlimit limit = {bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        const unsigned nobody = 65534;
        // Without root there is no other user to change to, and none is needed: permissions
        // already bind the one who runs the test.
        if (!nobodyOwns.empty() && geteuid() == 0)
        {
            for (const auto& entry : fs::recursive_directory_iterator(nobodyOwns))
                if (chown(entry.path().c_str(), nobody, nobody) != 0)
                    _exit(125);
            // The order matters: ownership, supplementary groups and the group are changed while
            // the process is still root, since after setuid it may do none of these. The error
            // file is already open by then, so the new user can write to it.
            if (chown(nobodyOwns.c_str(), nobody, nobody) != 0 || setgroups(0, nullptr) != 0 ||
                setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(125);
        }
        execv(command.program(), command.argv());
        _exit(127);
    }
    Result result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.err = text(err);
    return result;
}

// Standard input past the 1 GiB input limit is refused for its size, with memory to spare
// under a limit of 1.5 GiB: its bytes are held once, not in a vector that doubles.
TEST_F(Bmpconv, StandardInputPastTheLimitIsRefusedInLittleMoreThanItsSize)
{
#ifdef BMPCONV_SANITIZED
    GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
    // /dev/zero does not end, so the converter has to stop reading by its own count. 1536 shifted
    // by 20 is 1.5 GiB.
    const Result r = runChild(dir, {"-", dir.file("out.bmp")}, "/dev/zero", rlim_t(1536) << 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: standard input: the input is too large\n");
}

// Where no temporary can be made beside an existing output, it is kept whole rather than
// written over in place, and the refusal says why.
TEST_F(Bmpconv, AnOutputInAFolderThatTakesNoTemporaryIsKeptWithTheReason)
{
    const std::string folder = dir.file("out");
    fs::create_directory(folder);
    // The input lies in the same folder, so runChild hands it to the unprivileged user along with
    // the old output.
    const std::string in = input(opaque24().build(), "out/in.bmp");
    const std::string out = dir.file("out/old.bmp");
    const Bytes old = pattern(100);
    writeFile(out, old);
    // The test's folder is the user's alone; the one who runs the tool must pass through it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    // Without write permission no file can be created or renamed in the folder, even by its owner.
    // old.bmp itself can still be opened for writing, so the converter has the choice of
    // overwriting it, and the test shows that it does not.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Run as root the converter would not be held back by the folder's mode, hence the change of
    // user. Standard input is not used, so /dev/null will do.
    const Result r = runChild(dir, {in, out}, "/dev/null", 0, folder);
    // Gives the folder back its write permission so that its files can be deleted. It comes before
    // the checks.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: " + out + ": kept as it was: no temporary file can be made in '" +
                         folder + "' to replace it (Permission denied)\n");
    EXPECT_EQ(readFile(out), old);
}

TEST_F(Bmpconv, ACorruptPictureExitsWithOneAndStbsReason)
{
    // A PNG signature and a header chunk, then nothing.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                       'R',  0,   0,   0,   2,    0,    0,    0,    2, 8, 0, 0,  0,   0,   0};
    const std::string in = input(png, "cut.png");
    const Result r = run(dir, {in, dir.file("out.bmp")});
    EXPECT_EQ(r.status, 1);
    // Only the tool's part of the message is fixed here; the words after it come from stb_image.
    EXPECT_EQ(r.err.rfind("bmpconv: " + in + ": Cannot decode the picture: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
}

// The typical use, and back: PNG in, 8-bit palette out, PNG again, which ImageMagick reads to
// the same pixels.
TEST_F(Bmpconv, ConvertsPngToAPaletteBitmapAndBackToPng)
{
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    // 24 different opaque colours, well within the 256 of an 8-bit palette, so the way through the
    // bitmap must not change a single pixel.
    const Bytes source = sourcePixels(false);
    writeFile(dir.file("source.rgba"), source);
    runTool("/usr/bin/convert -size 6x4 -depth 8 rgba:'" + dir.file("source.rgba") + "' png:'" +
            dir.file("in.png") + "'");
    Result r = run(dir, {dir.file("in.png"), dir.file("mid.bmp"), "--format", "pal8"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes mid = readFile(dir.file("mid.bmp"));
    ASSERT_GE(mid.size(), 54u);
    EXPECT_EQ(getLe(mid, 28, 2), 8u);
    // Offset 46 is the number of colours used. It equals the number of different pixels, so the
    // table is not filled up to 256.
    EXPECT_EQ(getLe(mid, 46, 4), 24u) << "24 colours in the table";

    r = run(dir, {dir.file("mid.bmp"), dir.file("OUT.PNG")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes png = readFile(dir.file("OUT.PNG"));
    ASSERT_GE(png.size(), 8u);
    // The eight bytes of the PNG signature: the name in capitals must select PNG as well.
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // ImageMagick writes raw RGBA to its standard output, and runTool returns that for comparison
    // with the pixels the test began with.
    EXPECT_EQ(runTool("/usr/bin/convert '" + dir.file("OUT.PNG") + "' -depth 8 rgba:-"), source);
}

// Alpha survives PNG output.
TEST_F(Bmpconv, WritesAlphaToPng)
{
    ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
    const Result r = run(dir, {input(withAlpha32()), dir.file("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Covers partial and zero alpha. The transparent pixel must keep its 60, 50, 40 on the way
    // through PNG.
    EXPECT_EQ(runTool("/usr/bin/convert '" + dir.file("out.png") + "' -depth 8 rgba:-"),
              ALPHA_RGBA);
}

// ---------------------------------------------------------------------------
// Standard input and output
// ---------------------------------------------------------------------------

Bytes pam(int width, int height, const Bytes& rgba)
{
    // Must agree with what the converter writes to the last byte, as the stream tests compare
    // header and pixels together.
    const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " +
                               std::to_string(height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

// 256 x 256 with alpha, 256 KiB: more than a pipe holds, so it goes through in many reads and
// writes.
Bytes pipeSizedPicture()
{
    BmpFile f;
    f.width = 256;
    f.height = -256;
    f.bitCount = 32;
    f.compression = 3;
    f.infoSize = 56;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // 256 * 256 * 4 = 262144 bytes, against the 64 KiB that a Linux pipe holds by default. The
    // rows are stored top first, so they need no reordering in the expected picture.
    f.pixels = pattern(256 * 256 * 4);
    return f.build();
}

Bytes pipeSizedRgba()
{
    // Relies on pattern giving the same bytes for the same length. The file stores blue first, so
    // swapping bytes 0 and 2 of each pixel gives RGBA.
    const Bytes bgra = pattern(256 * 256 * 4);
    Bytes rgba = bgra;
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

struct StreamCase
{
    const char* name;
    std::function<Bytes()> file;
    std::function<Bytes()> pam; // what `bmpconv - -` writes
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpconvStreams : public Bmpconv, public ::testing::WithParamInterface<StreamCase>
{
};

// Told by content as files are: a bitmap, or a PGM through stb_image.
TEST_P(BmpconvStreams, PipesAPictureFromStandardInputToStandardOutputAsPam)
{
    const StreamCase& c = GetParam();
    // No option names a format, so this also fixes the default for standard output, PAM.
    const Result r = runPiped({"-", "-"}, c.file());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Compared inside EXPECT_TRUE so that a failure prints the size, not hundreds of kilobytes of
    // bytes.
    EXPECT_TRUE(bytesOf(r.out) == c.pam()) << r.out.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BmpconvStreams,
    ::testing::Values(
        StreamCase{"Opaque24Bit", [] { return opaque24().build(); },
                   [] { return pam(3, 2, OPAQUE_RGBA); }},
        StreamCase{"Alpha32Bit", withAlpha32, [] { return pam(2, 1, ALPHA_RGBA); }},
        StreamCase{"GreyPgm",
                   [] {
                       return Bytes{'P', '5', '\n', '3',  ' ', '1', '\n',
                                    '2', '5', '5',  '\n', 0,   128, 255};
                   },
                   [] {
                       return pam(3, 1, {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255});
                   }},
        StreamCase{"LargerThanAPipe", pipeSizedPicture,
                   [] { return pam(256, 256, pipeSizedRgba()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output is PAM unless --to or --format says otherwise: each gives the bytes the same
// conversion writes to a file of that format.
TEST_F(Bmpconv, StandardOutputGetsTheFormatTheOptionsName)
{
    const Bytes picture = twoColours().build();
    const std::string in = input(picture);
    const struct
    {
        // toStream holds the options to add after the two dashes. In toFile the first word is the
        // output's name and the rest are its options.
        std::vector<std::string> toStream, toFile;
        // The first bytes the file must have. Without them both outputs could agree and still be
        // in the wrong format.
        Bytes magic;
    } cases[] = {
        {{}, {"out.pam"}, {'P', '7', '\n'}},
        {{"--to", "pam"}, {"out.pam"}, {'P', '7', '\n'}},
        {{"--to=png"}, {"out.png"}, {0x89, 'P', 'N', 'G'}},
        {{"--to", "bmp"}, {"out.bmp"}, {'B', 'M'}},
        {{"--format", "rle4"}, {"out.bmp", "--format", "rle4"}, {'B', 'M'}},
        {{"--to", "bmp", "--format=pal1"}, {"out.bmp", "--format=pal1"}, {'B', 'M'}},
        // --to also names the format of a file whose name does not.
        {{"--to", "png"}, {"out.img", "--to", "png"}, {0x89, 'P', 'N', 'G'}},
    };
    for (const auto& c : cases)
    {
        // The name is placed in the test's folder while the options are passed on as they are, so
        // it has to come first in toFile.
        std::vector<std::string> fileArgs = {in, dir.file(c.toFile[0])};
        fileArgs.insert(fileArgs.end(), c.toFile.begin() + 1, c.toFile.end());
        const Result written = run(dir, fileArgs);
        ASSERT_EQ(written.status, 0) << c.toFile[0] << ": " << written.err;
        const Bytes file = readFile(dir.file(c.toFile[0]));
        // Several cases use out.pam or out.bmp; removing the file makes sure that each reads what
        // its own run wrote.
        fs::remove(dir.file(c.toFile[0]));
        ASSERT_GE(file.size(), c.magic.size());
        EXPECT_TRUE(Bytes(file.begin(), file.begin() + long(c.magic.size())) == c.magic)
            << c.toFile[0];

        std::vector<std::string> streamArgs = {"-", "-"};
        streamArgs.insert(streamArgs.end(), c.toStream.begin(), c.toStream.end());
        // Gets the bytes that the file run read from disk, so the two outputs can differ only by
        // where they go.
        const Result piped = runPiped(streamArgs, picture);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_TRUE(bytesOf(piped.out) == file)
            << c.toFile[0] << ": " << piped.out.size() << " bytes on standard output";
    }
}

// Refusals name the stream, and a refused picture writes nothing at all to standard output.
TEST_F(Bmpconv, RefusalsOnTheStandardStreamsNameThemAndWriteNothing)
{
    const Bytes garbage = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    // The counterpart of decodeError for bytes that are not in a file.
    auto decoderSays = [](const Bytes& bytes)
    {
        Image::Picture picture;
        std::string error;
        EXPECT_FALSE(Image::decodeBmp(bytes.data(), bytes.size(), picture, &error));
        return error;
    };
    // The cases cover input that cannot be decoded, no input at all, a refusal with a file as
    // output, and a picture that decodes but does not fit the format asked for. In the last, the
    // output must stay empty although the reading went well.
    const struct
    {
        const char* name;
        Bytes input;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"garbage", garbage, {"-", "-"}, "standard input: " + decoderSays(garbage)},
        {"nothing", {}, {"-", "-"}, "standard input: " + decoderSays({})},
        {"garbage to a file",
         garbage,
         {"-", dir.file("out.bmp")},
         "standard input: " + decoderSays(garbage)},
        {"too many colours",
         opaque24().build(),
         {"-", "-", "--format", "pal1"},
         "standard input: The picture has 6 colours; a 1-bit palette holds 2."},
    };
    for (const auto& c : cases)
    {
        const Result r = runPiped(c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "bmpconv: " + c.err + "\n") << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(fs::exists(dir.file("out.bmp"))) << c.name;
    }
}

TEST_F(Bmpconv, AFailedWriteToStandardOutputGivesTheSystemsReason)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // Writes to /dev/full fail as on a full disk. The path is passed as stdoutPath, so run does
    // not try to read or delete the device.
    const Result r = run(dir, {input(largeWithAlpha()), "-"}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: standard output: cannot write: No space left on device\n");
}

// ---------------------------------------------------------------------------
// What an ImageMagick user expects: --colors and --dither, --background, the smallest PNG,
// --top-down, JPEG output, --info on any format, icons and --index
// ---------------------------------------------------------------------------

// A bitmap of `width` x `height` RGBA pixels (top row first), 32-bit with an alpha mask.
Bytes bitmapOf(int width, int height, const Bytes& rgba)
{
    BmpFile f;
    f.width = width;
    // Negative, so the rows go into the file in the order they are given.
    f.height = -height;
    f.bitCount = 32;
    f.compression = 3;
    f.infoSize = 56;
    f.headerMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // Takes four bytes at a time, so the length must be a multiple of 4. Red and blue change
    // places because the masks put blue in the lowest byte.
    for (size_t i = 0; i < rgba.size(); i += 4)
        f.pixels.insert(f.pixels.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    return f.build();
}

// A grey ramp from black to white, `width` pixels wide and one high.
Bytes greyRamp(int width)
{
    Bytes rgba;
    for (int x = 0; x < width; ++x)
    {
        // width must be at least 2, as the division is by width - 1. For 64 pixels the last is 63
        // * 255 / 63 = 255, and neighbours differ by 4 or 5, so there are 64 different greys.
        const unsigned char v = (unsigned char)(x * 255 / (width - 1));
        rgba.insert(rgba.end(), {v, v, v, 255});
    }
    return rgba;
}

size_t colourCount(const Bytes& rgba)
{
    // A plain search through the colours seen so far, which is enough for the few that a reduced
    // picture has. Alpha counts as part of a colour.
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        const uint32_t c = getLe(rgba, i, 4);
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
            seen.push_back(c);
    }
    return seen.size();
}

TEST_F(Bmpconv, ColoursQuantiseToAnyPaletteKindAndDitheringSpreadsTheError)
{
    const std::string in = input(bitmapOf(64, 1, greyRamp(64)));
    for (const char* kind : {"pal1", "pal4", "pal8", "rle4", "rle8"})
    {
        const std::string out = dir.file(std::string(kind) + ".bmp");
        // The digit at the end of the kind tells its depth: 1 and 4 bits are asked for 2 colours,
        // 8 bits for 16. The ramp has 64 greys, so each kind really has to reduce them.
        const bool small = kind[3] == '1' || kind[3] == '4';
        const Result r = run(dir, {in, out, "--format", kind, "--colors", small ? "2" : "16"});
        ASSERT_EQ(r.status, 0) << kind << r.err;
        const Bytes magick = magickRgba(out);
        // Two independent readers must agree, so a file that one of them happens to tolerate is
        // not enough.
        EXPECT_EQ(magick, pillowRgba(out)) << kind;
        EXPECT_LE(colourCount(magick), small ? 2u : 16u) << kind;
    }
    // Two colours along a ramp: without dithering one step from dark to light; with it the
    // colours take turns along the way.
    auto transitions = [&](const char* dither)
    {
        const std::string out = dir.file(std::string(dither) + ".bmp");
        const Result r =
            run(dir, {in, out, "--format", "pal1", "--colors", "2", "--dither", dither});
        EXPECT_EQ(r.status, 0) << r.err;
        const Bytes rgba = magickRgba(out);
        int changes = 0;
        // Compares the red of each pixel with that of its left neighbour and counts the changes.
        // Red suffices, since the picture is grey.
        for (size_t i = 4; i < rgba.size(); i += 4)
            changes += rgba[i] != rgba[i - 4];
        return changes;
    };
    EXPECT_EQ(transitions("none"), 1);
    EXPECT_GT(transitions("floyd-steinberg"), 8);
}

TEST_F(Bmpconv, AlphaIntoAFormatWithoutItNeedsABackground)
{
    const std::string in = input(withAlpha32());
    Result r = run(dir, {in, dir.file("out.bmp"), "--format", "rgb24"});
    // Status 1 and not 2: whether transparent pixels are present is known only once the picture
    // has been read.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: " + in +
                         ": the picture has transparent pixels, which rgb24 cannot hold (use "
                         "--background COLOUR)\n");
    EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
    r = run(dir, {in, dir.file("out.jpg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("which JPEG cannot hold"), std::string::npos) << r.err;

    // Over white: each channel c * a + 255 * (255 - a), over 255, rounded.
    const std::string out = dir.file("white.bmp");
    r = run(dir, {in, out, "--format", "rgb24", "--background", "#FFFFFF"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes expected;
    for (size_t i = 0; i < ALPHA_RGBA.size(); i += 4)
    {
        const unsigned a = ALPHA_RGBA[i + 3];
        for (size_t c = 0; c < 3; ++c)
            expected.push_back(
                (unsigned char)((ALPHA_RGBA[i + c] * a + 255 * (255 - a) + 127) / 255));
        expected.push_back(255);
    }
    EXPECT_EQ(magickRgba(out), expected);
    EXPECT_EQ(pillowRgba(out), expected);
    // A palette kind takes the composited picture too.
    r = run(dir, {in, dir.file("pal.bmp"), "--format", "pal1", "--background", "white"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Over white the two pixels become 142, 137, 132 and pure white: two colours, just what a
    // 1-bit palette holds, so nothing is lost.
    EXPECT_EQ(magickRgba(dir.file("pal.bmp")), expected);
}

TEST_F(Bmpconv, PngOutputTakesTheSmallestFormThatHoldsThePictureExactly)
{
    Bytes noise(64 * 64 * 4);
    uint32_t state = 99;
    // The seed is fixed, so the pictures are the same on every run.
    for (unsigned char& b : noise)
    {
        state = state * 1664525u + 1013904223u;
        b = (unsigned char)(state >> 24);
    }
    // Five copies of one noise, each then limited so that a single PNG form is the smallest to
    // hold it: alpha removed, channels made equal, both, or few colours.
    Bytes opaqueNoise = noise, greyAlpha = noise, grey = noise, fewColours = noise;
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        opaqueNoise[i + 3] = 255;
        greyAlpha[i + 1] = greyAlpha[i + 2] = greyAlpha[i];
        grey[i + 1] = grey[i + 2] = grey[i];
        grey[i + 3] = 255;
        // Eight colours: a palette of 3 bits holds them in far less than RGB.
        fewColours[i] = (unsigned char)(noise[i] & 0xE0);
        // With green and blue at 0 the colours are not greys, which would allow a grey form
        // instead of the palette.
        fewColours[i + 1] = fewColours[i + 2] = 0;
        fewColours[i + 3] = 255;
    }
    const struct
    {
        const char* name;
        Bytes rgba;
        // The values are PNG's own: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
        int colourType; // IHDR's
    } cases[] = {
        {"Rgba", noise, 6},
        {"Rgb", opaqueNoise, 2},
        {"GreyAlpha", greyAlpha, 4},
        {"Grey", grey, 0},
        {"Palette", fewColours, 3},
        {"OneBitGrey",
         []
         {
             Bytes b;
             for (int i = 0; i < 64 * 64; ++i)
             {
                 // Stripes of 7 pixels, black and white in turn. 64 is no multiple of 14, so the
                 // stripes shift from row to row.
                 const unsigned char v = (i / 7) % 2 ? 255 : 0;
                 b.insert(b.end(), {v, v, v, 255});
             }
             return b;
         }(),
         0},
    };
    for (const auto& c : cases)
    {
        const std::string in = input(bitmapOf(64, 64, c.rgba), std::string(c.name) + ".bmp");
        const std::string out = dir.file(std::string(c.name) + ".png");
        const Result r = run(dir, {in, out});
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const Bytes png = readFile(out);
        // The colour type is byte 25: 8 bytes of signature, 4 of length, 4 for the chunk's name, 4
        // each for width and height, and 1 for the bit depth come before it.
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[25], c.colourType) << c.name;
        // The smaller form must not cost anything: both readers have to return the original
        // pixels, alpha included.
        EXPECT_EQ(magickRgba(out), c.rgba) << c.name;
        EXPECT_EQ(pillowRgba(out), c.rgba) << c.name;
    }
}

TEST_F(Bmpconv, TopDownBitmapsKeepTheirPicture)
{
    const std::string in = input(opaque24().build());
    for (const char* kind : {"rgb24", "rgba32", "pal8", "rgb565"})
    {
        const std::string out = dir.file(std::string(kind) + ".bmp");
        const Result r = run(dir, {in, out, "--format", kind, "--top-down"});
        ASSERT_EQ(r.status, 0) << kind << r.err;
        // A negative height at offset 22 is how a bitmap says that its top row comes first.
        EXPECT_LT(int32_t(getLe(readFile(out), 22, 4)), 0) << kind;
        // rgb565 keeps 5 or 6 bits of a channel, so these colours do not come back exactly; for it
        // the sign of the height is checked.
        if (std::string(kind) != "rgb565")
        {
            EXPECT_EQ(magickRgba(out), OPAQUE_RGBA) << kind;
        }
    }
    // The bitmap format has no top-down form for run-length data, so the converter must refuse
    // instead of ignoring one of the two options.
    const Result r = run(dir, {in, dir.file("rle.bmp"), "--format", "rle8", "--top-down"});
    EXPECT_EQ(r.status, 1);
}

TEST_F(Bmpconv, JpegOutputHonoursItsQuality)
{
    Bytes smooth;
    for (int y = 0; y < 32; ++y)
    {
        // A smooth gradient suits JPEG, so a small tolerance is enough at high quality. The
        // largest value is 31 * 8 = 248.
        for (int x = 0; x < 32; ++x)
            smooth.insert(smooth.end(), {(unsigned char)(x * 8), (unsigned char)(y * 8), 100, 255});
    }
    const std::string in = input(bitmapOf(32, 32, smooth));
    // Index 0 belongs to quality 20 and index 1 to quality 95, in the order of the loop.
    size_t sizes[2] = {};
    int index = 0;
    for (const char* quality : {"20", "95"})
    {
        const std::string out = dir.file(std::string("q") + quality + ".jpg");
        const Result r = run(dir, {in, out, "--quality", quality});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes jpeg = readFile(out);
        ASSERT_GT(jpeg.size(), 2u);
        // 0xFF 0xD8 is the marker that opens a JPEG file.
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        sizes[index++] = jpeg.size();
        const Bytes back = pillowRgba(out);
        ASSERT_EQ(back.size(), smooth.size());
        // At quality 20 only the picture's size is checked, since its colours may be far off.
        if (std::string(quality) == "95")
        {
            for (size_t i = 0; i < back.size(); ++i)
                EXPECT_NEAR(back[i], smooth[i], 6) << i;
        }
    }
    // Shows that the value reaches the encoder: lower quality must give the smaller file.
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(Bmpconv, InfoOnAnyFormatSaysItsFormatSizeAndDepth)
{
    // rose: is a picture built into ImageMagick, 70 x 46, so no input file is needed. -alpha set
    // gives the PNG a fourth channel, hence 32 bits a pixel against the 24 of the JPEG.
    runTool("/usr/bin/convert rose: -alpha set '" + dir.file("rose.png") + "'");
    runTool("/usr/bin/convert rose: '" + dir.file("rose.jpg") + "'");
    const Result r = run(dir, {"--info", dir.file("rose.png"), dir.file("rose.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"format: PNG\nwidth: 70\nheight: 46\ndepth: 32 bits a pixel\ndecoded: 70 x 46",
          "format: JPEG\nwidth: 70\nheight: 46\ndepth: 24 bits a pixel\ndecoded: 70 x 46"})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Magic ID"), std::string::npos);
}

// Two entries, 1 x 1 red and 2 x 1 blue and green, 32-bit with alpha, each with its mask.
Bytes twoEntryIcon()
{
    BmpFile small;
    small.bitCount = 32;
    // Blue, green, red, alpha: this is opaque red, and the larger image below holds blue and then
    // green.
    small.pixels = {0, 0, 255, 255};
    BmpFile large;
    large.width = 2;
    large.bitCount = 32;
    large.pixels = {255, 0, 0, 255, 0, 255, 0, 255};
    // A mask row has one bit for each pixel and is padded to 4 bytes, so four zeros serve one
    // pixel or two. Zero bits mark the pixels as visible.
    return iconFile({iconBitmap(small, {0, 0, 0, 0}), iconBitmap(large, {0, 0, 0, 0})}, {1, 2},
                    {32, 32});
}

TEST_F(Bmpconv, ReadsIconsByContentAndIndexPicksTheImage)
{
    const std::string in = input(twoEntryIcon(), "icon.bin");
    // Without --index the larger image is taken, here the second entry, not simply the first in
    // the file.
    Result r = run(dir, {in, dir.file("default.pam")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pamPixels(readFile(dir.file("default.pam"))),
              Bytes({0, 0, 255, 255, 0, 255, 0, 255}));
    r = run(dir, {in, dir.file("first.pam"), "--index", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pamPixels(readFile(dir.file("first.pam"))), Bytes({255, 0, 0, 255}));
    // Two images have the indices 0 and 1, so 2 is the first one out of range. The icon had to be
    // read to know this, hence status 1.
    r = run(dir, {in, dir.file("none.pam"), "--index", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmpconv: " + in + ": The icon has no image of that index.\n");

    r = run(dir, {"--info", in});
    EXPECT_NE(r.out.find("format: ICO (icon)\nimages: 2\nimage 0: 1 x 1, 32 bits a pixel, bitmap\n"
                         "image 1: 2 x 1, 32 bits a pixel, bitmap\ndecoded: 2 x 1"),
              std::string::npos)
        << r.out;
}

TEST_F(Bmpconv, TheNewOptionsRefuseWhatMakesNoSense)
{
    // The cases cover values just outside their range (1 colour, quality 101), words where a
    // number or known name is due, options that need another option or another output format, and
    // a value left out.
    const struct
    {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"in.bmp", "out.bmp", "--colors", "1"},
         "--colors takes a number of colours from 2 to 256, not 1"},
        {{"in.bmp", "out.bmp", "--colors", "many"},
         "--colors takes a number of colours from 2 to 256, not many"},
        {{"in.bmp", "out.bmp", "--dither", "none"}, "--dither goes with --colors"},
        {{"in.bmp", "out.bmp", "--colors", "4", "--dither", "ordered"},
         "unknown --dither ordered (floyd-steinberg or none)"},
        {{"in.bmp", "out.bmp", "--background", "#12345"},
         "--background takes a colour such as #FF8000, #F80 or white, not #12345"},
        {{"in.bmp", "out.png", "--top-down"}, "--top-down is for bitmap output (.bmp or --to bmp)"},
        {{"in.bmp", "out.png", "--quality", "50"},
         "--quality is for JPEG output (.jpg or --to jpg)"},
        {{"in.bmp", "out.jpg", "--quality", "101"},
         "--quality takes a number from 1 to 100, not 101"},
        {{"in.bmp", "out.bmp", "--index"}, "--index needs a value"},
    };
    for (const auto& c : cases)
    {
        const Result r = run(dir, c.args);
        // in.bmp is not made by this test. Status 2 instead of 1 therefore shows that the command
        // line is judged before the input is opened.
        EXPECT_EQ(r.status, 2) << c.problem;
        EXPECT_EQ(r.err, std::string("bmpconv: ") + c.problem + "\nTry 'bmpconv --help'.\n");
    }
}

} // namespace
