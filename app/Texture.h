// Texture.h: the scene texture, made once at start-up from a bitmap file.
//
//     Image::Bmp image;                       // lives until main returns
//     loadTexture(image, "grid512.bmp");      // writes the outcome, sets texId
//
// The image's rows arrive top-down and tightly packed, so texture coordinate
// t = 0 is the picture's top row. 24-bit images become GL_RGB8 and 32-bit ones
// GL_RGBA8; 8-bit colour indices become one red channel shown as grey
// (swizzled R, R, R, 1), since luminance formats are not core; 16-bit images
// are read as 5-5-5 and expanded to RGB. An image that failed to read, or of
// any other bit count, gives a texture with no storage, which samples as
// (0, 0, 0, 1). Needs the context current.
#ifndef VIEWER_TEXTURE_H
#define VIEWER_TEXTURE_H

#include <glad/gl.h>

#include <viewer/image/Bmp.h>

// Reads fileName into image, writes "Loaded a texture" or "[ERROR] Failed to
// load a texture", and makes texId from the image either way. Returns the read
// result.
bool loadTexture(Image::Bmp& image, const char* fileName);

// Creates a mipmapped, edge-clamped texture from width x height pixels of
// bitCount bits, rows top-down with no padding, and returns its name. pixels
// may be null only when width or height is 0.
GLuint createTexture(int width, int height, int bitCount, const unsigned char* pixels);

#endif
