// FontDirTest.h: the drawing fixture of the tests that write font files: a temporary directory
// of its own for them, removed with everything in it after each test.
#ifndef FONT_DIR_TEST_H
#define FONT_DIR_TEST_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "FontDrawingTest.h"

class FontDirTest : public FontDrawingTest
{
protected:
    // Opens the target and makes the directory, its name from the template ("..._XXXXXX").
    void openTargetAndDir(int width, int height, const char* nameTemplate)
    {
        openTarget(width, height);
        std::string pattern = (std::filesystem::temp_directory_path() / nameTemplate).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        FontDrawingTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir;
};

#endif // FONT_DIR_TEST_H
