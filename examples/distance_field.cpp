// distance_field: one word at 1x, 3x and 8x, drawn by a plain bitmap font on the left, by a
// one-channel distance-field font of the same face and size in the middle and by a
// multi-channel one on the right, into an offscreen picture saved as a BMP file (the README's
// picture comes from it). The plain and sdf fonts are made here with FreeType, the msdf font
// with fontgen's field generator (as `fontgen --field msdf` makes it), written as BMFont files (a
// text descriptor and an 8-bit or 32-bit BMP page) and loaded with loadFontFile, as any font
// from disk; the fields' files say "distanceField fieldType=sdf" and "fieldType=msdf".
//
//     distance_field [out.bmp]    # needs a display; under Xvfb: scripts/with-xvfb.sh
//
// Prints one line saying what it wrote, or why it could not; returns 0 on success.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/image/Picture.h>

#include "ExamplePicture.h"
#include "GlyphShape.h"
#include "MultiChannelField.h"

namespace
{

namespace fs = std::filesystem;

constexpr int WIDTH = 1160;
constexpr int HEIGHT = 340;
constexpr int PIXELS = 16; // both fonts' size: a small atlas, drawn large
constexpr int SPREAD = 4;  // the field reaches 4 pixels each side of the edge: distanceRange 8
const char* const FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const WORD = "Crisp";

enum class Kind
{
    Plain,
    Sdf,
    Msdf
};

// One glyph's image: FreeType's rendering (coverage or a one-channel field), or our
// multi-channel field, as RGBA texels either way, and where it sits from the pen.
struct GlyphImage
{
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<unsigned char> rgba;
};

bool renderGlyph(FT_Face face, Kind kind, GlyphImage& image)
{
    const FT_GlyphSlot g = face->glyph;
    if (kind == Kind::Msdf)
    {
        GlyphShape shape;
        FieldImage field;
        std::string error;
        if (!shapeFromOutline(g->outline, shape, error))
            return false;
        colourEdges(shape);
        if (!generateField(shape, OutlineField::Msdf, 2 * SPREAD, 1024, field, error))
            return false;
        image = {field.width, field.height, field.left, field.top, field.pixels};
        return true;
    }
    if (FT_Render_Glyph(g, kind == Kind::Sdf ? FT_RENDER_MODE_SDF : FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& b = g->bitmap;
    image = {
        static_cast<int>(b.width), static_cast<int>(b.rows), g->bitmap_left, g->bitmap_top, {}};
    for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned c = 0; c < b.width; ++c)
        {
            const unsigned char v = b.buffer[static_cast<int>(r) * b.pitch + c];
            image.rgba.insert(image.rgba.end(), {v, v, v, 255});
        }
    return true;
}

// The word's glyphs onto one page, written beside a text descriptor in `dir`; false when it
// cannot be.
bool writeFont(FT_Face face, Kind kind, const fs::path& dir, const char* name)
{
    constexpr int ATLAS_WIDTH = 128, ATLAS_HEIGHT = 32;
    Image::Picture page;
    if (!page.allocate(ATLAS_WIDTH, ATLAS_HEIGHT))
        return false;
    std::fill_n(page.rgba(), page.byteSize(), 0);
    std::string chars;
    int x = 0, count = 0;
    for (const char* p = WORD; *p; ++p)
    {
        GlyphImage glyph;
        if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_NO_HINTING) != 0 ||
            !renderGlyph(face, kind, glyph))
            return false;
        if (x + glyph.width > ATLAS_WIDTH || glyph.height > ATLAS_HEIGHT)
            return false;
        for (int r = 0; r < glyph.height; ++r)
            std::copy_n(&glyph.rgba[static_cast<std::size_t>(r * glyph.width) * 4], glyph.width * 4,
                        page.rgba() + (r * ATLAS_WIDTH + x) * 4);
        const int base = 15;
        chars += "char id=" + std::to_string(static_cast<unsigned char>(*p)) +
                 " x=" + std::to_string(x) + " y=0 width=" + std::to_string(glyph.width) +
                 " height=" + std::to_string(glyph.height) +
                 " xoffset=" + std::to_string(glyph.left) +
                 " yoffset=" + std::to_string(base - glyph.top) +
                 " xadvance=" + std::to_string(std::lround(face->glyph->advance.x / 64.0)) +
                 " page=0 chnl=15\n";
        x += glyph.width + 1;
        ++count;
    }
    const std::string pageName = std::string(name) + ".bmp";
    Image::BmpEncoding encoding;
    // Grey pages as 24 bits, the field's colours with their alpha as 32.
    encoding.format = kind == Kind::Msdf ? Image::BmpFormat::Rgba32 : Image::BmpFormat::Rgb24;
    if (!Image::saveBmp((dir / pageName).c_str(), page, encoding))
        return false;
    std::ofstream out(dir / (std::string(name) + ".fnt"), std::ios::binary);
    out << "info face=\"DejaVu Sans\" size=" << PIXELS << "\n"
        << "common lineHeight=19 base=15 scaleW=" << ATLAS_WIDTH << " scaleH=" << ATLAS_HEIGHT
        << " pages=1 packed=0\n";
    if (kind != Kind::Plain)
        out << "distanceField fieldType=\"" << (kind == Kind::Sdf ? "sdf" : "msdf")
            << "\" distanceRange=" << 2 * SPREAD << "\n";
    out << "page id=0 file=\"" << pageName << "\"\nchars count=" << count << "\n" << chars;
    return static_cast<bool>(out);
}

