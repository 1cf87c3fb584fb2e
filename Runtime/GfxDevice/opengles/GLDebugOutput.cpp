/*
 * Connects the device with GL's debug facilities and tests the wrapper's state mirror.
 * EnableGLDebugOutput registers OnGLDebugMessage, which passes a delivered message and the
 * recorded call site through the noise filter and prints what is left. The Check functions read
 * wrapper.state, query GL through the raw entry points and return false on a disagreement, without
 * correcting either side. ValidateCurrentProgramGLES goes further and tests the current program
 * against its vertex arrays. The insert and group methods send the application's own text to GL,
 * as far as the capability flags and loaded entry points allow.
 */
#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLHandles.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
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

// The table size is deduced from the array argument, so a table can grow without a separate count.
// The search is linear and returns the first match.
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

const GLenum kDeleteStatus = 0x8B80;
const GLenum kSamplerBinding = 0x8919;
const GLenum kDrawFramebufferBinding = 0x8CA6;  // also GL_FRAMEBUFFER_BINDING
const GLenum kReadFramebufferBinding = 0x8CAA;
const GLenum kDebugSourceApplication = 0x824A;
// The same bits as -1 in a signed field: the mirror does not know what is bound, so there is
// nothing to compare.
const uint32_t kUnknownName = 0xFFFFFFFFu;

// The mirror's plain buffer slots and the binding queries of their targets.
struct PlainBufferTarget
{
    int32_t slot;
    GLenum bindingQuery;
};
const PlainBufferTarget kPlainBufferTargets[] = {
    {0, 0x8895},  // element array
    {1, 0x8894},  // array
    {3, 0x8F36},  // copy read
    {2, 0x8F37},  // copy write
    {4, 0x90EF},  // dispatch indirect
    {5, 0x8F43},  // draw indirect
};

// Levels where programs list their inputs through the program interface queries (and compute
// and indirect dispatch exist): ES 3.1 and desktop 4.3 on.
bool HasProgramInterfaceQueries(int32_t level)
{
    return IsLevelBetween(level, kGLLevelES31, kGLLevelES31AEP) || IsLevelBetween(level, kGLLevelCore43, kGLLevelCore45);
}

// Tells whether the binding query of a slot may be made at all. GL answers an unsupported query
// with an error and leaves the output alone, which would look like a binding of 0.
bool PlainTargetAvailable(int32_t slot, const GraphicsCapsGL& caps)
{
    switch (slot)
    {
        case 2:
        case 3: return caps.copyBuffer;
        case 4: return HasProgramInterfaceQueries(caps.level);
        case 5: return caps.drawIndirect;
        default: return true;
    }
}

// Compares the indexed bindings of one target with the mirror, up to the smaller of the device's
// count and the mirror's array size. With a count of 8 and a capacity of 4, indices 0 to 3 are
// checked. A count of 0 passes without a query, and so does a missing glGetIntegeri_v.
bool IndexedBindingsMatch(GLFunctionsGLES& wrapper, GLenum query, const uint32_t* mirror, int32_t count, int32_t mirrorCapacity)
{
    if (wrapper.gl.glGetIntegeri_v == nullptr)
        return true;
    const int32_t checked = count < mirrorCapacity ? count : mirrorCapacity;
    for (int32_t i = 0; i < checked; ++i)
    {
        if (mirror[i] == kUnknownName)
            continue;
        GLint bound = 0;
        wrapper.gl.glGetIntegeri_v(query, GLuint(i), &bound);
        if (uint32_t(bound) != mirror[i])
            return false;
    }
    return true;
}

// An entry the mirror recorded for this context (or for any) must be what GL has bound.
bool FramebufferEntryMatches(const GLFunctionsGLES& wrapper, const FramebufferHandleGLES& entry, GLint bound)
{
    if (entry.name == kUnknownName)
        return true;
    // Framebuffer names belong to one context, so an entry from another context says nothing about
    // this one. Name 0 is the default framebuffer in any context and is still compared: a mirror
    // of 0 fails if GL reports 3, while a 7 recorded for another context passes.
    if (entry.name != 0 && entry.context != kAnyContext && entry.context != wrapper.state.context)
        return true;
    return uint32_t(bound) == entry.name;
}

bool IsFloatAttribute(GLenum type)
{
    return type == 0x1406 || type == 0x8B50 || type == 0x8B51 || type == 0x8B52;  // float, vec2..vec4
}

