// ConformanceFile: the Unicode consortium's conformance files (Debian's unicode-data) read line
// by line, for the tests that check every line of one.
//
//     const bool read = forEachConformanceLine(path, [&](const ConformanceLine& line) {
//         const std::string text = utf8OfCodepoints(line.fields[0]);
//         ...
//     });
//
// A comment runs from '#' to the line's end; lines that hold nothing else are skipped. Code
// points are written in hexadecimal, separated by spaces.
#ifndef TESTS_SUPPORT_CONFORMANCE_FILE_H
#define TESTS_SUPPORT_CONFORMANCE_FILE_H

#include <functional>
#include <string>
#include <vector>

struct ConformanceLine
{
    int number = 0;                  // in the file, from 1
    std::string text;                // the line without its comment
    std::vector<std::string> fields; // text split at ';'
};

// Calls visit with each line that holds data, in order; false when the file cannot be opened.
bool forEachConformanceLine(const char* path,
                            const std::function<void(const ConformanceLine&)>& visit);

void appendUtf8(std::string& s, unsigned long codepoint);

// The UTF-8 of code points written as hexadecimal words ("0061 05D0").
std::string utf8OfCodepoints(const std::string& words);

#endif // TESTS_SUPPORT_CONFORMANCE_FILE_H
