/*
 * Runs the font generator through the shell and turns what it leaves on disk into values a test
 * can compare. A test calls outputDir first, which empties its folder, then fontgen one or more
 * times; the program's output and errors pass through two capture files in that folder. The
 * descriptor text is split into rows by parse, and its page names lead readPages to the images.
 * The folder is named after the running test, so the calls that use it belong inside a test body.
 */
#include "FontgenRun.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <viewer/image/Bmp.h>

namespace
{

// Inside single quotes only the quote itself ends the word, so each one is closed, escaped and
// reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& arg)
{
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The running test's own folder, so that tests run in parallel never share a file.
std::string testDir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(FONTGEN_TEST_DIR) + "/" + info->test_suite_name() + "." + info->name();
}

// Splits at white space, so a quoted value with a space in it is cut there and the rest becomes a
// key of its own. Values keep their quotes.
std::map<std::string, std::string> fields(const std::string& line, std::string& record)
{
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    words >> record;
    std::string word;
    while (words >> word)
    {
        const std::size_t eq = word.find('=');
        // A word without = becomes a key with an empty value.
        out[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return out;
}

} // namespace

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A fresh folder per test, in the build tree.
std::string outputDir()
{
    const std::string dir = testDir();
    // A second call in the same test deletes what its earlier runs wrote.
    std::system(("rm -rf " + quoted(dir) + " && mkdir -p " + quoted(dir)).c_str());
    return dir;
}

std::map<std::string, std::string> folderContents(const std::string& dir)
{
    std::map<std::string, std::string> contents;
    DIR* folder = opendir(dir.c_str());
    if (!folder)
        return contents;
    while (const dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        // The two last files are fontgenAfter's own captures, not something the generator left.
        if (name == "." || name == ".." || name == "last.out" || name == "last.err")
            continue;
        struct stat info;
        const std::string path = dir + "/" + name;
        // lstat does not follow links, so a symbolic link is listed as "<other>" and not as its
        // target.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        contents[name] = S_ISREG(info.st_mode)   ? readFile(path)
                         : S_ISDIR(info.st_mode) ? "<folder>"
                                                 : "<other>";
    }
    closedir(folder);
    return contents;
}

Outcome fontgen(const std::vector<std::string>& args)
{
    return fontgenAfter("", args);
}

Outcome fontgenAfter(const std::string& shellPrefix, const std::vector<std::string>& args)
{
    const std::string dir = testDir();
    // Creates the folder without emptying it, so several runs in one test can build on each
    // other's files.
    std::system(("mkdir -p " + quoted(dir)).c_str());
    // The prefix goes in unquoted for the shell to interpret; the program and its arguments are
    // quoted.
    std::string command = shellPrefix + quoted(FONTGEN);
    for (const std::string& a : args)
        command += " " + quoted(a);
    const std::string outPath = dir + "/last.out", errPath = dir + "/last.err";
    command += " >" + quoted(outPath) + " 2>" + quoted(errPath);
    Outcome run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: the code has to be unpacked from it.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

Descriptor parse(const std::string& text)
{
    Descriptor d;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        d.lines.push_back(line);
        std::string record;
        std::map<std::string, std::string> f = fields(line, record);
        // A missing key or a value that is no number throws, which gtest reports as a failure of
        // the running test.
        auto num = [&](const char* key) { return std::stoi(f.at(key)); };
        if (record == "char")
        {
            d.chars.push_back({num("id"), num("x"), num("y"), num("width"), num("height"),
                               num("xoffset"), num("yoffset"), num("xadvance"), num("page")});
        }
        else if (record == "kerning")
            d.kernings.push_back({num("first"), num("second"), num("amount")});
        else if (record == "page")
        {
            // Descriptors written as files name a page with file, those in C++ source with data.
            // Cutting the first and last character removes the quotes: "a.png" with quotes is 7
            // long, so 5 remain.
            std::string file = f.count("file") ? f["file"] : f["data"];
            d.pageFiles.push_back(file.substr(1, file.size() - 2));
        }
        else if (!record.empty())
            d.header[record] = f;
    }
    return d;
}

int headerValue(const Descriptor& d, const std::string& record, const std::string& key)
{
    return std::stoi(d.header.at(record).at(key));
}

Page readPage(const std::string& path)
{
    Page page;
    // The length test keeps size() - 4 from wrapping around on short names.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0)
    {
        int channels = 0;
        EXPECT_TRUE(readGreyPng(path, page, channels)) << path;
        EXPECT_EQ(channels, 1) << path << " is not plain grey";
        return page;
    }
    Image::Bmp bmp;
    EXPECT_TRUE(bmp.read(path.c_str())) << path << ": " << bmp.getErrorMessage();
    EXPECT_EQ(bmp.getBitCount(), 8) << path;
    page.width = bmp.getWidth();
    page.height = bmp.getHeight();
    if (bmp.getData())
        page.pixels.assign(bmp.getData(), bmp.getData() + bmp.getDataSize());
    return page;
}

// Pages of a written descriptor, which names them relative to its own folder.
std::vector<Page> readPages(const std::string& dir, const Descriptor& d)
{
    std::vector<Page> pages;
    for (const std::string& file : d.pageFiles)
        pages.push_back(readPage(dir + "/" + file));
    return pages;
}

std::set<int> ids(const Descriptor& d)
{
    std::set<int> out;
    for (const CharRow& c : d.chars)
        out.insert(c.id);
    return out;
}
