// fontgen's file access: the face read only when it is a regular file, and every output of a run
// written under a temporary name beside its target and renamed over the target only when all of
// them are complete.
//
//     OutputFiles outputs;
//     std::string temporary;
//     if (!outputs.stage("out/font.fnt", temporary)) ...  // refused: a FIFO, a folder, ...
//     FileWriter file;
//     bool ok = file.open(temporary) && file.write(text) && file.close();
//     ok = ok && outputs.commit();  // every target replaced, or (destroyed) none
//
// Nothing here opens a FIFO or a device, so a run never blocks on one. Failures are a false
// result after fail() has printed the message, which names the file and, for a failure of the
// system, its reason: "cannot write 'out/f.fnt': No space left on device".
#ifndef FONTGEN_FILES_H
#define FONTGEN_FILES_H

#include <cstddef>
#include <string>
#include <vector>

// The whole file at path, which must be a regular file; opened without waiting for a writer, as
// a FIFO would make it wait. what names the file in the message ("the face").
bool readRegularFile(const std::string& path, const std::string& what, std::string& bytes);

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

    // Creates an empty temporary beside target and gives its path. Refuses a target that exists
    // and is not a regular file (a FIFO, a folder, a device), without opening it. The new file
    // gets the permissions of the file it will replace, or the usual ones for a new file.
    bool stage(const std::string& target, std::string& temporary);

    // Renames every temporary over its target, in the order staged; after a failure the rest
    // are removed.
    bool commit();

private:
    struct Entry
    {
        std::string target, temporary;
    };
    std::vector<Entry> entries;
};

// Buffered writing to a file staged by OutputFiles; any failure makes close() return false
// (with a message naming target), so close() is called after a failed write too: the write
// itself says nothing.
class FileWriter
{
public:
    FileWriter() = default;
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

    int fd = -1;
    bool failed = false;
    int error = 0;
    std::string target;
    std::string buffer;
};

#endif // FONTGEN_FILES_H
