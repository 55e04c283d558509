// How read and save meet the file system: what they refuse to open, how they
// avoid blocking, and what a failed save leaves behind.
#include "BmpTestFiles.h"
#include <viewer/image/Bmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Image::Bmp;
namespace fs = std::filesystem;

namespace
{

// The refusal names the path it was given.
std::string notRegular(const std::string& path)
{
    return "'" + path + "' is not a regular file (a directory, FIFO or device).";
}

// Generous: a call that does not block returns in microseconds.
const auto DEADLINE = std::chrono::seconds(5);

// Runs `call` on its own thread. Should it still be running at the deadline
// the result is false, and `release` is run until the call returns: it must
// end whatever the call is blocked in, so a missing check fails the test
// instead of hanging it.
bool returnsInTime(const std::function<void()>& call, const std::function<void()>& release)
{
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(DEADLINE) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        release();
    return false;
}

// Opens the other end of a FIFO for a moment, which ends an open that waits
// for it; closing it again gives a reader the end of the file.
void touchOtherEnd(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0)
        close(fd);
}

// ---------------------------------------------------------------------------
// What read opens
// ---------------------------------------------------------------------------

struct NotRegularCase
{
    const char* name;
    // Makes the path in the directory given; returns it.
    std::function<std::string(const TempDir&)> make;
};

