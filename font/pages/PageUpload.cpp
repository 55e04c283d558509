// BitmapFontData's page textures: a page's texels uploaded in the layout the text library
// prepared (FontPage), the one-channel atlas of loadFont, and their deletion.
#include "BitmapFontData.h"

#include <glad/gl.h>

#include <viewer/glutil/ObjectSetup.h>
#include <viewer/glutil/ScopedUnpackAlignment.h>
#include <viewer/text/FontPages.h>

namespace viewer
{

unsigned int BitmapFontData::generateTexture(const unsigned char* pixels)
{
    return uploadPlane(pixels, scaleW, scaleH);
}

unsigned int BitmapFontData::uploadPage(const FontPage& page, bool mipmaps, FontPage* releasing)
{
    rememberContext();
    const GLuint textureId =
        createClampedTexture(mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, GL_NEAREST);
    // One-channel pages sample as the font's own atlas does, their channel in alpha; grey and
    // alpha repeats its grey in red, green and blue.
    GLenum format = GL_RGBA;
    GLint internalFormat = GL_RGBA8;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    switch (page.layout)
    {
    case PageLayout::Grey:
    case PageLayout::Alpha:
        format = GL_RED;
        internalFormat = GL_R8;
        swizzle[0] = swizzle[1] = swizzle[2] = GL_ONE;
        swizzle[3] = GL_RED;
        break;
    case PageLayout::GreyAlpha:
        format = GL_RG;
        internalFormat = GL_RG8;
        swizzle[0] = swizzle[1] = swizzle[2] = GL_RED;
        swizzle[3] = GL_GREEN;
        break;
    case PageLayout::Rgb:
        format = GL_RGB;
        internalFormat = GL_RGB8;
        break;
    case PageLayout::Rgba:
        break;
    }
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    {
        // Rows of one to three bytes a texel are not aligned to the caller's alignment.
        ScopedUnpackAlignment tightRows(1);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, page.width, page.height, 0, format,
                     GL_UNSIGNED_BYTE, page.pixels());
    }
    // OpenGL holds its own copy now; the pixels go before the mipmaps take their memory.
    if (releasing)
        releasing->releasePixels();
    if (mipmaps)
        glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return textureId;
}

unsigned int BitmapFontData::uploadPlane(const unsigned char* pixels, int width, int height)
{
    rememberContext();
    const GLuint textureId = createClampedTexture(GL_LINEAR, GL_NEAREST);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);

    {
        // The atlas is tightly packed, whatever its width: reading it under a larger unpack
        // alignment would skew every row and read past its end. The caller's alignment comes back.
        ScopedUnpackAlignment tightRows(1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    return textureId;
}

void BitmapFontData::deleteTextures()
{
    // 0 holds the place of a channel plane no glyph draws from.
    auto deleteAll = [](std::vector<unsigned int>& names)
    {
        for (GLuint textureId : names)
        {
            if (textureId != 0)
                glDeleteTextures(1, &textureId);
        }
        names.clear();
    };
    deleteAll(textureIds);
    deleteAll(channelTextureIds);
}

} // namespace viewer
