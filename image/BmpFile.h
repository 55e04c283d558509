// File access for the codec, kept apart from the format: opening only regular
// files for input (a FIFO, directory or device is refused before anything can
// block on it), reading bytes and whole rows straight into their place with
// no stdio buffer between, pixel arrays advised for huge pages, and output that
// replaces its target only once every byte has been written.
//
// Private to the image library: not installed, not part of its interface.
//
//     InputFile file;
//     if (file.open(name) != InputFile::OPENED) ...
//     unsigned char header[70];
//     size_t got = file.readSome(0, header, sizeof header);
//     file.readRows(offBits, rowBytes, stride, rows, data + (rows - 1) * rowBytes,
//                   -ptrdiff_t(rowBytes)); // bottom-up file, top-down memory
//
//     OutputFile out;
//     if (!out.open(name)) ...           // a temporary next to `name`
//     bool ok = out.write(bytes, size);  // buffered; false once anything failed
//     ok = out.commit() && ok;           // close, then rename over `name`
//
// Failure: bool or status results, errno left as the system set it; nothing
// here throws or prints.
#ifndef IMAGE_BMP_FILE_H
#define IMAGE_BMP_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Image
{

// A regular file open for reading; closed when the object goes.
class InputFile
{
public:
    enum Status
    {
        OPENED,
        CANNOT_OPEN, // missing, no permission, ...
        NOT_REGULAR, // a FIFO, directory, device or socket
        // From readWholeFile only:
        TOO_LARGE,   // more bytes than the caller's limit
        NO_MEMORY,   // the array could not be allocated
        READ_FAILED, // an error, or the file shrank while it was read
    };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens without waiting for a writer (a FIFO) or a device, checks the
    // kind of file, and only then reads. Any file held before is closed.
    Status open(const char* fileName);
    void close();

    // The file's size in bytes, measured when it was opened.
    int64_t size() const { return fileSize; }

    // Reads up to `count` bytes from `offset`; returns how many it got, fewer
    // only at the end of the file or on a read error.
    size_t readSome(int64_t offset, void* buffer, size_t count);

    // Exactly `count` bytes from `offset`, or false.
    bool readAt(int64_t offset, void* buffer, size_t count);

    // Reads `rowCount` rows of `rowBytes` bytes, the first at `offset` and each
    // `fileStride` bytes after the one before (the gap is skipped; the last
    // row needs nothing after it). The file's row i lands at
    // first + i * placeStride, so a negative placeStride turns bottom-up rows
    // top-down as they arrive. Rows in memory must not overlap. False when
    // the file ends early or a read fails; rows not reached are left as they
    // were.
    bool readRows(int64_t offset, size_t rowBytes, size_t fileStride, size_t rowCount,
                  unsigned char* first, std::ptrdiff_t placeStride);

private:
    int fd = -1;
    int64_t fileSize = 0;
};

// An array for pixels, or null when memory is short; release it with
// deletePixelArray (it does not come from new[]). An array of a huge page
// (2 MiB) or more starts on a huge-page boundary and is advised for huge
// pages: the first touch of a large fresh array then takes a few faults
// instead of one per 4 KiB page.
unsigned char* newPixelArray(size_t size);
void deletePixelArray(unsigned char* array);

struct PixelArrayDeleter
{
    void operator()(unsigned char* array) const { deletePixelArray(array); }
};
using PixelArray = std::unique_ptr<unsigned char[], PixelArrayDeleter>;

// The whole of a regular file of at most maxSize bytes. On success `bytes`
// holds `size` bytes (and is never null, even for an empty file); on failure
// it is empty and the status says why.
InputFile::Status readWholeFile(const char* fileName, size_t maxSize, PixelArray& bytes,
                                size_t& size);

// A file written under a temporary name in the target's folder and renamed
// over the target by commit(): a failed or abandoned write leaves an existing
// target untouched and removes the temporary. A symbolic link is followed, so
// the file it points at is the one replaced (a dangling one: created). An
// existing file whose folder takes no temporary (not writable, full) is
// refused, never written in place: open() fails, noTemporaryBeside() is true
// and errno says why. What has nothing to be replaced by a rename is written
// directly: a device, a FIFO with a reader (one with none fails to open
// instead of blocking), and a file reached only through a link with no
// folder, like /proc/self/fd/N of a deleted file; that last is the only case
// where a failed write can leave an old file cut.
//
// Temporaries are named ".NAME.PID.XXXXXXXX"; open() removes those of the same
// target that a process no longer running left behind (killed mid-save).
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile(); // abandons an uncommitted write
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const char* fileName);

    // After a failed open: true when the target exists but no temporary could
    // be made beside it (errno says why); folder() names where.
    bool noTemporaryBeside() const { return noTemporary; }
    std::string folder() const;

    // Buffers and writes; once a write has failed, every later call fails.
    bool write(const void* bytes, size_t count);

    // Writes what is buffered, closes, and renames over the target. On any
    // failure the temporary is removed and the target is as it was.
    bool commit();

private:
    bool openFile(const char* fileName);
    bool openInPlace(const char* fileName, bool regular);
    bool openTemporary();
    bool flush();
    void abandon();

    int fd = -1;
    bool failed = false;
    bool noTemporary = false;
    std::string target;    // the file replaced, links followed
    std::string temporary; // empty when writing the target directly
    unsigned char* buffer = nullptr;
    size_t buffered = 0;
};

} // namespace Image

#endif
