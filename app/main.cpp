// The viewer's entry point and its shared state: start-up, the frame loop and
// shutdown, plus the error and framebuffer-size callbacks and the Escape
// clean-up.
//
// The GL tests compile this file a second time with VIEWER_NO_MAIN, so that
// they share these very globals and helpers while bringing their own main.
#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include "App.h"
#include "Input.h"
#include "Projection.h"
#include "Scene.h"
#include "Texture.h"
#include <viewer/font/FontCourier20.h>

namespace
{
constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;

// The font's context query: GLFW knows which context is current, whatever API
// made it.
void* currentGlfwContext()
{
    return glfwGetCurrentContext();
}
} // namespace

GLFWwindow* window = nullptr;
int windowWidth, windowHeight;
int fbWidth, fbHeight;
double runTime;
bool mouseLeftDown, mouseRightDown;
double mouseX, mouseY;
float cameraAngleX, cameraAngleY;
float cameraDistance;
int drawMode;

GLuint vboId, iboId, vaoId, texId;
GLuint progId;
GLint uniformMatrixModelView, uniformMatrixModelViewProjection, uniformMatrixNormal;
GLint uniformLightPosition, uniformLightAmbient, uniformLightDiffuse, uniformLightSpecular;
GLint uniformMap0, uniformTextureUsed;
GLint attribVertexPosition, attribVertexNormal, attribVertexColor, attribVertexTexCoord;

Matrix4 matrixModelView;
Matrix4 matrixProjection;
BitmapFontData bmFont;

bool initSharedMem()
{
    windowWidth = WINDOW_WIDTH;
    windowHeight = WINDOW_HEIGHT;
    fbWidth = WINDOW_WIDTH;
    fbHeight = WINDOW_HEIGHT;
    runTime = 0.0;
    mouseLeftDown = mouseRightDown = false;
    mouseX = mouseY = 0.0;
    cameraAngleX = cameraAngleY = 0.0f;
    cameraDistance = 2.0f;
    drawMode = 0;
    vboId = iboId = vaoId = texId = 0;
    return true;
}

void clearSharedMem()
{
    glDeleteBuffers(1, &vboId);
    glDeleteBuffers(1, &iboId);
    glDeleteVertexArrays(1, &vaoId);
    glDeleteTextures(1, &texId);
    texId = vaoId = iboId = vboId = 0;
}

bool initGLLoader(GLADloadfunc loader)
{
    // glad returns 0 when even glGetString is missing; an older context would
    // leave the 3.x entry points the scene calls null.
    const int version = gladLoadGL(loader);
    if (version == 0 || GLAD_VERSION_MAJOR(version) * 100 + GLAD_VERSION_MINOR(version) < 303)
    {
        std::cout << "[ERROR] Failed to load OpenGL 3.3 functions" << std::endl;
        return false;
    }
    return true;
}

bool initGraphics()
{
    initGL();
    const bool linked = initGLSL();
    initVBO();
    BitmapFontData::setContextQuery(currentGlfwContext);
    bmFont.loadFont(fontCourier20, bitmapCourier20, sizeof bitmapCourier20);
    return linked;
}

void terminateWindowSystem()
{
    BitmapFontData::setContextQuery(nullptr);
    glfwTerminate();
}

void errorCallback(int, const char* description)
{
    std::cout << "[ERROR]: " << description << std::endl;
}

void framebufferSizeCallback(GLFWwindow*, int, int)
{
    // The arguments are ignored: the sizes are read back from GLFW.
    toPerspective();
    std::cout << "Framebuffer resized: " << fbWidth << "x" << fbHeight
              << " (Window: " << windowWidth << "x" << windowHeight << ")" << std::endl;
}

#ifndef VIEWER_NO_MAIN
namespace
{
// Run first in main. A descriptor among 0, 1 and 2 left closed by whoever
// started us would be taken by the next file opened, the X connection first,
// and the console lines would be written into it; /dev/null holds its place.
// A console that goes away (a pipe whose reader ended) loses only its lines:
// with SIGPIPE ignored the writes fail and the stream just stops.
void initStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        // The lower ones are open, so open() returns this very descriptor.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > fd)
        {
            dup2(opened, fd);
            close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}
} // namespace

int main(int argc, char** argv)
{
    initStandardStreams();
    initSharedMem();

    glfwInit(); // a failure here surfaces as the window-creation failure below
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    const char* title = argc > 0 && argv[0] ? argv[0] : "viewer";
    window = glfwCreateWindow(WINDOW_WIDTH, WINDOW_HEIGHT, title, nullptr, nullptr);
    if (!window)
    {
        std::cout << "[ERROR] Failed to create GLFW window" << std::endl;
        glfwTerminate();
        return 1;
    }

    int width = 0, height = 0, framebufferWidth = 0, framebufferHeight = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    std::cout << "GLFW window is created: " << width << "x" << height
              << " (Framebuffer: " << framebufferWidth << "x" << framebufferHeight << ")"
              << std::endl;

    glfwMakeContextCurrent(window);
    if (!initGLLoader(glfwGetProcAddress))
    {
        glfwTerminate();
        return 1;
    }
    std::cout << "OpenGL Version: " << glGetString(GL_VERSION) << std::endl;
    std::cout << "GLSL Version: " << glGetString(GL_SHADING_LANGUAGE_VERSION) << std::endl;

    initGraphics();

    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    glfwSetCursorPosCallback(window, cursorPosCallback);
    glfwSetErrorCallback(errorCallback);

    Image::Bmp image;
    loadTexture(image, "grid512.bmp"); // from the working directory

    toPerspective();
    glfwSwapInterval(1);

    while (!glfwWindowShouldClose(window))
    {
        const double now = glfwGetTime();
        const double frameTime = now - runTime;
        runTime = now;
        frame(frameTime);
        glfwPollEvents();
    }

    terminateWindowSystem();
    std::cout << "Terminate program" << std::endl;
    return 0;
}
#endif
