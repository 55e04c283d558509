// fontgen's file access: the face read only when it is a regular file, and every output of a run
// written under a temporary name beside its target and renamed over the target only when all of
// them are complete.
//
//     OutputFiles outputs;
//     outputs.protect(faceIdentity, "the face 'a.ttf'");
//     std::string temporary;
//     if (!outputs.stage("out/font.fnt", "the descriptor", temporary)) ...  // refused
//     FileWriter file;
//     bool ok = file.open(temporary) && file.write(text) && file.close();
//     ok = ok && outputs.commit();  // every target replaced, or none
//
// Nothing here opens a FIFO or a device, so a run never blocks on one. Failures are a false
// result after fail() has printed the message, which names the file and, for a failure of the
// system, its reason: "cannot write 'out/f.fnt': No space left on device".
#ifndef FONTGEN_FILES_H
#define FONTGEN_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Which file a path reaches, by device and inode, so that two names of one file (links, "./",
// a second spelling) compare equal. A file that does not exist yet is its folder's device and
// inode and its name there.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // empty for a file that exists
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

// False when neither the file nor its folder can be reached.
bool identify(const std::string& path, FileIdentity& identity);

// The whole file at path, which must be a regular file; opened without waiting for a writer, as
// a FIFO would make it wait. what names the file in the message ("the face"). identity, when
// given, receives the file's, taken from the file that was read.
bool readRegularFile(const std::string& path, const std::string& what, std::string& bytes,
                     FileIdentity* identity = nullptr);

// The whole file at path when it is a regular file of at most limit bytes, read without waiting
// on a writer; false, saying nothing, otherwise.
bool readQuietly(const std::string& path, std::size_t limit, std::string& bytes);

// The folder part of path: "." for a bare file name.
std::string folderOf(const std::string& path);

// The last part of path, after its final '/'.
std::string fileName(const std::string& path);

// True when the folder that would hold path exists and is a folder; a missing one is not
// made, so that a mistyped OUTPUT fails with one line naming the folder.
bool checkOutputFolder(const std::string& path);

class OutputFiles
{
public:
    OutputFiles() = default;
    // Removes every temporary not yet renamed.
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // A file the run reads: no output may be it. named names it in messages ("the face 'a'").
    void protect(const FileIdentity& file, const std::string& named);

    // Creates an empty temporary beside target and gives its path; role names the output in
    // messages ("the descriptor", "page 2"). Refuses, without opening the target: one that exists
    // and is not a regular file (a FIFO, a folder, a device); one that is the same file as a
    // protected file or an output staged before (naming both); an existing face (a TrueType,
    // OpenType or collection file), which an OUTPUT forgotten after the faces would otherwise
    // destroy; and one that the folder's sticky bit keeps this user from replacing. The new file
    // gets the permissions of the file it will replace, or the usual ones for a new file.
    bool stage(const std::string& target, const std::string& role, std::string& temporary);

    // The file at target goes with the commit (a page the new font no longer names), and comes
    // back if the commit fails.
    void stageRemoval(const std::string& target);

    // Replaces every target by its temporary and removes the removals, in the order staged. The
    // old files are moved aside first and deleted only once all of that succeeded; after a
    // failure every step taken is undone, so the old files stand as they were.
    bool commit();

private:
    struct Entry
    {
        std::string target, temporary, backup;
        bool existed = false, removal = false, placed = false;
    };
    struct Claim
    {
        FileIdentity identity;
        std::string named;
    };
    bool claim(const std::string& target, const std::string& named);
    void undo(std::size_t through);

    std::vector<Entry> entries;
    std::vector<Claim> claims;
};

// Buffered writing to a file staged by OutputFiles; any failure makes close() return false
// (with a message naming target), so close() is called after a failed write too: the write
// itself says nothing.
class FileWriter
{
public:
    FileWriter() = default;
    // Failures are kept in *message rather than said, for writers on other threads.
    explicit FileWriter(std::string* message) : message(message) {}
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool open(const std::string& temporary, const std::string& target);
    // False once anything failed.
    bool write(const char* bytes, std::size_t count);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    bool close();

private:
    bool flush();
    bool report(const std::string& text);

    std::string* message = nullptr;
    int fd = -1;
    bool failed = false;
    int error = 0;
    std::string target;
    std::string buffer;
};

#endif // FONTGEN_FILES_H
