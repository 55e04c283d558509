/*
 * Collects what a shell command writes through a pipe; the two decoders only build command lines
 * for it, so a failed start or exit status is noticed in one place.
 */
#include "ToolOutput.h"

#include <gtest/gtest.h>

#include <cstdio>

Bytes runTool(const std::string& command)
{
    Bytes out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // The loop drains the pipe first: closing it early could kill a command still writing.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

Bytes magickRgba(const std::string& path)
{
    return runTool("/usr/bin/convert '" + path + "' -depth 8 rgba:-");
}

Bytes pillowRgba(const std::string& path)
{
    // Debian's python3, which has python3-pil.
    return runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '" +
        path + "'");
}