bool makeFonts(const fs::path& dir)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Int spread = SPREAD;
    const bool made =
        FT_Init_FreeType(&library) == 0 &&
        FT_Property_Set(library, "sdf", "spread", &spread) == 0 &&
        FT_New_Face(library, FACE, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, PIXELS) == 0 &&
        writeFont(face, Kind::Plain, dir, "plain") && writeFont(face, Kind::Sdf, dir, "field") &&
        writeFont(face, Kind::Msdf, dir, "msdf");
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    return made;
}

// Draws the picture into the bound framebuffer.
void drawPicture(BitmapFontData& labels, BitmapFontData& plain, BitmapFontData& field,
                 BitmapFontData& msdf)
{
    glClearColor(0.08f, 0.1f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    labels.setWindowSize(WIDTH, HEIGHT);
    labels.setColor(0.6f, 0.65f, 0.7f, 1);
    labels.drawText(20, HEIGHT - 24, "plain bitmap font, 16 px");
    labels.drawText(400, HEIGHT - 24, "distance field (sdf), 16 px");
    labels.drawText(780, HEIGHT - 24, "multi-channel (msdf), 16 px");

    // Each scale's baseline, and a label for it in the margin.
    const float scales[] = {1, 3, 8};
    const float baselines[] = {HEIGHT - 56, HEIGHT - 128, 40};
    for (int i = 0; i < 3; ++i)
    {
        char label[16];
        std::snprintf(label, sizeof label, "%gx", static_cast<double>(scales[i]));
        labels.drawText(372, baselines[i], label);
        labels.drawText(752, baselines[i], label);
        const float columns[] = {20, 400, 780};
        BitmapFontData* fonts[] = {&plain, &field, &msdf};
        for (int k = 0; k < 3; ++k)
        {
            fonts[k]->setWindowSize(WIDTH, HEIGHT);
            fonts[k]->setColor(0.95f, 0.95f, 0.9f, 1);
            fonts[k]->setScale(scales[i], scales[i]);
            fonts[k]->drawText(columns[k], baselines[i], WORD);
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
        BitmapFontData labels, plain, field, msdf;
        labels.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20);
        if (!plain.loadFontFile((dir / "plain.fnt").c_str()))
            error = plain.getErrorMessage();
        else if (!field.loadFontFile((dir / "field.fnt").c_str()))
            error = field.getErrorMessage();
        else if (!msdf.loadFontFile((dir / "msdf.fnt").c_str()))
            error = msdf.getErrorMessage();
        else
        {
            drawPicture(labels, plain, field, msdf);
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
