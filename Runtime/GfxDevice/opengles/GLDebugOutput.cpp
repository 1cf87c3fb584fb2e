#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const GLenum kDontCare = 0x1100;
const GLenum kCurrentProgram = 0x8B8D;
const GLenum kActiveTexture = 0x84E0;
const GLenum kTexture0 = 0x84C0;
const GLenum kCullFace = 0x0B44;
const GLenum kCullFaceMode = 0x0B45;
const GLenum kFront = 0x0404;
const GLenum kBack = 0x0405;

const GLenum kTypePerformance = 0x8250;
const GLenum kTypeOther = 0x8251;
const GLenum kTypePushGroup = 0x8269;
const GLenum kTypePopGroup = 0x826A;
const GLenum kSeverityLow = 0x9148;
const GLenum kSeverityNotification = 0x826B;
// Tegra reports this id for clears it handles slowly; the device clears on purpose.
const GLuint kTegraClearNoiseID = 131222;

struct NamedValue
{
    GLenum value;
    const char* name;
};
const NamedValue kSources[] = {{0x8246, "OpenGL"}, {0x8247, "Windows"}, {0x8248, "Shader Compiler"},
                               {0x8249, "Third Party"}, {0x824A, "Application"}, {0x824B, "Other"}};
const NamedValue kTypes[] = {{0x824C, "error"}, {0x824D, "deprecated behavior"}, {0x824E, "undefined behavior"},
                             {0x824F, "portability"}, {kTypePerformance, "performance"}, {kTypeOther, "message"},
                             {0x8268, "marker"}, {kTypePushGroup, "push group"}, {kTypePopGroup, "pop group"}};
const NamedValue kSeverities[] = {{0x9146, "high"}, {0x9147, "medium"}, {kSeverityLow, "low"}, {kSeverityNotification, "notification"}};

template<size_t N>
const char* FindName(const NamedValue (&table)[N], GLenum value)
{
    for (const NamedValue& entry : table)
        if (entry.value == value)
            return entry.name;
    return "unknown";
}

// Adreno's performance chatter, by the GL function it comes from and a part of its text.
struct AdrenoNoise
{
    const char* function;
    const char* text;
};
const AdrenoNoise kAdrenoNoise[] = {
    {"glGenBuffers", "Namespace collision detected"},
    {"glMapBufferRange", "Ignoring EsxBufferMapUnsyncedBit"},
    {"glFlushMappedBufferRange", "Ignoring EsxBufferMapUnsyncedBit"},
    {"glPopDebugGroup", "FreeAllocationOnTimestamp - WaitForTimestamp"},
};

bool MirrorDisabled(const GLFunctionsGLES& wrapper)
{
    return wrapper.state.mirrorEnabled == 0;
}
}

const char* GetGLDebugSourceName(GLenum source) { return FindName(kSources, source); }
const char* GetGLDebugTypeName(GLenum type) { return FindName(kTypes, type); }
const char* GetGLDebugSeverityName(GLenum severity) { return FindName(kSeverities, severity); }

bool IsKnownGLDebugNoise(const GraphicsCapsGL& caps, const GLDebugCallSite* site, GLenum type, GLuint id, const char* message)
{
    const char* function = site != nullptr ? site->prefix : nullptr;
    if (caps.isTegra)
        return id == kTegraClearNoiseID && function != nullptr && strcmp(function, "glClear") == 0;
    if (!caps.isAdreno || type != kTypePerformance || function == nullptr || message == nullptr)
        return false;
    for (const AdrenoNoise& noise : kAdrenoNoise)
        if (strcmp(function, noise.function) == 0 && strstr(message, noise.text) != nullptr)
            return true;
    return false;
}

void OnGLDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message, const void* userParam)
{
    const GLDebugCallSite* site = static_cast<const GLDebugCallSite*>(userParam);
    if (IsKnownGLDebugNoise(GetGraphicsCaps().gl, site, type, id, message))
        return;
    const char* file = site != nullptr && site->file != nullptr ? site->file : "";
    const char* function = site != nullptr && site->prefix != nullptr ? site->prefix : "";
    const long line = site != nullptr ? long(site->line) : 0;
    PrintConsole("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", GetGLDebugSourceName(source), GetGLDebugTypeName(type),
                 GetGLDebugSeverityName(severity), int(id), message != nullptr ? message : "", file, line, function);
}

void EnableGLDebugOutput(GLDebugCallSite& site, GLFunctionsGLES& wrapper)
{
    if (!GetGraphicsCaps().gl.debugOutput || wrapper.gl.glDebugMessageCallback == nullptr || wrapper.gl.glDebugMessageControl == nullptr)
        return;
    wrapper.Enable(kGLCapDebugOutput);
    wrapper.Enable(kGLCapDebugOutputSynchronous);
    site.prefix = nullptr;
    site.file = nullptr;
    site.line = 0;
    wrapper.gl.glDebugMessageCallback(&OnGLDebugMessage, &site);
    wrapper.gl.glDebugMessageControl(kDontCare, kDontCare, kDontCare, 0, nullptr, GL_TRUE);
    const GLenum quiet[][2] = {{kTypeOther, kSeverityLow}, {kTypeOther, kSeverityNotification}, {kTypePushGroup, kSeverityNotification}, {kTypePopGroup, kSeverityNotification}};
    for (const auto& pair : quiet)
        wrapper.gl.glDebugMessageControl(kDontCare, pair[0], pair[1], 0, nullptr, GL_FALSE);
}

bool CheckCurrentProgram(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper) || wrapper.state.program == uint32_t(-1))
        return true;
    GLint current = 0;
    wrapper.gl.glGetIntegerv(kCurrentProgram, &current);
    return uint32_t(current) == wrapper.state.program;
}

bool CheckActiveTextureUnit(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper) || wrapper.state.activeTextureUnit == -1)
        return true;
    GLint current = 0;
    wrapper.gl.glGetIntegerv(kActiveTexture, &current);
    return GLenum(current) == kTexture0 + GLenum(wrapper.state.activeTextureUnit);
}

bool CheckCullMode(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper) || wrapper.state.cullMode == -1)
        return true;
    const bool enabled = wrapper.gl.glIsEnabled(kCullFace) != 0;
    if (!enabled)
        return wrapper.state.cullMode == kGLCullOff;
    GLint mode = 0;
    wrapper.gl.glGetIntegerv(kCullFaceMode, &mode);
    return (wrapper.state.cullMode == kGLCullFront && GLenum(mode) == kFront) || (wrapper.state.cullMode == kGLCullBack && GLenum(mode) == kBack);
}

bool CheckAlwaysPasses(GLFunctionsGLES&)
{
    return true;
}
