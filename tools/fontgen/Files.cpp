#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Raster.h"

namespace
{

constexpr std::size_t BUFFER_SIZE = std::size_t(1) << 16;
// A target of the longest name a folder allows still leaves room for the temporary's marks.
constexpr std::size_t MAX_TEMPORARY_BASE = 200;

std::string reason(int error)
{
    return std::strerror(error);
}

// A file's name as messages give it.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// True when the file at path begins as a TrueType, OpenType or WOFF face or a collection of them
// does; a file that cannot be read is not taken for one.
bool holdsFace(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char head[4] = {};
    const bool whole = ::read(fd, head, 4) == 4;
    ::close(fd);
    if (!whole)
        return false;
    const std::string tag(head, 4);
    return tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "typ1" ||
           tag == "ttcf" || tag == "wOFF" || tag == "wOF2";
}

// A name for a file beside target that nothing else uses: created empty, so that it stays ours.
bool makeBeside(const std::string& target, const char* mark, std::string& name)
{
    name =
        folderOf(target) + "/." + fileName(target).substr(0, MAX_TEMPORARY_BASE) + mark + "XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool readQuietly(const std::string& path, std::size_t limit, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              std::uint64_t(info.st_size) <= std::uint64_t(limit);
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
    }
    ::close(fd);
    return ok;
}

std::string fileName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

bool identify(const std::string& path, FileIdentity& identity)
{
    struct stat info;
    identity.name.clear();
    if (stat(path.c_str(), &info) != 0)
    {
        if (errno != ENOENT || stat(folderOf(path).c_str(), &info) != 0)
            return false;
        identity.name = fileName(path);
    }
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return true;
}

bool readRegularFile(const std::string& path, const std::string& what, std::string& bytes,
                     FileIdentity* identity)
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
    if (ok && identity)
        *identity = {info.st_dev, info.st_ino, ""};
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

void OutputFiles::protect(const FileIdentity& file, const std::string& named)
{
    claims.push_back({file, named});
}

// Refuses a target that is a file the run reads or writes already.
bool OutputFiles::claim(const std::string& target, const std::string& named)
{
    FileIdentity identity;
    if (!identify(target, identity))
        return fail("cannot write " + quoted(target) + ": " + reason(errno));
    for (const Claim& c : claims)
    {
        if (c.identity == identity)
            return fail(named + " is the same file as " + c.named +
                        ": one would be written over the other");
    }
    claims.push_back({identity, named});
    return true;
}

bool OutputFiles::stage(const std::string& target, const std::string& role, std::string& temporary)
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
        entry.existed = true;
    }
    else if (errno != ENOENT)
        return fail("cannot write " + quoted(target) + ": " + reason(errno));
    if (!claim(target, role + " " + quoted(target)))
        return false;
    if (entry.existed && holdsFace(target))
        return fail(role + " " + quoted(target) +
                    " would replace a face (a font file): was OUTPUT left out after the faces?");
    // In a sticky folder (such as /tmp) only the file's or the folder's owner may replace a
    // file; found now, before anything is replaced, rather than halfway through the commit.
    struct stat folder;
    if (entry.existed && geteuid() != 0 && stat(folderOf(entry.target).c_str(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) && info.st_uid != geteuid() && folder.st_uid != geteuid())
        return fail("cannot replace " + quoted(target) +
                    ": it belongs to another user, in a folder where only its owner may "
                    "replace it");

    std::string name;
    if (!makeBeside(entry.target, ".", name))
        return fail("cannot write " + quoted(target) + ": " + reason(errno));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool ok = fd >= 0 && fchmod(fd, mode) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    entry.temporary = name;
    entries.push_back(entry);
    if (!ok)
        return fail("cannot write " + quoted(target) + ": " + reason(error));
    temporary = name;
    return true;
}

void OutputFiles::stageRemoval(const std::string& target)
{
    Entry entry;
    entry.target = target;
    entry.existed = true;
    entry.removal = true;
    entries.push_back(entry);
}

// Puts back what the commit did to entries 0 to through, last first.
void OutputFiles::undo(std::size_t through)
{
    for (std::size_t i = through + 1; i-- > 0;)
    {
        Entry& e = entries[i];
        if (!e.backup.empty())
        {
            // Over the new file, if it was placed; the old one is back either way.
            std::rename(e.backup.c_str(), e.target.c_str());
            e.backup.clear();
        }
        else if (e.placed)
            unlink(e.target.c_str());
        e.placed = false;
    }
}

bool OutputFiles::commit()
{
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        Entry& e = entries[i];
        // The old file is kept aside until every target has its new one.
        if (e.existed)
        {
            std::string backup;
            if (!makeBeside(e.target, ".old.", backup))
            {
                const int error = errno;
                undo(i);
                return fail("cannot replace " + quoted(e.target) + ": " + reason(error));
            }
            if (std::rename(e.target.c_str(), backup.c_str()) != 0)
            {
                const int error = errno;
                unlink(backup.c_str());
                // A removal whose file is gone already has nothing to keep.
                if (e.removal && error == ENOENT)
                    continue;
                undo(i);
                return fail("cannot replace " + quoted(e.target) + ": " + reason(error));
            }
            e.backup = backup;
        }
        if (e.removal)
            continue;
        if (std::rename(e.temporary.c_str(), e.target.c_str()) != 0)
        {
            const int error = errno;
            undo(i);
            return fail("cannot replace " + quoted(e.target) + ": " + reason(error));
        }
        e.temporary.clear();
        e.placed = true;
    }
    for (Entry& e : entries)
    {
        if (!e.backup.empty())
            unlink(e.backup.c_str());
        e.backup.clear();
    }
    return true;
}

FileWriter::~FileWriter()
{
    if (fd >= 0)
        ::close(fd);
}

bool FileWriter::report(const std::string& text)
{
    if (!message)
        return fail(text);
    *message = text;
    return false;
}

bool FileWriter::open(const std::string& temporary, const std::string& targetName)
{
    target = targetName;
    fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return report("cannot write " + quoted(target) + ": " + reason(errno));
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
        return report("cannot write " + quoted(target) + ": " + reason(error));
    return true;
}
