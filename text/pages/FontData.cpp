// loadFontData: the descriptor read and checked as loadFontFile reads it, then every page
// decoded and kept in its channels.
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

} // namespace

bool loadFontData(const char* path, FontData& font, std::string& error)
{
    return loadFontData(path, FontLoadOptions(), font, error);
}

bool loadFontData(const char* path, const FontLoadOptions& options, FontData& font,
                  std::string& error)
{
    if (!path)
    {
        error = "No file name was given.";
        return false;
    }
    PreparedFont prepared;
    return prepareFontFile(path, options, prepared, error) && loadFontPages(prepared, font, error);
}

bool loadFontPages(PreparedFont& prepared, FontData& font, std::string& error)
{
    try
    {
        const std::size_t pageCount = prepared.descriptor.pageFiles.size();
        std::vector<FontPage> pages(pageCount);
        for (std::size_t page = 0; page < pageCount; ++page)
        {
            // The RGBA picture of each is gone before the next is decoded.
            if (!preparePage(prepared, page, pages[page], error))
                return false;
        }
        FontData loaded;
        static_cast<FontDescriptor&>(loaded) = std::move(prepared.descriptor);
        loaded.folder = std::move(prepared.folder);
        loaded.pages = std::move(pages);
        setTextureCoordinates(loaded);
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
