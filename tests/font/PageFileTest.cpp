// Page files are checked by their real path and then opened by it: a symbolic link swapped into
// that path between the check and the open (a folder or the file itself) must not be followed
// out of the descriptor's folder. The swap is made by hand between the two steps.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stdlib.h>

#include "FontPages.h"

namespace fs = std::filesystem;

namespace
{

class PageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/font-pages-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root + "/font/sub");
        fs::create_directories(root + "/elsewhere/sub");
        write(root + "/font/sub/page.bmp", "inside");
        write(root + "/elsewhere/sub/page.bmp", "outside");
        write(root + "/elsewhere/page.bmp", "outside");
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string text(const std::vector<unsigned char>& bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }

    // The checked path of the page sub/page.bmp of the font folder.
    std::string resolved()
    {
        std::string path, error;
        EXPECT_TRUE(resolvePagePath(root + "/font", "sub/page.bmp", path, error)) << error;
        return path;
    }

    std::string root;
};

TEST_F(PageFile, IsReadByTheCheckedPath)
{
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(readPageFile(resolved(), bytes, error)) << error;
    EXPECT_EQ(text(bytes), "inside");
}

TEST_F(PageFile, AFolderSwappedForALinkAfterTheCheckIsNotFollowed)
{
    const std::string path = resolved();
    fs::rename(root + "/font/sub", root + "/font/sub.old");
    fs::create_directory_symlink(root + "/elsewhere/sub", root + "/font/sub");

    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(readPageFile(path, bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("Cannot open"), std::string::npos) << error;
    // What a plain open of the same path would have read.
    ASSERT_TRUE(readRegularFile(path, bytes, error));
    EXPECT_EQ(text(bytes), "outside");
}

TEST_F(PageFile, AFileSwappedForALinkAfterTheCheckIsNotFollowed)
{
    const std::string path = resolved();
    fs::remove(path);
    fs::create_symlink(root + "/elsewhere/page.bmp", path);

    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(readPageFile(path, bytes, error));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PageFile, ALinkInsideTheFolderIsReadThroughItsTarget)
{
    fs::create_symlink("sub/page.bmp", root + "/font/alias.bmp");
    std::string path, error;
    ASSERT_TRUE(resolvePagePath(root + "/font", "alias.bmp", path, error)) << error;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(readPageFile(path, bytes, error)) << error;
    EXPECT_EQ(text(bytes), "inside");
}

} // namespace
