#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Raster.h"

namespace
{

constexpr std::size_t BUFFER_SIZE = std::size_t(1) << 16;
// A target of the longest name a folder allows still leaves room for the temporary's marks.
constexpr std::size_t MAX_TEMPORARY_BASE = 200;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reason(int error)
{
    return std::strerror(error);
}

// A file's name as messages give it.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

bool writeAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0)
    {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        count -= std::size_t(done);
    }
    return true;
}

} // namespace

std::string fileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

bool readRegularFile(const std::string& path, const std::string& what, std::string& bytes)
{
    // Opening some devices does something by itself, so what is plainly no regular file is not
    // opened at all; O_NONBLOCK covers a FIFO put there between the look and the open.
    const std::string named = what + " " + quoted(path);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return fail("cannot open " + named + ": not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail("cannot open " + named + ": " + reason(errno));
    bool ok = fstat(fd, &info) == 0;
    int error = ok ? 0 : errno;
    if (ok && !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return fail("cannot open " + named + ": not a regular file");
    }
    const int flags = fcntl(fd, F_GETFL);
    if (ok && flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (ok)
        bytes.resize(std::size_t(info.st_size));
    std::size_t got = 0;
    while (ok && got < bytes.size())
    {
        const ssize_t done = ::read(fd, &bytes[got], bytes.size() - got);
        if (done < 0 && errno == EINTR)
            continue;
        ok = done > 0;
        if (ok)
            got += std::size_t(done);
        else
            error = done < 0 ? errno : 0;
    }
    ::close(fd);
    if (!ok)
        return fail("cannot read " + named + ": " + (error ? reason(error) : "it ended early"));
    return true;
}

bool checkOutputFolder(const std::string& path)
{
    const std::string folder = folderOf(path);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return fail("the output folder " + quoted(folder) + " does not exist");
        return fail("cannot reach the output folder " + quoted(folder) + ": " + reason(errno));
    }
    if (!S_ISDIR(info.st_mode))
        return fail(quoted(folder) + " is not a folder, so the output cannot go in it");
    return true;
}

OutputFiles::~OutputFiles()
{
    for (const Entry& e : entries)
    {
        if (!e.temporary.empty())
            unlink(e.temporary.c_str());
    }
}

bool OutputFiles::stage(const std::string& target, std::string& temporary)
{
    Entry entry;
    entry.target = target;
    // The mode a new file gets here; umask can only be read by setting it.
    const mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat info;
    if (stat(target.c_str(), &info) == 0)
    {
        if (!S_ISREG(info.st_mode))
            return fail("cannot write " + quoted(target) + ": not a regular file");
        // Through links, the file itself is replaced, in the folder that holds it.
        char* real = realpath(target.c_str(), nullptr);
        if (real)
            entry.target = real;
        std::free(real);
        mode = info.st_mode & 0777;
    }
    else if (errno != ENOENT)
        return fail("cannot write " + quoted(target) + ": " + reason(errno));

    std::string name = folderOf(entry.target) + "/." +
                       fileName(entry.target).substr(0, MAX_TEMPORARY_BASE) + ".XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        return fail("cannot write " + quoted(target) + ": " + reason(errno));
    const bool ok = fchmod(fd, mode) == 0;
    const int error = errno;
    ::close(fd);
    entry.temporary = name;
    entries.push_back(entry);
    if (!ok)
        return fail("cannot write " + quoted(target) + ": " + reason(error));
    temporary = name;
    return true;
}

bool OutputFiles::commit()
{
    for (Entry& e : entries)
    {
        if (std::rename(e.temporary.c_str(), e.target.c_str()) != 0)
            return fail("cannot replace " + quoted(e.target) + ": " + reason(errno));
        e.temporary.clear();
    }
    return true;
}

FileWriter::~FileWriter()
{
    if (fd >= 0)
        ::close(fd);
}

bool FileWriter::open(const std::string& temporary, const std::string& targetName)
{
    target = targetName;
    fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return fail("cannot write " + quoted(target) + ": " + reason(errno));
    buffer.reserve(BUFFER_SIZE);
    return true;
}

bool FileWriter::flush()
{
    if (!failed && !buffer.empty() && !writeAll(fd, buffer.data(), buffer.size()))
    {
        failed = true;
        error = errno;
    }
    buffer.clear();
    return !failed;
}

bool FileWriter::write(const char* bytes, std::size_t count)
{
    if (fd < 0 || failed)
        return false;
    if (buffer.size() + count > BUFFER_SIZE && !flush())
        return false;
    if (count >= BUFFER_SIZE)
    {
        if (!writeAll(fd, bytes, count))
        {
            failed = true;
            error = errno;
        }
        return !failed;
    }
    buffer.append(bytes, count);
    return true;
}

bool FileWriter::close()
{
    if (fd < 0)
        return false;
    flush();
    // The close reports errors of writes the system had delayed.
    if (::close(fd) != 0 && !failed)
    {
        failed = true;
        error = errno;
    }
    fd = -1;
    if (failed)
        return fail("cannot write " + quoted(target) + ": " + reason(error));
    return true;
}
