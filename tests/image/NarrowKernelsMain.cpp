// Runs the pixel and decoding tests with the kernels held to a narrower instruction set than
// this processor has (--kernels=portable|ssse3|sse4.1|avx2), so that the paths other machines
// take are checked here too.
#include "BmpPixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const struct
    {
        const char* name;
        Image::KernelWidth width;
    } widths[] = {{"portable", Image::KernelWidth::Portable},
                  {"ssse3", Image::KernelWidth::Ssse3},
                  {"sse4.1", Image::KernelWidth::Sse41},
                  {"avx2", Image::KernelWidth::Avx2}};
    const std::string prefix = "--kernels=";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0)
            continue;
        for (const auto& w : widths)
        {
            if (std::strcmp(argv[i] + prefix.size(), w.name) == 0)
            {
                Image::limitKernelWidth(w.width);
                return RUN_ALL_TESTS();
            }
        }
    }
    std::fprintf(stderr, "usage: %s --kernels=portable|ssse3|sse4.1|avx2\n", argv[0]);
    return 2;
}