void PrintTo(const NotRegularCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadNotRegular : public ::testing::TestWithParam<NotRegularCase>
{
protected:
    TempDir dir;
};

TEST_P(ReadNotRegular, IsRefusedWithItsOwnMessageBeforeBlocking)
{
    const std::string path = GetParam().make(dir);
    Bmp bmp;
    const bool inTime =
        returnsInTime([&] { bmp.read(path.c_str()); }, [&] { touchOtherEnd(path, O_WRONLY); });
    EXPECT_TRUE(inTime) << "read blocked on " << path;
    EXPECT_EQ(bmp.getErrorMessage(), notRegular(path));
    EXPECT_EQ(bmp.getData(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadNotRegular,
                         ::testing::Values(
                             // Would block for good in open, waiting for a writer.
                             NotRegularCase{"FifoWithoutWriter",
                                            [](const TempDir& d)
                                            {
                                                const std::string p = d.file("grid512.bmp");
                                                EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
                                                return p;
                                            }},
                             // Used to be taken for a file with a bad magic number.
                             NotRegularCase{"Directory",
                                            [](const TempDir& d)
                                            {
                                                const std::string p = d.file("folder.bmp");
                                                fs::create_directory(p);
                                                return p;
                                            }},
                             NotRegularCase{"CharacterDevice", [](const TempDir&)
                                            { return std::string("/dev/null"); }},
                             // The link is followed; what it reaches decides.
                             NotRegularCase{"LinkToADirectory",
                                            [](const TempDir& d)
                                            {
                                                const std::string p = d.file("link.bmp");
                                                fs::create_directory_symlink(d.path(), p);
                                                return p;
                                            }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPath, ALinkToARegularFileReadsIt)
{
    TempDir dir;
    BmpFile f;
    f.pixels = {1, 2, 3, 0};
    writeFile(dir.file("real.bmp"), f.build());
    fs::create_symlink("real.bmp", dir.file("link.bmp"));
    Bmp bmp;
    ASSERT_TRUE(bmp.read(dir.file("link.bmp").c_str())) << bmp.getErrorMessage();
    EXPECT_EQ(Bytes(bmp.getRgbData(), bmp.getRgbData() + 3), (Bytes{3, 2, 1}));
}

// Rows are read many to a call, each straight to its place, in blocks that
// get their red-first copy at once. Tall narrow pictures need several calls
// per block, wide ones several blocks; a fault at either seam would misplace,
// drop or leave unswapped some rows.
struct RowsCase
{
    const char* name;
    int32_t width, height; // 24-bit, so every row here has padding
};

void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadRows : public ::testing::TestWithParam<RowsCase>
{
};

TEST_P(ReadRows, LandInPlaceAcrossReadCallsAndBlocks)
{
    const RowsCase& c = GetParam();
    const int rows = c.height < 0 ? -c.height : c.height;
    const size_t rowBytes = size_t(c.width) * 3;
    const size_t padding = (4 - rowBytes % 4) % 4;
    ASSERT_NE(padding, 0u);
    auto value = [](size_t row, size_t b) { return (unsigned char)(row * 7 + b * 13); };

    BmpFile f;
    f.width = c.width;
    f.height = c.height;
    for (int r = 0; r < rows; ++r)
    {
        const size_t row = size_t(c.height > 0 ? rows - 1 - r : r); // its place in the picture
        for (size_t b = 0; b < rowBytes; ++b)
            f.pixels.push_back(value(row, b));
        f.pixels.insert(f.pixels.end(), padding, 0xEE);
    }
    f.pixels.resize(f.pixels.size() - padding); // the last row's padding may be missing
    TempDir dir;
    writeFile(dir.file("rows.bmp"), f.build());

    Bmp bmp;
    ASSERT_TRUE(bmp.read(dir.file("rows.bmp").c_str())) << bmp.getErrorMessage();
    ASSERT_EQ(size_t(bmp.getDataSize()), rowBytes * size_t(rows));
    Bytes data, rgb;
    for (size_t row = 0; row < size_t(rows); ++row)
        for (size_t b = 0; b < rowBytes; ++b)
        {
            data.push_back(value(row, b));
            rgb.push_back(value(row, b - b % 3 + 2 - b % 3));
        }
    EXPECT_EQ(Bytes(bmp.getData(), bmp.getData() + bmp.getDataSize()), data);
    EXPECT_EQ(Bytes(bmp.getRgbData(), bmp.getRgbData() + bmp.getDataSize()), rgb);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadRows,
                         ::testing::Values(RowsCase{"TallBottomUp", 3, 1500},
                                           RowsCase{"TallTopDown", 3, -1500},
                                           RowsCase{"WideBottomUp", 1001, 150},
                                           RowsCase{"WideTopDown", 1001, -150}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What save leaves behind
// ---------------------------------------------------------------------------

class SaveFile : public ::testing::Test
{
protected:
    TempDir dir;
    Bmp bmp;

    size_t entries() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
            ++n;
        return n;
    }
};

// In a child process: exits 0 when the save failed with the write message.
void saveUnderFileSizeLimit(const std::string& path, const Bytes& pixels)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    Bmp child;
    const bool saved = child.save(path.c_str(), 64, 64, 3, pixels.data());
    const std::string expected = "Cannot write '" + path + "': File too large.";
    std::_Exit(!saved && child.getErrorMessage() == expected ? 0 : 1);
}

// The file-size limit makes the system refuse a write part of the way in,
// as a full disk would; it holds for root too, so it works wherever the tests
// run. It is set in a child process, which reports through its exit status.
TEST_F(SaveFile, FailureMidWriteLeavesTheOldFileAndNoTemporary)
{
    const std::string path = dir.file("picture.bmp");
    const Bytes old = pattern(3000);
    writeFile(path, old);
    const Bytes pixels = pattern(64 * 64 * 3); // 12342 bytes in the file

    EXPECT_EXIT(saveUnderFileSizeLimit(path, pixels), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entries(), 1u) << "the temporary file was left behind";
}

TEST_F(SaveFile, SuccessReplacesTheOldFileAndLeavesNoTemporary)
{
    const std::string path = dir.file("picture.bmp");
    writeFile(path, pattern(3000));
    ASSERT_TRUE(bmp.save(path.c_str(), 2, 2, 3, pattern(12).data()));
    EXPECT_EQ(readFile(path).size(), 70u);
    EXPECT_EQ(entries(), 1u);
}

struct ModeCase
{
    const char* name;
    mode_t umask;
    int oldMode; // -1: no file before
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveMode : public SaveFile, public ::testing::WithParamInterface<ModeCase>
{
};

// The temporary must not keep a private mode of its own making: a new file
// gets what any created file would, a replaced one keeps its permissions.
TEST_P(SaveMode, GivesTheFileTheModeItWouldHaveWrittenInPlace)
{
    const ModeCase& c = GetParam();
    const std::string path = dir.file("picture.bmp");
    if (c.oldMode >= 0)
    {
        writeFile(path, pattern(10));
        chmod(path.c_str(), mode_t(c.oldMode));
    }
    const mode_t before = umask(c.umask);
    const bool saved = bmp.save(path.c_str(), 1, 1, 3, pattern(3).data());
    umask(before);
    ASSERT_TRUE(saved) << bmp.getErrorMessage();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveMode,
                         ::testing::Values(ModeCase{"NewFileUmask022", 022, -1, 0644},
                                           ModeCase{"NewFileUmask077", 077, -1, 0600},
                                           ModeCase{"ReplacedFileKeeps0640", 022, 0640, 0640},
                                           ModeCase{"ReplacedFileKeeps0666", 077, 0666, 0666}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only root can give a file away, so only root can show it kept.
TEST_F(SaveFile, AReplacedFileKeepsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another owner";
    const std::string path = dir.file("picture.bmp");
    writeFile(path, pattern(10));
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(bmp.save(path.c_str(), 1, 1, 3, pattern(3).data())) << bmp.getErrorMessage();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// A link is followed: the file it points at is replaced and the link stays a
// link, as writing through it would do.
TEST_F(SaveFile, ThroughALinkReplacesTheFileItPointsAt)
{
    fs::create_directory(dir.file("real"));
    const std::string real = dir.file("real/picture.bmp");
    writeFile(real, pattern(10));
    const std::string link = dir.file("link.bmp");
    fs::create_symlink("real/picture.bmp", link);

    ASSERT_TRUE(bmp.save(link.c_str(), 1, 1, 3, pattern(3).data())) << bmp.getErrorMessage();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real).size(), 58u);
    EXPECT_EQ(entries(), 2u); // the folder and the link: no temporary
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1);
}

TEST_F(SaveFile, ThroughADanglingLinkCreatesTheFileItNames)
{
    const std::string link = dir.file("link.bmp");
    fs::create_symlink("made.bmp", link);
    ASSERT_TRUE(bmp.save(link.c_str(), 1, 1, 3, pattern(3).data())) << bmp.getErrorMessage();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(dir.file("made.bmp")).size(), 58u);
}

TEST_F(SaveFile, ALoopOfLinksFailsToOpen)
{
    const std::string a = dir.file("a.bmp"), b = dir.file("b.bmp");
    fs::create_symlink(b, a);
    fs::create_symlink(a, b);
    EXPECT_FALSE(bmp.save(a.c_str(), 1, 1, 3, pattern(3).data()));
    EXPECT_EQ(bmp.getErrorMessage(), "Failed to open an optput file.");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(SaveFile, ATargetOfTheLongestNameIsReplaced)
{
    const std::string path = dir.file(std::string(255 - 4, 'n') + ".bmp");
    writeFile(path, pattern(10));
    ASSERT_TRUE(bmp.save(path.c_str(), 1, 1, 3, pattern(3).data())) << bmp.getErrorMessage();
    EXPECT_EQ(readFile(path).size(), 58u);
    EXPECT_EQ(entries(), 1u);
}

// In a child process: saves a 1 x 1 picture over path as a user who may write the file but
// not its folder, and exits 0 when the save was refused with the reason. Root is never refused
// a folder, so as root the child first gives both to an unprivileged user and becomes that user.
void saveInReadOnlyFolder(const std::string& folder, const std::string& path)
{
    const unsigned nobody = 65534;
    if (geteuid() == 0 &&
        (chown(folder.c_str(), nobody, nobody) != 0 || chown(path.c_str(), nobody, nobody) != 0 ||
         setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        std::_Exit(2);
    if (chmod(folder.c_str(), 0555) != 0)
        std::_Exit(3);
    Bmp child;
    if (child.save(path.c_str(), 1, 1, 3, pattern(3).data()))
        std::_Exit(1);
    const std::string expected = "Failed to open an optput file. '" + path +
                                 "' is kept as it was: no temporary file can be made in '" +
                                 folder +
                                 "' to replace it (Permission denied), and it is never written "
                                 "over in place.";
    std::_Exit(child.getErrorMessage() == expected ? 0 : 4);
}

// Where no temporary can be made, the old file is kept whole rather than written in place,
// where a write that failed part of the way (a full disk) would leave it cut.
TEST_F(SaveFile, AFileInAReadOnlyFolderIsKeptAndTheSaveRefusedWithTheReason)
{
    const std::string path = dir.file("picture.bmp");
    const Bytes old = pattern(10);
    writeFile(path, old);

    EXPECT_EXIT(saveInReadOnlyFolder(dir.path(), path), ::testing::ExitedWithCode(0), "");

    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entries(), 1u);
}

// In a child process: saves a picture of 12 KB under a 4 KB file-size limit with SIGXFSZ left
// to end the process, as a kill -9 in the middle of a save would.
void dieMidSave(const std::string& path)
{
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    Bmp child;
    child.save(path.c_str(), 64, 64, 3, pattern(64 * 64 * 3).data());
    std::_Exit(0);
}

// A save killed mid-write leaves its hidden temporary; the next save of the same file removes
// it. A temporary of a process that still runs (here our own) is left alone.
TEST_F(SaveFile, ATemporaryLeftByAKilledSaveIsRemovedByTheNextSave)
{
    const std::string path = dir.file("picture.bmp");
    const Bytes old = pattern(3000);
    writeFile(path, old);
    EXPECT_EXIT(dieMidSave(path), ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(readFile(path), old);
    ASSERT_EQ(entries(), 2u) << "the killed save left no temporary to test with";

    const std::string running = dir.file(".picture.bmp." + std::to_string(getpid()) + ".0000abcd");
    const std::string other = dir.file(".other.bmp.1.0000abcd");
    writeFile(running, {1});
    writeFile(other, {1});
    ASSERT_TRUE(bmp.save(path.c_str(), 2, 2, 3, pattern(12).data())) << bmp.getErrorMessage();
    EXPECT_EQ(readFile(path).size(), 70u);
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(entries(), 3u) << "the killed save's temporary is still there";
}

// An open file that has no name left is still reachable by the link of its
// descriptor, which leads to no folder to rename in: it is written in place.
TEST_F(SaveFile, ThroughTheLinkOfAnUnlinkedOpenFileWritesIt)
{
    const std::string path = dir.file("gone.bmp");
    writeFile(path, pattern(100));
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    unlink(path.c_str());
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const bool saved = bmp.save(link.c_str(), 1, 1, 3, pattern(3).data());
    struct stat info;
    const bool measured = fstat(fd, &info) == 0;
    close(fd);
    ASSERT_TRUE(saved) << bmp.getErrorMessage();
    ASSERT_TRUE(measured);
    EXPECT_EQ(info.st_size, 58);
    EXPECT_EQ(entries(), 0u);
}

// There is nothing to rename over a FIFO, and no reader to take the bytes:
// the save fails at once instead of waiting, and the FIFO stays a FIFO.
TEST_F(SaveFile, AFifoWithoutReaderFailsAtOnceAndStays)
{
    const std::string path = dir.file("pipe.bmp");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    bool saved = true;
    int reader = -1;
    const bool inTime =
        returnsInTime([&] { saved = bmp.save(path.c_str(), 1, 1, 3, pattern(3).data()); },
                      [&]
                      {
                          // A reader ends the blocked open; the few bytes fit
                          // the pipe, so the write then returns too.
                          if (reader < 0)
                              reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                      });
    if (reader >= 0)
        close(reader);
    EXPECT_TRUE(inTime) << "save blocked on a FIFO";
    EXPECT_FALSE(saved);
    EXPECT_EQ(bmp.getErrorMessage(), "Failed to open an optput file.");
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_EQ(entries(), 1u);
}

} // namespace
