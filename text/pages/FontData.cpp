// loadFontData: the descriptor read and checked as loadFontFile reads it, then every page
// decoded and kept.
#include "FontData.h"

#include <new>
#include <utility>

namespace viewer
{

namespace
{

// As the renderer computes them: one reciprocal each, sums in integers, one conversion each.
void setTextureCoordinates(FontDescriptor& font)
{
    const float invScaleW = 1.0f / static_cast<float>(font.scaleW);
    const float invScaleH = 1.0f / static_cast<float>(font.scaleH);
    for (auto& entry : font.characters)
    {
        BitmapCharacter& c = entry.second;
        c.uLeft = static_cast<float>(c.x) * invScaleW;
        c.vTop = static_cast<float>(c.y) * invScaleH;
        c.uRight = static_cast<float>(c.x + c.width) * invScaleW;
        c.vBottom = static_cast<float>(c.y + c.height) * invScaleH;
    }
}

std::string outOfMemoryForPage(std::size_t page, const FontDescriptor& font)
{
    return "Not enough memory for page " + std::to_string(page) + " (" +
           std::to_string(font.scaleW) + " x " + std::to_string(font.scaleH) + ").";
}

} // namespace

bool loadFontData(const char* path, FontData& font, std::string& error)
{
    if (!path)
    {
        error = "No file name was given.";
        return false;
    }
    try
    {
        PreparedFont prepared;
        if (!prepareFontFile(path, prepared, error))
            return false;
        FontData loaded;
        static_cast<FontDescriptor&>(loaded) = std::move(prepared.descriptor);
        loaded.folder = prepared.folder;
        setTextureCoordinates(loaded);
        const std::size_t pageCount = loaded.pageFiles.size();
        loaded.pagePictures.reserve(pageCount);
        for (std::size_t page = 0; page < pageCount; ++page)
        {
            const std::string& name = loaded.pageFiles[page];
            PagePicture picture;
            std::string pagePath;
            std::string reason;
            bool decoded = false;
            {
                // The file's bytes go as soon as the page is decoded.
                std::vector<unsigned char> bytes;
                decoded = resolvePagePath(loaded.folder, name, pagePath, reason) &&
                          readPageFile(pagePath, bytes, reason) &&
                          decodePage(bytes, loaded.scaleW, loaded.scaleH, picture, reason);
            }
            if (!decoded)
            {
                error = reason == "Failed to allocate memory."
                            ? outOfMemoryForPage(page, loaded)
                            : "Page " + std::to_string(page) + " (" + name + "): " + reason;
                return false;
            }
            loaded.pagePictures.push_back(std::move(picture)); // reserved: cannot throw
        }
        // Without memory for the flat tables the layout reads the maps: no reason to refuse.
        loaded.glyphs.build(loaded.characters, loaded.kernings, &loaded.kerningFractions);
        font = std::move(loaded);
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory for the font.";
        return false;
    }
    error = "No error.";
    return true;
}

} // namespace viewer
