// text_scripts: one paragraph of English, Chinese, Arabic and Hebrew in one box, justified, with
// one coloured word and cut by an ellipsis, drawn with drawTextBox into an offscreen picture and
// saved as a BMP file (the README's picture comes from it). The font is made here with FreeType
// from two Debian faces, DejaVu Sans (Latin, Hebrew, Arabic and its joining forms) and WenQuanYi
// Zen Hei (Chinese), holding only the characters the paragraph needs, and written as BMFont files
// (a text descriptor and a BMP page) that loadFontFile reads.
//
//     text_scripts [out.bmp]      # needs a display; under Xvfb: scripts/with-xvfb.sh
//
// Prints one line saying what it wrote, or why it could not; returns 0 on success.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextLayout.h>
#include <viewer/image/Picture.h>

#include "ExamplePicture.h"

namespace
{

namespace fs = std::filesystem;

constexpr int WIDTH = 560;
constexpr int HEIGHT = 250;
constexpr int PIXELS = 20;
constexpr int ATLAS_WIDTH = 512;
constexpr int ATLAS_HEIGHT = 256;

const char* const paragraph =
    "Every script in one box: English words break at spaces, "
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\x9C\xA8\xE6\xB1\x89\xE5\xAD\x97\xE4\xB9\x8B\xE9\x97\xB4\xE6"
    "\x8D\xA2\xE8\xA1\x8C\xEF\xBC\x8C"
    " \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 \xD8\xAA\xD8\xAA\xD8\xB5\xD9\x84 "
    "\xD8\xAD\xD8\xB1\xD9\x88\xD9\x81\xD9\x87\xD8\xA7 \xD9\x85\xD9\x86 \xD8\xA7\xD9\x84\xD9\x8A"
    "\xD9\x85\xD9\x8A\xD9\x86\xD8\x8C \xD7\x95\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA "
    "\xD7\xA0\xD7\x9B\xD7\xAA\xD7\x91\xD7\xAA \xD7\x9E\xD7\x99\xD7\x9E\xD7\x99\xD7\x9F "
    "\xD7\x9C\xD7\xA9\xD7\x9E\xD7\x90\xD7\x9C; every line but the last is justified to the "
    "box, and what does not fit in four lines ends with an ellipsis, however long the text "
    "goes on after it.";
const char* const colouredWord = "justified";

const char* const LATIN_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const CJK_FACE = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The code points of UTF-8 text (well-formed: the paragraph above).
std::set<long> codepointsOf(const char* text)
{
    std::set<long> out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;)
    {
        long cp = *p;
        int extra = cp < 0x80 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
        if (extra > 0)
            cp &= 0x3F >> extra;
        ++p;
        for (; extra > 0 && *p; --extra, ++p)
            cp = cp << 6 | (*p & 0x3F);
        out.insert(cp);
    }
    return out;
}

// The paragraph's characters, the Arabic joining forms (U+FE70..U+FEFC) and the ellipsis, each
// from the first face that has it, packed in rows on one page beside a text descriptor in dir.
bool writeFont(FT_Face latin, FT_Face cjk, const fs::path& dir)
{
    std::set<long> wanted = codepointsOf(paragraph);
    for (long form = 0xFE70; form <= 0xFEFC; ++form)
        wanted.insert(form);
    wanted.insert(0x2026);
    Image::Picture page;
    if (!page.allocate(ATLAS_WIDTH, ATLAS_HEIGHT))
        return false;
    std::fill_n(page.rgba(), page.byteSize(), 0);
    const int base = static_cast<int>(std::lround(latin->size->metrics.ascender / 64.0));
    const int lineHeight = static_cast<int>(std::lround(latin->size->metrics.height / 64.0));
    std::string chars;
    int x = 0, y = 0, rowHeight = 0, count = 0;
    for (const long cp : wanted)
    {
        FT_Face face = FT_Get_Char_Index(latin, static_cast<FT_ULong>(cp)) != 0 ? latin : cjk;
        if (FT_Get_Char_Index(face, static_cast<FT_ULong>(cp)) == 0)
            continue; // neither face has it: the layout draws glyph 0 (none here)
        if (FT_Load_Char(face, static_cast<FT_ULong>(cp), FT_LOAD_RENDER) != 0)
            return false;
        const FT_GlyphSlot g = face->glyph;
        const int w = static_cast<int>(g->bitmap.width);
        const int h = static_cast<int>(g->bitmap.rows);
        if (x + w > ATLAS_WIDTH)
        {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        if (y + h > ATLAS_HEIGHT)
            return false;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                const unsigned char v = g->bitmap.buffer[r * g->bitmap.pitch + c];
                unsigned char* texel = page.rgba() + ((y + r) * ATLAS_WIDTH + x + c) * 4;
                texel[0] = texel[1] = texel[2] = v;
                texel[3] = 255;
            }
        chars += "char id=" + std::to_string(cp) + " x=" + std::to_string(x) +
                 " y=" + std::to_string(y) + " width=" + std::to_string(w) +
                 " height=" + std::to_string(h) + " xoffset=" + std::to_string(g->bitmap_left) +
                 " yoffset=" + std::to_string(base - g->bitmap_top) +
                 " xadvance=" + std::to_string(std::lround(g->advance.x / 64.0)) +
                 " page=0 chnl=15\n";
        x += w + 1;
        rowHeight = std::max(rowHeight, h);
        ++count;
    }
    Image::BmpEncoding encoding;
    encoding.format = Image::BmpFormat::Rgb24;
    if (!Image::saveBmp((dir / "scripts.bmp").c_str(), page, encoding))
        return false;
    std::ofstream out(dir / "scripts.fnt", std::ios::binary);
    out << "info face=\"DejaVu Sans + WenQuanYi Zen Hei\" size=" << PIXELS << "\n"
        << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << ATLAS_WIDTH
        << " scaleH=" << ATLAS_HEIGHT << " pages=1 packed=0\n"
        << "page id=0 file=\"scripts.bmp\"\nchars count=" << count << "\n"
        << chars;
    return static_cast<bool>(out);
}