bool IsIntegerAttribute(GLenum type)
{
    return type == 0x1404 || (type >= 0x8B53 && type <= 0x8B55) ||  // int, ivec2..ivec4
           type == 0x1405 || (type >= 0x8DC6 && type <= 0x8DC8);    // unsigned int, uvec2..uvec4
}

// Checks one active input of the program against its vertex array; true when it may be drawn.
bool InputMatchesItsArray(GLFunctionsGLES& wrapper, uint32_t program, GLuint index, bool doubleArraysExist)
{
    const GLenum kProgramInput = 0x92E3;
    const GLenum kProperties[2] = {0x92FA, 0x930E};  // type, location
    // The location starts at -1, so a query that writes nothing counts as an input without a
    // location.
    GLint properties[2] = {0, -1};
    wrapper.gl.glGetProgramResourceiv(program, kProgramInput, index, 2, kProperties, 2, nullptr, properties);
    const GLint location = properties[1];
    // Built-in inputs such as gl_VertexID have no location and read no array, so they pass.
    if (location < 0)
        return true;
    GLint enabled = 0, normalized = 0, integer = 0, arrayType = 0;
    wrapper.gl.glGetVertexAttribiv(GLuint(location), 0x8622, &enabled);
    // The mask has 32 bits, and the range test keeps the shift defined. Location 3 tests bit 0x8;
    // from location 32 on the mirror counts as disabled, so an enabled array there fails.
    const bool mirrorEnabled = location < 32 && (wrapper.state.enabledAttributeMask & (1u << uint32_t(location))) != 0;
    if ((enabled != 0) != mirrorEnabled)
        return false;
    // With its array disabled, an input takes the constant attribute value, so no array format is
    // left to check.
    if (enabled == 0)
        return true;
    const GLenum inputType = GLenum(properties[0]);
    wrapper.gl.glGetVertexAttribiv(GLuint(location), 0x886A, &normalized);
    wrapper.gl.glGetVertexAttribiv(GLuint(location), 0x8625, &arrayType);
    wrapper.gl.glGetVertexAttribiv(GLuint(location), 0x88FD, &integer);
    const GLenum components = GLenum(arrayType);
    if (normalized != 0 && !(IsFloatAttribute(inputType) && ((components >= 0x1400 && components <= 0x1406) || components == 0x140B || components == 0x8D61)))
        return false;
    if (integer != 0 && !(IsIntegerAttribute(inputType) && components >= 0x1400 && components <= 0x1405))
        return false;
    // The double flag is queried only where the caller says that such arrays exist, because GL
    // raises an error for a parameter it does not know.
    if (doubleArraysExist)
    {
        GLint isDouble = 0;
        wrapper.gl.glGetVertexAttribiv(GLuint(location), 0x874E, &isDouble);
        if (isDouble != 0)
            return false;
    }
    return true;
}
}

const char* GetGLDebugSourceName(GLenum source) { return FindName(kSources, source); }
const char* GetGLDebugTypeName(GLenum type) { return FindName(kTypes, type); }
const char* GetGLDebugSeverityName(GLenum severity) { return FindName(kSeverities, severity); }

// Decides by GPU family and by the GL function recorded in the call site, so without a site or
// prefix nothing counts as noise. On Tegra the id and glClear decide alone and the Adreno table is
// not consulted. On Adreno the message must be of the performance type, the function name must
// match exactly and the row's text may appear anywhere in the message.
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
    // A null pointer must not reach a %s conversion, so missing strings are printed as empty text
    // and a missing line as 0.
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
    // The site is emptied before GL gets its address, so a message that arrives before the first
    // recorded call prints no stale location. GL keeps the pointer, so the site has to outlive the
    // callback's registration.
    site.prefix = nullptr;
    site.file = nullptr;
    site.line = 0;
    wrapper.gl.glDebugMessageCallback(&OnGLDebugMessage, &site);
    // Later filter calls override earlier ones for the messages they cover. Everything is
    // therefore enabled first and the quiet pairs are switched off afterwards; in the reverse
    // order they would be enabled again.
    wrapper.gl.glDebugMessageControl(kDontCare, kDontCare, kDontCare, 0, nullptr, GL_TRUE);
    const GLenum quiet[][2] = {{kTypeOther, kSeverityLow}, {kTypeOther, kSeverityNotification}, {kTypePushGroup, kSeverityNotification}, {kTypePopGroup, kSeverityNotification}};
    for (const auto& pair : quiet)
        wrapper.gl.glDebugMessageControl(kDontCare, pair[0], pair[1], 0, nullptr, GL_FALSE);
}

