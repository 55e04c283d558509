// distance_field: one word at 1x, 3x and 8x, drawn by a plain bitmap font on the left and by a
// distance-field font of the same face and size on the right, into an offscreen picture saved
// as a BMP file (the README's picture comes from it). Both fonts are made here with FreeType,
// written as BMFont files (a text descriptor and an 8-bit BMP page) and loaded with
// loadFontFile, as any font from disk; the field's file says "distanceField fieldType=sdf".
//
//     distance_field [out.bmp]    # needs a display; under Xvfb: scripts/with-xvfb.sh
//
// Prints one line saying what it wrote, or why it could not; returns 0 on success.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>

#include "ExamplePicture.h"

namespace
{

namespace fs = std::filesystem;

constexpr int WIDTH = 800;
constexpr int HEIGHT = 340;
constexpr int PIXELS = 16; // both fonts' size: a small atlas, drawn large
constexpr int SPREAD = 4;  // the field reaches 4 pixels each side of the edge: distanceRange 8
const char* const FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const WORD = "Crisp";

// The word's glyphs rendered by FreeType (coverage, or a signed distance field) onto one page,
// written beside a text descriptor in `dir`; false with a line printed when it cannot.
bool writeFont(FT_Face face, FT_Render_Mode mode, const fs::path& dir, const char* name)
{
    constexpr int ATLAS_WIDTH = 128, ATLAS_HEIGHT = 32;
    std::vector<unsigned char> page(ATLAS_WIDTH * ATLAS_HEIGHT, 0);
    std::string chars;
    int x = 0, count = 0;
    for (const char* p = WORD; *p; ++p)
    {
        if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_NO_HINTING) != 0 ||
            FT_Render_Glyph(face->glyph, mode) != 0)
            return false;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        if (x + static_cast<int>(b.width) > ATLAS_WIDTH || static_cast<int>(b.rows) > ATLAS_HEIGHT)
            return false;
        for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned c = 0; c < b.width; ++c)
                page[r * ATLAS_WIDTH + x + c] = b.buffer[static_cast<int>(r) * b.pitch + c];
        const int base = 15;
        chars +=
            "char id=" + std::to_string(static_cast<unsigned char>(*p)) +
            " x=" + std::to_string(x) + " y=0 width=" + std::to_string(b.width) +
            " height=" + std::to_string(b.rows) + " xoffset=" + std::to_string(g->bitmap_left) +
            " yoffset=" + std::to_string(base - g->bitmap_top) +
            " xadvance=" + std::to_string(std::lround(g->advance.x / 64.0)) + " page=0 chnl=15\n";
        x += static_cast<int>(b.width) + 1;
        ++count;
    }
    const std::string pageName = std::string(name) + ".bmp";
    Image::Bmp bmp;
    if (!bmp.save((dir / pageName).c_str(), ATLAS_WIDTH, -ATLAS_HEIGHT, 1, page.data()))
        return false;
    std::ofstream out(dir / (std::string(name) + ".fnt"), std::ios::binary);
    out << "info face=\"DejaVu Sans\" size=" << PIXELS << "\n"
        << "common lineHeight=19 base=15 scaleW=" << ATLAS_WIDTH << " scaleH=" << ATLAS_HEIGHT
        << " pages=1 packed=0\n";
    if (mode == FT_RENDER_MODE_SDF)
        out << "distanceField fieldType=sdf distanceRange=" << 2 * SPREAD << "\n";
    out << "page id=0 file=\"" << pageName << "\"\nchars count=" << count << "\n" << chars;
    return static_cast<bool>(out);
}

bool makeFonts(const fs::path& dir)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Int spread = SPREAD;
    const bool made = FT_Init_FreeType(&library) == 0 &&
                      FT_Property_Set(library, "sdf", "spread", &spread) == 0 &&
                      FT_New_Face(library, FACE, 0, &face) == 0 &&
                      FT_Set_Pixel_Sizes(face, 0, PIXELS) == 0 &&
                      writeFont(face, FT_RENDER_MODE_NORMAL, dir, "plain") &&
                      writeFont(face, FT_RENDER_MODE_SDF, dir, "field");
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    return made;
}

// Draws the picture into the bound framebuffer.
void drawPicture(BitmapFontData& labels, BitmapFontData& plain, BitmapFontData& field)
{
    glClearColor(0.08f, 0.1f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    labels.setWindowSize(WIDTH, HEIGHT);
    labels.setColor(0.6f, 0.65f, 0.7f, 1);
    labels.drawText(20, HEIGHT - 24, "plain bitmap font, 16 px");
    labels.drawText(420, HEIGHT - 24, "distance field (sdf), 16 px");

    // Each scale's baseline, and a label for it in the margin.
    const float scales[] = {1, 3, 8};
    const float baselines[] = {HEIGHT - 56, HEIGHT - 128, 40};
    for (int i = 0; i < 3; ++i)
    {
        char label[16];
        std::snprintf(label, sizeof label, "%gx", static_cast<double>(scales[i]));
        labels.drawText(WIDTH / 2 - 12, baselines[i], label);
        for (BitmapFontData* font : {&plain, &field})
        {
            font->setWindowSize(WIDTH, HEIGHT);
            font->setColor(0.95f, 0.95f, 0.9f, 1);
            font->setScale(scales[i], scales[i]);
            font->drawText(font == &plain ? 20.0f : 420.0f, baselines[i], WORD);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "distance-field.bmp";
    std::error_code ignored;
    std::string pattern = (fs::temp_directory_path() / "distance_field_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        std::printf("distance_field: no temporary folder could be made\n");
        return 1;
    }
    const fs::path dir = pattern;
    if (!makeFonts(dir))
    {
        std::printf("distance_field: FreeType could not render %s\n", FACE);
        fs::remove_all(dir, ignored);
        return 1;
    }
    if (glfwInit() != GLFW_TRUE)
    {
        std::printf("distance_field: GLFW could not start (is there a display?)\n");
        fs::remove_all(dir, ignored);
        return 1;
    }
    GLFWwindow* window = openExampleWindow(WIDTH, HEIGHT, "distance_field");
    if (!window)
    {
        std::printf("distance_field: no OpenGL 3.3 window could be made\n");
        glfwTerminate();
        fs::remove_all(dir, ignored);
        return 1;
    }
    ExampleFramebuffer target = openExampleFramebuffer(WIDTH, HEIGHT);

    std::vector<unsigned char> rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
    std::string error;
    {
        // Destroyed while their context is current, so their objects go too.
        BitmapFontData labels, plain, field;
        labels.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20);
        if (!plain.loadFontFile((dir / "plain.fnt").c_str()))
            error = plain.getErrorMessage();
        else if (!field.loadFontFile((dir / "field.fnt").c_str()))
            error = field.getErrorMessage();
        else
        {
            drawPicture(labels, plain, field);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        }
    }

    closeExampleWindow(window, target);
    glfwTerminate();
    fs::remove_all(dir, ignored);
    if (!error.empty())
    {
        std::printf("distance_field: %s\n", error.c_str());
        return 1;
    }
    return savePicture("distance_field", out, WIDTH, HEIGHT, rgb);
}
