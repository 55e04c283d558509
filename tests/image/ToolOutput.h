// The standard output of one of the cross-checking tools (ImageMagick, Pillow), run by the
// tests on files in their private directory.
#ifndef TOOL_OUTPUT_H
#define TOOL_OUTPUT_H

#include "BmpTestFiles.h"

#include <string>

// Runs command through the shell and returns what it wrote; a command that cannot start or
// ends with a non-zero status fails the calling test.
Bytes runTool(const std::string& command);

// The pixels of the picture file at `path`, red first, 8 bits a channel, as ImageMagick and as
// Pillow decode them, through runTool.
Bytes magickRgba(const std::string& path);
Bytes pillowRgba(const std::string& path);

#endif
