// text_layout: the font's layout and batched drawing in one small program. It draws a wrapped,
// centred paragraph with drawTextBox and a few coloured labels with a TextBatch into an
// offscreen picture, and saves it as a BMP file (the README's picture comes from it).
//
//     text_layout [out.bmp]       # needs a display; under Xvfb: scripts/with-xvfb.sh text_layout
//
// Prints one line saying what it wrote, or why it could not; returns 0 on success.
#include <cstdio>
#include <vector>

#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/TextBatch.h>
#include <viewer/font/TextLayout.h>

#include "ExamplePicture.h"

namespace
{

constexpr int WIDTH = 480;
constexpr int HEIGHT = 260;

const char* const paragraph = "Text that lays itself out: lines break at spaces to fit a "
                              "box, and each one is centred in it.\nA line feed starts a "
                              "new line; a word too long for the box, like "
                              "supercalifragilisticexpialidocious, is broken.";

// Draws the picture into the bound framebuffer.
void drawPicture(BitmapFontData& font)
{
    glClearColor(0.08f, 0.1f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    font.setWindowSize(WIDTH, HEIGHT);

    // A paragraph wrapped at 300 pixels, each line centred in them, the box in the middle.
    viewer::TextStyle centred;
    centred.wrapWidth = 300;
    centred.align = viewer::TextAlign::Center;
    font.setColor(0.95f, 0.95f, 0.9f, 1);
    const viewer::TextBounds bounds =
        font.drawTextBox(90, static_cast<float>(HEIGHT - font.lineHeight), paragraph, centred);

    // Labels in their own colours, one upload and one draw call for all of them.
    viewer::TextBatch labels;
    const float orange[4] = {1.0f, 0.6f, 0.2f, 1};
    const float teal[4] = {0.3f, 0.85f, 0.8f, 1};
    viewer::TextStyle right;
    right.align = viewer::TextAlign::Right;
    char summary[64];
    std::snprintf(summary, sizeof summary, "%d lines,\n%.0f x %.0f pixels", bounds.lineCount,
                  static_cast<double>(bounds.width), static_cast<double>(bounds.height));
    labels.add(font, 20, 30, "drawTextBox above,\nTextBatch here", viewer::TextStyle(), orange);
    labels.add(font, 270, 30, summary, right, teal);
    labels.draw();
}

} // namespace

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "text-layout.bmp";
    if (glfwInit() != GLFW_TRUE)
    {
        std::printf("text_layout: GLFW could not start (is there a display?)\n");
        return 1;
    }
    GLFWwindow* window = openExampleWindow(WIDTH, HEIGHT, "text_layout");
    if (!window)
    {
        std::printf("text_layout: no OpenGL 3.3 window could be made\n");
        glfwTerminate();
        return 1;
    }
    ExampleFramebuffer target = openExampleFramebuffer(WIDTH, HEIGHT);

    std::vector<unsigned char> rgb(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
    {
        BitmapFontData font; // destroyed while its context is current, so its objects go too
        font.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20);
        drawPicture(font);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    }

    closeExampleWindow(window, target);
    glfwTerminate();
    return savePicture("text_layout", out, WIDTH, HEIGHT, rgb);
}
