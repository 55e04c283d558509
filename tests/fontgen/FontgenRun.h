// FontgenRun.h: running the font generator from a test and reading back what it wrote.
//
//     const std::string dir = outputDir();  // a fresh folder for the running test
//     const Outcome run = fontgen({"--size", "24", face, dir + "/f.fnt"});
//     const Descriptor d = parse(readFile(dir + "/f.fnt"));
//     const std::vector<Page> pages = readPages(dir, d);
//
// The generator's path comes from FONTGEN, the test folders live under FONTGEN_TEST_DIR (both
// compile definitions). Files are named after the running test, so tests may run in parallel.
#ifndef FONTGEN_RUN_H
#define FONTGEN_RUN_H

#include <map>
#include <set>
#include <string>
#include <vector>

struct Outcome
{
    int status = -1; // the exit status, -1 when the program did not exit normally
    std::string out, err;
};

Outcome fontgen(const std::vector<std::string>& args);
// The same, run by the shell after shellPrefix, e.g. "ulimit -f 80; " or "timeout 20 ".
Outcome fontgenAfter(const std::string& shellPrefix, const std::vector<std::string>& args);

std::string outputDir();
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Every entry of dir, dot files included, with its bytes ("<folder>" for a folder, "<other>" for
// anything else that is not a regular file): what a run left there.
std::map<std::string, std::string> folderContents(const std::string& dir);

struct CharRow
{
    int id, x, y, width, height, xoffset, yoffset, xadvance, page;
};

// A text descriptor read back: the header records' fields by name, the page names (file or
// data, without quotes), the glyph and kerning rows, and every line as written.
struct Descriptor
{
    std::map<std::string, std::map<std::string, std::string>> header;
    std::vector<std::string> pageFiles;
    std::vector<CharRow> chars;
    std::vector<std::vector<int>> kernings; // first, second, amount
    std::vector<std::string> lines;
};

Descriptor parse(const std::string& text);
int headerValue(const Descriptor& d, const std::string& record, const std::string& key);
std::set<int> ids(const Descriptor& d);

struct Page
{
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // top row first
};

// An 8-bit grey page, a BMP read with the codec or a PNG read with stb_image (by the name's
// ending); a failure is a test failure and an empty page.
Page readPage(const std::string& path);
// A PNG's pixels as grey and the channels it holds; false when it cannot be read.
bool readGreyPng(const std::string& path, Page& page, int& channels);
// A PNG's pixels as RGBA, four bytes each, and the channels it holds.
bool readRgbaPng(const std::string& path, Page& page, int& channels);
// The pages a descriptor names, relative to its folder dir.
std::vector<Page> readPages(const std::string& dir, const Descriptor& d);

#endif
