#pragma once
// Driver diagnostics of the GL device: the debug-output callback that turns driver messages into
// console lines (dropping known vendor noise), and checks that compare the wrapper's state mirror
// with what GL reports. Debug output needs the debug-output capability flag, which detection
// leaves off, so by default nothing here reaches GL.
// Threads: the device's thread; output is synchronous, so the callback runs inside the GL call
// whose call site the device recorded.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/GLTypes.h"

class GLFunctionsGLES;
struct GLDebugCallSite;
struct GraphicsCapsGL;

// Printed names of debug sources, types and severities; "unknown" for values outside GL's lists.
const char* GetGLDebugSourceName(GLenum source);
const char* GetGLDebugTypeName(GLenum type);
const char* GetGLDebugSeverityName(GLenum severity);

// Whether a message is vendor noise that the device drops on the GPU family the caps name.
bool IsKnownGLDebugNoise(const GraphicsCapsGL& caps, const GLDebugCallSite* site, GLenum type, GLuint id, const char* message);

// The callback: userParam is the wrapper's call site (or null).
void OnGLDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message, const void* userParam);

// Installs the callback with synchronous output, enables every message but low and notification
// chatter and group markers. Does nothing without the debug-output flag.
void EnableGLDebugOutput(GLDebugCallSite& site, GLFunctionsGLES& wrapper);

// State checks: each passes while the mirror is disabled; a mirror value of -1 (unknown) passes.
bool CheckCurrentProgram(GLFunctionsGLES& wrapper);
bool CheckActiveTextureUnit(GLFunctionsGLES& wrapper);
bool CheckCullMode(GLFunctionsGLES& wrapper);
bool CheckAlwaysPasses(GLFunctionsGLES& wrapper);
