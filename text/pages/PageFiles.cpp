// The file half of loading a font (FontPages.h): descriptor and page files read whole, and a
// page's file found beside its descriptor without leaving its folder.
#include "FontPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "PageNames.h"

namespace viewer
{

// ---------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------
namespace
{

// Closes the descriptor on every way out.
struct FileHandle
{
    int fd;
    explicit FileHandle(int fd) : fd(fd) {}
    ~FileHandle()
    {
        if (fd >= 0)
            close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

// The canonical path, or "" when it does not exist or cannot be resolved.
std::string realPathOf(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool isInside(const std::string& folder, const std::string& path)
{
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Opens path, absolute and free of links, "." and ".." as realpath leaves it, one component
// at a time with O_NOFOLLOW: a link swapped in anywhere after the path was checked is refused
// instead of followed. -1 with errno set on failure.
int openWithoutLinks(const std::string& path, int flags)
{
    if (path.empty() || path[0] != '/')
    {
        errno = EINVAL;
        return -1;
    }
    int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t begin = 1;
    while (folder >= 0)
    {
        const std::size_t slash = path.find('/', begin);
        const bool last = slash == std::string::npos;
        const std::string part = path.substr(begin, last ? std::string::npos : slash - begin);
        const int next =
            openat(folder, part.c_str(),
                   last ? flags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        close(folder);
        errno = saved;
        if (last)
            return next;
        folder = next;
        begin = slash + 1;
    }
    return -1;
}

// Reads the regular file open on fd (-1 when the open failed, errno telling why) whole.
bool readOpenFile(int fd, const std::string& path, std::vector<unsigned char>& bytes,
                  std::string& error)
{
    bytes.clear();
    if (fd < 0)
    {
        error = "Cannot open " + quoted(path) + ": " + std::strerror(errno) + ".";
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = quoted(path) + " is not a regular file.";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > MAX_FONT_FILE_BYTES)
    {
        error =
            quoted(path) + " is larger than " + std::to_string(MAX_FONT_FILE_BYTES >> 20) + " MB.";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = "Cannot read " + quoted(path) + ": " +
                    (n < 0 ? std::strerror(errno) : "it ended early") + ".";
            bytes.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
bool readRegularFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once and fstat refuses it.
    FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return readOpenFile(file.fd, path, bytes, error);
}

bool readPageFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error)
{
    FileHandle file(openWithoutLinks(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return readOpenFile(file.fd, path, bytes, error);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool resolvePagePath(const std::string& folder, const std::string& name, std::string& path,
                     std::string& error)
{
    if (name.empty())
    {
        error = "A page has an empty file name.";
        return false;
    }
    // Descriptors written on Windows may separate folders with '\'.
    std::string relative = name;
    for (char& c : relative)
    {
        if (c == '\\')
            c = '/';
    }
    const bool drive = relative.size() >= 2 && relative[1] == ':';
    if (relative[0] == '/' || drive)
    {
        error = "Page file " + quotedName(name) + " is an absolute path.";
        return false;
    }
    for (std::size_t begin = 0; begin <= relative.size();)
    {
        std::size_t end = relative.find('/', begin);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(begin, end - begin, "..") == 0)
        {
            error = "Page file " + quotedName(name) + " leaves the descriptor's folder.";
            return false;
        }
        begin = end + 1;
    }
    const std::string realFolder = realPathOf(folder);
    const std::string realPage = realPathOf(folder + "/" + relative);
    if (realFolder.empty() || realPage.empty())
    {
        error = "Page file " + quotedName(name) + " cannot be found beside the descriptor.";
        return false;
    }
    // A symbolic link may still lead elsewhere: the resolved path must stay inside the folder.
    if (!isInside(realFolder, realPage))
    {
        error = "Page file " + quotedName(name) + " leads outside the descriptor's folder.";
        return false;
    }
    path = realPage;
    return true;
}

} // namespace viewer
