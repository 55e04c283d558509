// ConformanceFile: the conformance files' lines and their code points.
#include "ConformanceFile.h"

#include <fstream>
#include <sstream>

// One ConformanceLine is reused for the whole file, so visit must copy whatever it wants to keep
// after it returns.
bool forEachConformanceLine(const char* path,
                            const std::function<void(const ConformanceLine&)>& visit)
{
    std::ifstream in(path);
    if (!in)
        return false;
    ConformanceLine line;
    for (std::string read; std::getline(in, read);)
    {
        // Counted before the skip, so blank and comment lines keep the numbers in step with the
        // file.
        ++line.number;
        line.text = read.substr(0, read.find('#'));
        if (line.text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        line.fields.clear();
        std::istringstream split(line.text);
        // An empty field between semicolons is kept, but not one after the last: "a;;b" gives
        // three fields, "a;" gives one.
        for (std::string field; std::getline(split, field, ';');)
            line.fields.push_back(field);
        visit(line);
    }
    return true;
}

// For example 0x5D0 takes the two-byte branch: its top bits 0x17 give D7 and its low six bits 0x10
// give 90.
void appendUtf8(std::string& s, unsigned long cp)
{
    if (cp < 0x80)
        s += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8OfCodepoints(const std::string& words)
{
    std::string text;
    std::istringstream in(words);
    // std::stoul throws when a word does not start with a hexadecimal number.
    for (std::string word; in >> word;)
        appendUtf8(text, std::stoul(word, nullptr, 16));
    return text;
}
