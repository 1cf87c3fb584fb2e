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
bool CheckShaderNotDeleted(GLFunctionsGLES& wrapper, uint32_t shader);
bool CheckProgramNotDeleted(GLFunctionsGLES& wrapper, uint32_t program);
bool CheckCurrentProgram(GLFunctionsGLES& wrapper);
bool CheckActiveTextureUnit(GLFunctionsGLES& wrapper);
bool CheckCullMode(GLFunctionsGLES& wrapper);
// The sampler bound to each texture unit (up to 32), visiting the units and restoring the active
// one; passes without sampler objects.
bool CheckSamplerBindings(GLFunctionsGLES& wrapper);
// The plain buffer targets the device has, then each indexed uniform, transform-feedback, atomic
// counter and shader-storage binding up to the device's counts.
bool CheckBufferBindings(GLFunctionsGLES& wrapper);
// The draw and read framebuffers (one binding for both without separate read framebuffers); a
// name the mirror recorded for another context passes.
bool CheckFramebufferBindings(GLFunctionsGLES& wrapper);
bool CheckAlwaysPasses(GLFunctionsGLES& wrapper);

// The mirror's current program against the vertex arrays it reads (where GL can list its inputs:
// enabled exactly as the mirror says, normalized arrays feeding float inputs, integer arrays
// integer inputs, no double arrays on desktop 4.3 and later), then GL's own validation, whose
// report is logged as an error when it fails.
bool ValidateCurrentProgramGLES(GLFunctionsGLES& wrapper);