bool CheckShaderNotDeleted(GLFunctionsGLES& wrapper, uint32_t shader)
{
    if (MirrorDisabled(wrapper))
        return true;
    GLint deleted = 0;
    wrapper.gl.glGetShaderiv(shader, kDeleteStatus, &deleted);
    // The status is already set when deletion has been requested, even while an attachment to a
    // program keeps the shader alive.
    return deleted == 0;
}

bool CheckProgramNotDeleted(GLFunctionsGLES& wrapper, uint32_t program)
{
    if (MirrorDisabled(wrapper))
        return true;
    GLint deleted = 0;
    wrapper.gl.glGetProgramiv(program, kDeleteStatus, &deleted);
    // A program that is still in use survives glDeleteProgram until it is no longer current, but
    // its status is set at once, so it fails here.
    return deleted == 0;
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
    // GL reports the unit as an enum, so the mirror's index is added to the first unit's value:
    // unit 3 is expected as 0x84C3.
    return GLenum(current) == kTexture0 + GLenum(wrapper.state.activeTextureUnit);
}

bool CheckCullMode(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper) || wrapper.state.cullMode == -1)
        return true;
    const bool enabled = wrapper.gl.glIsEnabled(kCullFace) != 0;
    // The face mode keeps its value while culling is disabled, so it is read only when culling is
    // on.
    if (!enabled)
        return wrapper.state.cullMode == kGLCullOff;
    GLint mode = 0;
    wrapper.gl.glGetIntegerv(kCullFaceMode, &mode);
    // If GL culls both faces at once, no mirror value matches and the check fails.
    return (wrapper.state.cullMode == kGLCullFront && GLenum(mode) == kFront) || (wrapper.state.cullMode == kGLCullBack && GLenum(mode) == kBack);
}

bool CheckSamplerBindings(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper) || !GetGraphicsCaps().gl.samplerObjects)
        return true;
    const int32_t units = std::min<int32_t>(GetGraphicsCaps().textureUnitCount, kGLMaxTextureUnits);
    GLint active = 0;
    // The sampler query answers for the active unit, so the loop has to switch units. The unit
    // that GL reports is saved here, because the mirror's value may be unknown.
    wrapper.gl.glGetIntegerv(kActiveTexture, &active);
    bool matches = true;
    for (int32_t unit = 0; unit < units; ++unit)
    {
        if (wrapper.state.samplerNames[unit] == kUnknownName)
            continue;
        // The switch goes through the raw entry point, so the mirror's active unit stays as it was
        // and is right again after the restore below.
        wrapper.gl.glActiveTexture(kTexture0 + GLenum(unit));
        GLint bound = 0;
        wrapper.gl.glGetIntegerv(kSamplerBinding, &bound);
        // A mismatch is remembered instead of returned, so that the active unit is always restored
        // after the loop.
        matches = matches && uint32_t(bound) == wrapper.state.samplerNames[unit];
    }
    wrapper.gl.glActiveTexture(GLenum(active));
    return matches;
}

bool CheckBufferBindings(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper))
        return true;
    const GraphicsCapsGL& caps = GetGraphicsCaps().gl;
    for (const PlainBufferTarget& target : kPlainBufferTargets)
    {
        const uint32_t mirror = wrapper.state.bufferBindings[target.slot];
        // Unknown and unavailable targets are skipped; the first real mismatch among the others
        // ends the check.
        if (mirror == kUnknownName || !PlainTargetAvailable(target.slot, caps))
            continue;
        GLint bound = 0;
        wrapper.gl.glGetIntegerv(target.bindingQuery, &bound);
        if (uint32_t(bound) != mirror)
            return false;
    }
    // The indexed groups are tested in turn and the first mismatch skips the rest. Without uniform
    // buffers the count is forced to 0, so that group passes without a query.
    return IndexedBindingsMatch(wrapper, 0x8A28, wrapper.state.uniformBufferBindings, caps.uniformBuffers ? caps.maxUniformBufferBindings : 0,
                                kGLMaxUniformBufferBindings) &&
           IndexedBindingsMatch(wrapper, 0x8C8F, wrapper.state.transformFeedbackBindings, caps.maxTransformFeedbackBuffers, kGLMaxTransformFeedbackBindings) &&
           IndexedBindingsMatch(wrapper, 0x92C1, wrapper.state.atomicCounterBindings, caps.maxAtomicCounterBufferBindings, kGLMaxAtomicCounterBindings) &&
           IndexedBindingsMatch(wrapper, 0x90D3, wrapper.state.shaderStorageBindings, caps.maxShaderStorageBufferBindings, kGLMaxShaderStorageBindings);
}

