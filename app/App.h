// App.h: the viewer's shared state and the pieces of start-up and shutdown that
// live beside main.
//
// Every variable here is a process-wide global defined in main.cpp and reached
// directly by main, the GLFW callbacks and the frame code; there is no window
// user pointer. Everything runs on the main thread, and GLFW calls the
// callbacks from inside glfwPollEvents, between frames.
//
//     initSharedMem();                 // defaults: 800x600, distance 2, mode 0
//     initGraphics();                  // context current: scene objects and font
//     glfwSetErrorCallback(errorCallback);
//     glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
//     ...
//     clearSharedMem();                // Escape: drop the cube's GL objects
//     terminateWindowSystem();         // the loop is over
//
// Conventions: GL names are 0 while they name nothing; sizes are ints, window
// sizes in screen units and framebuffer sizes in pixels. Failures are written
// to standard output as lines beginning "[ERROR] "; nothing here throws.
#ifndef VIEWER_APP_H
#define VIEWER_APP_H

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <viewer/font/BitmapFontData.h>
#include <viewer/math/Matrices.h>

extern GLFWwindow* window;
extern int windowWidth, windowHeight; // screen units
extern int fbWidth, fbHeight;         // pixels
extern double runTime;                // GLFW time at the start of the latest iteration
extern bool mouseLeftDown, mouseRightDown;
extern double mouseX, mouseY;            // cursor position the current drag measures from
extern float cameraAngleX, cameraAngleY; // degrees
extern float cameraDistance;
extern int drawMode; // 0 fill, 1 line, 2 point

extern GLuint vboId, iboId, vaoId, texId;
extern GLuint progId;
extern GLint uniformMatrixModelView, uniformMatrixModelViewProjection, uniformMatrixNormal;
extern GLint uniformLightPosition, uniformLightAmbient, uniformLightDiffuse, uniformLightSpecular;
extern GLint uniformMap0, uniformTextureUsed;
extern GLint attribVertexPosition, attribVertexNormal, attribVertexColor, attribVertexTexCoord;

extern Matrix4 matrixModelView;
extern Matrix4 matrixProjection;

// The overlay's font. Constructed before main and destroyed after it, when no
// context is left; it makes GL calls only while its own context is current.
extern BitmapFontData bmFont;

// Gives the shared variables their start values (not the program, the
// locations, the matrices or the font). Always returns true.
bool initSharedMem();

// Deletes the cube's buffers, vertex array and texture and zeroes their names.
// Needs the context current.
void clearSharedMem();

// Loads the OpenGL entry points through glad with the given loader (GLFW's
// glfwGetProcAddress in the viewer). Returns false, after writing an
// "[ERROR] " line, when the loader finds no usable OpenGL 3.3 entry points; no
// GL call may be made then.
bool initGLLoader(GLADloadfunc loader);

// The GL half of start-up, in main's order, with the context current and the
// entry points loaded: fixed state (initGL), the cube's program (initGLSL) and
// buffers (initVBO), then the embedded font into bmFont, which from then on
// asks GLFW which context is current. Returns initGLSL's result.
bool initGraphics();

// Ends the window system as main does at the end of a run: the font stops
// asking GLFW (which may not be asked once terminated), then glfwTerminate.
void terminateWindowSystem();

void errorCallback(int error, const char* description);
void framebufferSizeCallback(GLFWwindow* eventWindow, int width, int height);

#endif
