// The scene texture: one bitmap file, read once and uploaded with mipmaps.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Texture.h"

#include "App.h"
#include <viewer/glutil/ObjectSetup.h>
#include <viewer/glutil/ScopedUnpackAlignment.h>

namespace
{
struct Upload
{
    GLint internalFormat;
    GLenum format;
    const unsigned char* pixels;
};

// A 16-bit BI_RGB pixel is x-5-5-5, little-endian; each 5-bit channel is
// widened to 8 bits by repeating its top bits.
std::vector<unsigned char> expand555(int width, int height, const unsigned char* pixels)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<unsigned char> rgb(count * 3);
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned value = pixels[2 * i] | (pixels[2 * i + 1] << 8);
        const unsigned channels[3] = {(value >> 10) & 31, (value >> 5) & 31, value & 31};
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>((channels[c] << 3) | (channels[c] >> 2));
    }
    return rgb;
}

// The line after the described one: the file looked for and why it was not loaded. The reader
// says only that a file could not be opened; the system's reason is asked again here.
std::string textureFailure(const char* fileName, std::string reason)
{
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    if (fileName && ::access(fileName, R_OK) != 0)
        reason += std::string(": ") + std::strerror(errno);
    return std::string("Looked for the texture in '") + (fileName ? fileName : "") +
           "': " + reason + ".";
}
} // namespace

bool loadTexture(Image::Bmp& image, const char* fileName)
{
    const bool loaded = image.read(fileName);
    if (loaded)
        std::cout << "Loaded a texture" << std::endl;
    else
    {
        std::cout << "[ERROR] Failed to load a texture" << std::endl;
        std::cout << "[ERROR] " << textureFailure(fileName, image.getErrorMessage()) << std::endl;
    }
    texId =
        createTexture(image.getWidth(), image.getHeight(), image.getBitCount(), image.getRgbData());
    return loaded;
}

GLuint createTexture(int width, int height, int bitCount, const unsigned char* pixels)
{
    const bool hasPixels = pixels && width > 0 && height > 0;

    // Without pixels, or with a layout we cannot upload without reading past
    // the array, the texture gets no storage and samples as (0, 0, 0, 1).
    Upload upload = {GL_RGBA8, GL_RGBA, nullptr};
    std::vector<unsigned char> converted;
    if (hasPixels)
    {
        switch (bitCount)
        {
        case 8:
            upload = {GL_R8, GL_RED, pixels};
            break;
        case 16:
            converted = expand555(width, height, pixels);
            upload = {GL_RGB8, GL_RGB, converted.data()};
            break;
        case 24:
            upload = {GL_RGB8, GL_RGB, pixels};
            break;
        case 32:
            upload = {GL_RGBA8, GL_RGBA, pixels};
            break;
        default:
            break;
        }
    }
    const GLsizei uploadWidth = upload.pixels ? width : 0;
    const GLsizei uploadHeight = upload.pixels ? height : 0;

    const GLuint id = viewer::createClampedTexture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    if (upload.format == GL_RED)
    {
        // Luminance formats are not core: one red channel, shown as grey.
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }

    {
        // The image's rows are tightly packed; the scene's alignment of 4
        // (initGL) comes back after the upload.
        viewer::ScopedUnpackAlignment tightRows(1);
        glTexImage2D(GL_TEXTURE_2D, 0, upload.internalFormat, uploadWidth, uploadHeight, 0,
                     upload.format, GL_UNSIGNED_BYTE, upload.pixels);
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}
