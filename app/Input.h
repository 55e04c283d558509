// Input.h: the mouse and keyboard callbacks that steer the scene.
//
//     glfwSetKeyCallback(window, keyCallback);
//     glfwSetMouseButtonCallback(window, mouseButtonCallback);
//     glfwSetCursorPosCallback(window, cursorPosCallback);
//
// Left drag turns the cube one degree per screen unit (right turns its front to
// the right, down tilts it down); right drag moves it 0.2 units nearer per
// screen unit downwards; D cycles filled, line and point drawing; Escape
// releases the cube's GL objects and sets the window's close flag. Only key
// presses count, so holding a key acts once. The callbacks change the shared
// state of App.h that the next frame reads; the key callback also sets GL
// state, so the window's context must be current.
#ifndef VIEWER_INPUT_H
#define VIEWER_INPUT_H

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// eventWindow is the window GLFW reports the event for: the viewer's one
// window, named apart from the global so that neither hides the other.
void keyCallback(GLFWwindow* eventWindow, int key, int scancode, int action, int mods);
void mouseButtonCallback(GLFWwindow* eventWindow, int button, int action, int mods);
void cursorPosCallback(GLFWwindow* eventWindow, double x, double y);

#endif
