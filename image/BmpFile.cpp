// The codec's file access. Sections, in order: constants; file-local helpers; input; output.
#include "BmpFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Image
{

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

namespace
{

// The transparent huge page of x86-64 and of 4 KiB-page ARM64.
const uintptr_t HUGE_PAGE_SIZE = uintptr_t(2) << 20;

// One read call takes at most this many pieces (the usual IOV_MAX).
const int MAX_PIECES = 1024;

// Enough to keep the number of write calls low for small rows.
const size_t OUTPUT_BUFFER_SIZE = size_t(1) << 16;

// Links followed before a path is taken as a loop, as the kernel does.
const int MAX_LINKS = 40;

// Tries at a free temporary name before giving up.
const int MAX_NAME_TRIES = 100;

// The part of the target's name a temporary name repeats: with the dots, the
// process id and the suffix it stays under the usual limit of 255 bytes.
const size_t MAX_TEMPORARY_BASE = 200;
const size_t TEMPORARY_HEX_DIGITS = 8;

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------

// Reads into the pieces from `offset` until all are full; false at the end of
// the file or on an error. The pieces are consumed as they fill.
bool readPieces(int fd, int64_t offset, iovec* pieces, int count)
{
    while (count > 0)
    {
        const ssize_t got = preadv(fd, pieces, std::min(count, MAX_PIECES), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        offset += got;
        size_t left = size_t(got);
        while (count > 0 && left >= pieces->iov_len)
        {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (left > 0)
        {
            pieces->iov_base = static_cast<unsigned char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a write to `path` would reach: symbolic links followed, the last
// one possibly dangling (then the file is created where it points). Empty for
// a loop of links.
std::string followLinks(const std::string& path)
{
    std::string current = path;
    for (int i = 0; i < MAX_LINKS; ++i)
    {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string link(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(current.c_str(), &link[0], link.size());
        if (length < 0 || size_t(length) >= link.size())
            return std::string();
        link.resize(size_t(length));
        current = link[0] == '/' ? link : folderOf(current) + "/" + link;
    }
    return std::string();
}

// Temporary names: "." + the target's name (shortened) + "." + the saving process's id + "."
// + eight hex digits. The process id tells a temporary left by a process that was killed
// mid-save from one being written now.
std::string temporaryPrefix(const std::string& folder, const std::string& base)
{
    return folder + "/." + base.substr(0, MAX_TEMPORARY_BASE) + ".";
}

// Removes the temporaries of `base` that a process which no longer runs left behind (killed
// mid-save): only regular files of our naming, owned by us, whose process is gone. Our own
// process's are left alone: another thread may be saving the same file.
void removeStaleTemporaries(const std::string& folder, const std::string& base)
{
    const std::string prefix = "." + base.substr(0, MAX_TEMPORARY_BASE) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int saved = errno;
    while (const dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char* p = name + prefix.size();
        long pid = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits)
            pid = pid * 10 + (*p - '0');
        if (digits == 0 || *p != '.' || std::strlen(p + 1) != TEMPORARY_HEX_DIGITS ||
            std::strspn(p + 1, "0123456789abcdef") != TEMPORARY_HEX_DIGITS)
            continue;
        if (pid <= 0 || pid > INT_MAX || pid_t(pid) == getpid() || kill(pid_t(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        struct stat info;
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
            unlink(path.c_str());
    }
    closedir(dir);
    errno = saved;
}

// A name no one has used yet in `folder`, created there with O_EXCL so that
// it is ours, with the mode a new file gets (0666 less the umask).
int createTemporary(const std::string& folder, const std::string& base, std::string& name)
{
    // Shared by every thread that saves; each draw is its own.
    static std::atomic<unsigned> counter{0};
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned seed = unsigned(now.tv_nsec) ^ unsigned(getpid()) * 2654435761u;
    for (int i = 0; i < MAX_NAME_TRIES; ++i)
    {
        seed = seed * 1103515245u + 12345u + counter++;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%ld.%08x", long(getpid()), seed);
        // Shortened, so that a target of the longest name still has one.
        name = temporaryPrefix(folder, base) + suffix;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const unsigned char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        count -= size_t(done);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

InputFile::~InputFile()
{
    close();
}

InputFile::Status InputFile::open(const char* fileName)
{
    close();
    // Opening some devices does something by itself (a watchdog starts, a
    // tape rewinds), so what is plainly no regular file is not opened at all.
    struct stat info;
    if (stat(fileName, &info) == 0 && !S_ISREG(info.st_mode))
        return NOT_REGULAR;
    // The file may be swapped between that look and the open: O_NONBLOCK
    // makes opening a FIFO with no writer, or a device that waits for a
    // carrier, return at once, and the kind is checked again on what opened.
    // For a regular file it changes nothing.
    fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return CANNOT_OPEN;
    if (fstat(fd, &info) != 0)
    {
        close();
        return CANNOT_OPEN;
    }
    if (!S_ISREG(info.st_mode))
    {
        close();
        return NOT_REGULAR;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fileSize = int64_t(info.st_size);
    return OPENED;
}

void InputFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    fileSize = 0;
}

size_t InputFile::readSome(int64_t offset, void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const ssize_t got =
            pread(fd, static_cast<unsigned char*>(buffer) + done, count - done, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
        offset += got;
    }
    return done;
}

bool InputFile::readAt(int64_t offset, void* buffer, size_t count)
{
    return readSome(offset, buffer, count) == count;
}

bool InputFile::readRows(int64_t offset, size_t rowBytes, size_t fileStride, size_t rowCount,
                         unsigned char* first, std::ptrdiff_t placeStride)
{
    if (rowCount == 0 || rowBytes == 0)
        return true;
    if (fileStride < rowBytes)
        return false;
    if (fileStride == rowBytes && placeStride == std::ptrdiff_t(rowBytes))
        return readAt(offset, first, rowBytes * rowCount);

    // Each row and the gap after it are pieces of one read call: the kernel
    // copies every row straight to its place. The gaps all go to one scratch
    // area, in parts of at most its size.
    unsigned char skipped[64];
    const size_t gap = fileStride - rowBytes;
    iovec pieces[MAX_PIECES];
    int count = 0;
    size_t batchBytes = 0;
    auto add = [&](void* place, size_t n)
    {
        if (count == MAX_PIECES)
        {
            if (!readPieces(fd, offset, pieces, count))
                return false;
            offset += int64_t(batchBytes);
            count = 0;
            batchBytes = 0;
        }
        pieces[count].iov_base = place;
        pieces[count].iov_len = n;
        ++count;
        batchBytes += n;
        return true;
    };
    for (size_t r = 0; r < rowCount; ++r)
    {
        if (!add(first + std::ptrdiff_t(r) * placeStride, rowBytes))
            return false;
        for (size_t left = r + 1 < rowCount ? gap : 0; left > 0;)
        {
            const size_t n = std::min(left, sizeof skipped);
            if (!add(skipped, n))
                return false;
            left -= n;
        }
    }
    return readPieces(fd, offset, pieces, count);
}

InputFile::Status readWholeFile(const char* fileName, size_t maxSize, PixelArray& bytes,
                                size_t& size)
{
    bytes.reset();
    size = 0;
    InputFile file;
    const InputFile::Status opened = file.open(fileName);
    if (opened != InputFile::OPENED)
        return opened;
    if (uint64_t(file.size()) > maxSize)
        return InputFile::TOO_LARGE;
    const size_t n = size_t(file.size());
    PixelArray held(newPixelArray(n > 0 ? n : 1));
    if (!held)
        return InputFile::NO_MEMORY;
    if (!file.readAt(0, held.get(), n))
        return InputFile::READ_FAILED;
    bytes = std::move(held);
    size = n;
    return InputFile::OPENED;
}

unsigned char* newPixelArray(size_t size)
{
    if (size < HUGE_PAGE_SIZE)
        return static_cast<unsigned char*>(std::malloc(size ? size : 1));
    // Aligned and rounded up to whole huge pages, so that every 2 MiB of the
    // array, its last part too, can be one huge page rather than hundreds of
    // 4 KiB ones; the rounding costs address space only, never touched memory.
    const size_t rounded = (size + HUGE_PAGE_SIZE - 1) & ~size_t(HUGE_PAGE_SIZE - 1);
    void* array = nullptr;
    if (posix_memalign(&array, HUGE_PAGE_SIZE, rounded) != 0)
        return nullptr;
    // Only advice: where the system has no huge pages to give, nothing
    // changes.
    madvise(array, rounded, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(array);
}

void deletePixelArray(unsigned char* array)
{
    std::free(array);
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    abandon();
    delete[] buffer;
}

bool OutputFile::open(const char* fileName)
{
    abandon();
    failed = false;
    noTemporary = false;
    if (!openFile(fileName))
    {
        const int code = errno;
        abandon();
        errno = code;
        return false;
    }
    if (!buffer)
        buffer = new (std::nothrow) unsigned char[OUTPUT_BUFFER_SIZE];
    if (!buffer)
    {
        abandon();
        return false;
    }
    buffered = 0;
    return true;
}

bool OutputFile::openFile(const char* fileName)
{
    struct stat info;
    if (stat(fileName, &info) == 0)
    {
        // Nothing to keep safe and nothing to rename over: write in place.
        if (!S_ISREG(info.st_mode))
            return openInPlace(fileName, false);
        // An existing file the caller may not write stays refused, as an
        // in-place write would refuse it.
        if (faccessat(AT_FDCWD, fileName, W_OK, AT_EACCESS) != 0)
            return false;
        // Links followed, the folder that really holds the file.
        char* real = realpath(fileName, nullptr);
        target = real ? real : "";
        std::free(real);
        struct stat found;
        if (target.empty() || stat(target.c_str(), &found) != 0 || found.st_dev != info.st_dev ||
            found.st_ino != info.st_ino)
        {
            // A file reached only through a link with no folder behind it,
            // such as /proc/self/fd/N of an unlinked file.
            return openInPlace(fileName, true);
        }
        // The replacement keeps the permissions of the file it replaces, and
        // its owner where we may give it (root may; others keep their own).
        if (openTemporary())
        {
            [[maybe_unused]] const int kept = fchown(fd, info.st_uid, info.st_gid);
            return fchmod(fd, info.st_mode & 0777) == 0;
        }
        // Never written in place instead: a write that failed part of the way
        // (a full disk) would leave the old file cut.
        noTemporary = true;
        return false;
    }
    if (errno != ENOENT)
        return false;
    // A new file, or a link to one that does not exist yet.
    target = followLinks(fileName);
    return !target.empty() && openTemporary();
}

bool OutputFile::openInPlace(const char* fileName, bool regular)
{
    // Without O_NONBLOCK a FIFO with no reader would block here for good.
    fd = ::open(fileName, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (regular ? O_TRUNC : 0));
    if (fd < 0)
        return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

std::string OutputFile::folder() const
{
    return folderOf(target);
}

bool OutputFile::openTemporary()
{
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    removeStaleTemporaries(folderOf(target), base);
    fd = createTemporary(folderOf(target), base, temporary);
    if (fd < 0)
        temporary.clear();
    return fd >= 0;
}

bool OutputFile::write(const void* bytes, size_t count)
{
    if (fd < 0 || failed)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (count >= OUTPUT_BUFFER_SIZE)
    {
        failed = !flush() || !writeAll(fd, p, count);
        return !failed;
    }
    if (count > OUTPUT_BUFFER_SIZE - buffered && !flush())
        return false;
    std::memcpy(buffer + buffered, p, count);
    buffered += count;
    return true;
}

bool OutputFile::flush()
{
    if (!failed && buffered > 0 && !writeAll(fd, buffer, buffered))
        failed = true;
    buffered = 0;
    return !failed;
}

bool OutputFile::commit()
{
    if (fd < 0)
        return false;
    const bool written = flush();
    // The close reports errors of writes the system had delayed.
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (written && closed &&
        (temporary.empty() || std::rename(temporary.c_str(), target.c_str()) == 0))
    {
        temporary.clear();
        return true;
    }
    abandon();
    return false;
}

void OutputFile::abandon()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temporary.empty())
        unlink(temporary.c_str());
    temporary.clear();
    buffered = 0;
}

} // namespace Image
