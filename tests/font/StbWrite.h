// PNG and TGA page files for the font tests, through stb_image_write (its own unit, so that its
// warnings stay out of the tests).
#ifndef FONT_TEST_STB_WRITE_H
#define FONT_TEST_STB_WRITE_H

#include <string>

// `channels` bytes a pixel (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA), rows from the top.
bool writePng(const std::string& path, int width, int height, int channels,
              const unsigned char* pixels);
bool writeTga(const std::string& path, int width, int height, int channels,
              const unsigned char* pixels);

#endif // FONT_TEST_STB_WRITE_H