bool CheckFramebufferBindings(GLFunctionsGLES& wrapper)
{
    if (MirrorDisabled(wrapper))
        return true;
    GLint draw = 0;
    wrapper.gl.glGetIntegerv(kDrawFramebufferBinding, &draw);
    // Without separate bindings the one framebuffer serves both purposes, so the mirror's draw
    // entry (0) and read entry (1) are both held against the same name.
    GLint read = draw;
    if (GetGraphicsCaps().gl.separateReadDrawFramebuffers)
        wrapper.gl.glGetIntegerv(kReadFramebufferBinding, &read);
    return FramebufferEntryMatches(wrapper, wrapper.state.framebuffers[0], draw) && FramebufferEntryMatches(wrapper, wrapper.state.framebuffers[1], read);
}

bool CheckAlwaysPasses(GLFunctionsGLES&)
{
    return true;
}

bool ValidateCurrentProgramGLES(GLFunctionsGLES& wrapper)
{
    const uint32_t program = wrapper.state.program;
    if (MirrorDisabled(wrapper) || program == 0 || program == kUnknownName)
        return true;
    const int32_t level = GetGraphicsCaps().gl.level;
    bool inputsMatch = true;
    if (HasProgramInterfaceQueries(level) && wrapper.gl.glGetProgramResourceiv != nullptr)
    {
        GLint active = 0, maximum = 0;
        wrapper.gl.glGetProgramiv(program, 0x8B89, &active);
        wrapper.gl.glGetIntegerv(0x8869, &maximum);
        // A count above the limit fails at once and the loop below does not start: 20 active
        // against a maximum of 16 visits no input.
        inputsMatch = active <= maximum;
        const bool doubleArraysExist = IsDesktopGLLevel(level);
        for (GLint index = 0; inputsMatch && index < active; ++index)
            inputsMatch = InputMatchesItsArray(wrapper, program, GLuint(index), doubleArraysExist);
    }
    // GL's validation runs even when an input has already failed, so its report can still be
    // logged. An input mismatch alone returns false without a log line.
    wrapper.gl.glValidateProgram(program);
    GLint status = 0;
    wrapper.gl.glGetProgramiv(program, 0x8B83, &status);
    if (status != 1)
        wrapper.LogProgramReport(program);
    return inputsMatch && status == 1;
}

void GLFunctionsGLES::InsertDebugMessage(const char* text)
{
    if (!GetGraphicsCaps().gl.debugOutput || gl.glDebugMessageInsert == nullptr || text == nullptr)
        return;
    // A length of -1 makes GL read up to the terminating null. EnableGLDebugOutput switches off
    // this type and severity pair, so with its filters in place the text does not return through
    // OnGLDebugMessage.
    gl.glDebugMessageInsert(kDebugSourceApplication, kTypeOther, 0, kSeverityNotification, -1, text);
}

// Opens a named group, through the debug-output entry point when that capability is set and
// through the EXT marker otherwise. If the chosen entry point is null, the other is not tried. A
// null name opens nothing, so it must not be paired with a PopDebugGroup.
void GLFunctionsGLES::PushDebugGroup(const char* name)
{
    const GraphicsCapsGL& caps = GetGraphicsCaps().gl;
    if (!caps.debugMarkers || name == nullptr)
        return;
    if (caps.debugOutput)
    {
        if (gl.glPushDebugGroup != nullptr)
            gl.glPushDebugGroup(kDebugSourceApplication, 0, -1, name);
    }
    else if (gl.glPushGroupMarkerEXT != nullptr)
        gl.glPushGroupMarkerEXT(0, name);
}

// Makes the same choice as PushDebugGroup, so the capability flags must not change while a group
// is open; otherwise the pop would go to the other mechanism's stack.
void GLFunctionsGLES::PopDebugGroup()
{
    const GraphicsCapsGL& caps = GetGraphicsCaps().gl;
    if (!caps.debugMarkers)
        return;
    if (caps.debugOutput)
    {
        if (gl.glPopDebugGroup != nullptr)
            gl.glPopDebugGroup();
    }
    else if (gl.glPopGroupMarkerEXT != nullptr)
        gl.glPopGroupMarkerEXT();
}