bool makeFont(const fs::path& dir)
{
    FT_Library library = nullptr;
    FT_Face latin = nullptr;
    FT_Face cjk = nullptr;
    const bool made =
        FT_Init_FreeType(&library) == 0 && FT_New_Face(library, LATIN_FACE, 0, &latin) == 0 &&
        FT_New_Face(library, CJK_FACE, 0, &cjk) == 0 && FT_Set_Pixel_Sizes(latin, 0, PIXELS) == 0 &&
        FT_Set_Pixel_Sizes(cjk, 0, PIXELS) == 0 && writeFont(latin, cjk, dir);
    if (cjk)
        FT_Done_Face(cjk);
    if (latin)
        FT_Done_Face(latin);
    if (library)
        FT_Done_FreeType(library);
    return made;
}

// Draws the picture into the bound framebuffer.
void drawPicture(BitmapFontData& scripts, BitmapFontData& labels)
{
    glClearColor(0.08f, 0.1f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const float left = 30;
    const float boxWidth = 500;

    const std::size_t word =
        static_cast<std::size_t>(std::strstr(paragraph, colouredWord) - paragraph);
    const viewer::TextColorSpan orange{
        word, word + std::strlen(colouredWord), {1.0f, 0.6f, 0.2f, 1}};
    viewer::TextStyle style;
    style.wrapWidth = boxWidth;
    style.align = viewer::TextAlign::Justify;
    style.maxLines = 4;
    style.overflow = viewer::TextOverflow::Ellipsis;
    style.verticalAlign = viewer::VerticalAlign::Top;
    style.colorSpans = &orange;
    style.colorSpanCount = 1;
    scripts.setWindowSize(WIDTH, HEIGHT);
    scripts.setColor(0.95f, 0.95f, 0.9f, 1);
    const viewer::TextBounds bounds = scripts.drawTextBox(left, HEIGHT - 30, paragraph, style);

    labels.setWindowSize(WIDTH, HEIGHT);
    labels.setColor(0.45f, 0.75f, 0.8f, 1);
    char summary[96];
    std::snprintf(summary, sizeof summary, "Justify, maxLines 4, Ellipsis: %d lines%s",
                  bounds.lineCount, bounds.truncated ? ", truncated" : "");
    labels.drawText(left, 24, summary);
}

} // namespace

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "text-scripts.bmp";
    std::error_code ignored;
    std::string pattern = (fs::temp_directory_path() / "text_scripts_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        std::printf("text_scripts: no temporary folder could be made\n");
        return 1;
    }
    const fs::path dir = pattern;
    if (!makeFont(dir))
    {
        std::printf("text_scripts: the font could not be made from %s and %s\n", LATIN_FACE,
                    CJK_FACE);
        fs::remove_all(dir, ignored);
        return 1;
    }
    if (glfwInit() != GLFW_TRUE)
    {
        std::printf("text_scripts: GLFW could not start (is there a display?)\n");
        fs::remove_all(dir, ignored);
        return 1;
    }
    GLFWwindow* window = openExampleWindow(WIDTH, HEIGHT, "text_scripts");
    if (!window)
    {
        std::printf("text_scripts: no OpenGL 3.3 window could be made\n");
        glfwTerminate();
        fs::remove_all(dir, ignored);
        return 1;
    }
    ExampleFramebuffer target = openExampleFramebuffer(WIDTH, HEIGHT);

    std::vector<unsigned char> rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
    bool loaded = false;
    {
        BitmapFontData scripts; // destroyed while its context is current, so its objects go too
        BitmapFontData labels;
        loaded = scripts.loadFontFile((dir / "scripts.fnt").c_str()) &&
                 labels.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20);
        if (loaded)
        {
            drawPicture(scripts, labels);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        }
        else
            std::printf("text_scripts: the font did not load: %s\n",
                        scripts.getErrorMessage().c_str());
    }

    closeExampleWindow(window, target);
    glfwTerminate();
    fs::remove_all(dir, ignored);
    if (!loaded)
        return 1;
    return savePicture("text_scripts", out, WIDTH, HEIGHT, rgb);
}
