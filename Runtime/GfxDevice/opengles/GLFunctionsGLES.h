#pragma once
// The one object through which the GL device makes every GL call: the entry points resolved for
// the running context, a mirror of the GL state that lets repeated state calls cost a comparison
// instead of a driver call, and the translation maps.
//
// Life cycle: Construct, then Init once the context exists (loads the entry points, detects the
// capabilities, fills the maps), then Reset after Init and whenever the GL state may no longer
// match the mirror (the context changed). Destroy frees what Construct made.
//
// Threads: the wrapper belongs to the thread that owns the real graphics device (recorded at each
// Reset). Nothing is locked; never use one wrapper from two threads.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/opengles/GLEntryPointTable.h"
#include "Runtime/GfxDevice/opengles/GLHandles.h"
#include "Runtime/Threads/ThreadId.h"

class GfxDeviceGLESCore;
class GLTranslationMaps;
class GLFunctionsGLES;
struct GraphicsCaps;
struct StencilStateGLES;

// GL capabilities switched through the mirror; the index is the bit in the enabled mask.
enum GLCapability : int32_t
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapDepthClamp,
    kGLCapabilityCount
};

// The GL enum of a capability.
uint32_t GetGLCapabilityEnum(GLCapability capability);

enum GLCullMode : int32_t
{
    kGLCullOff = 0,
    kGLCullFront = 1,
    kGLCullBack = 2,
};

enum GLSubmitMode : int32_t
{
    kGLSubmitFlush = 0,
    kGLSubmitFinish = 1,
};

enum GLStringIndex : int32_t
{
    kGLStringVendor = 0,
    kGLStringRenderer = 1,
    kGLStringVersion = 2,
    kGLStringExtensions = 3,
};

enum GLInitResult : int32_t
{
    kGLInitSucceeded = 0,
    kGLInitNoUsableLevel,  // the context offers no level the device supports
};

const int kGLBufferTargetKindCount = 6;
const int kGLMaxUniformBufferBindings = 64;
const int kGLMaxTransformFeedbackBindings = 4;
const int kGLMaxShaderStorageBindings = 24;
const int kGLMaxAtomicCounterBindings = 8;
const int kGLMaxVertexAttributes = 15;
const int kGLMaxTextureUnits = 32;

struct VertexAttributeStateGLES
{
    uint32_t bufferName;
    uint16_t format;
    uint16_t dimension;
    int32_t stride;
    uint64_t offset;
};

// Where the wrapper's debug messages say they come from.
struct GLDebugCallSite
{
    GLFunctionsGLES* wrapper;
    const char* prefix;
    const char* file;
    int32_t line;
};

// The GL state the wrapper believes is set. While mirrorEnabled is 0 every mirrored call reaches
// GL and only writes the mirror; while it is 1 a call the mirror already records is skipped.
struct GLStateMirror
{
    uint32_t program;
    int32_t programHasTessellation;
    FramebufferHandleGLES framebuffers[2];  // draw, read
    uint32_t bufferBindings[kGLBufferTargetKindCount];
    uint32_t uniformBufferBindings[kGLMaxUniformBufferBindings];
    uint32_t transformFeedbackBindings[kGLMaxTransformFeedbackBindings];
    uint32_t shaderStorageBindings[kGLMaxShaderStorageBindings];
    uint32_t atomicCounterBindings[kGLMaxAtomicCounterBindings];
    VertexArrayHandleGLES vertexArray;
    VertexAttributeStateGLES attributes[kGLMaxVertexAttributes];
    VertexArrayHandleGLES defaultVertexArray;
    uint32_t enabledAttributeMask;
    int32_t cullMode;
    int32_t patchVertices;
    const void* stencilState;
    int32_t stencilReference;
    uint32_t enabledCapabilities;
    uint8_t wireframe;
    uint32_t clipDistanceMask;
    int32_t activeTextureUnit;
    uint32_t textureNames[kGLMaxTextureUnits];
    uint32_t textureTargets[kGLMaxTextureUnits];
    uint32_t samplerNames[kGLMaxTextureUnits];
    uint64_t context;
    ThreadID ownerThread;
    uint8_t mirrorEnabled;
};

class GLFunctionsGLES
{
public:
    GLEntryPoints gl;
    GLTranslationMaps* translationMaps;
    GLDebugCallSite* callSite;
    GLStateMirror state;

    // Everything null or zero, no context, the calling thread as owner, an empty maps object.
    void Construct();
    // Frees the translation maps and the call site.
    void Destroy();

    // Publishes this wrapper, loads the entry points, detects the capabilities into the global
    // record (which may lower level; the level used is written back) and fills the maps.
    [[nodiscard]] GLInitResult Init(GfxDeviceGLESCore& device, int32_t& level);
    void LoadEntryPoints(int32_t level);
    // Sets GL to the device's defaults and makes the mirror match.
    void Reset(GfxDeviceGLESCore& device);

    void Enable(GLCapability capability);
    void Disable(GLCapability capability);
    void SetCullMode(int32_t mode);
    // state points to the translated stencil state; its address is the cache key, so the device
    // keeps one object per distinct state.
    void SetStencilState(const StencilStateGLES* state, int32_t reference);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int32_t count);

    VertexArrayHandleGLES GenVertexArray();
    void BindVertexArray(VertexArrayHandleGLES handle);
    void DeleteVertexArray(VertexArrayHandleGLES& handle);
    bool IsVertexArray(VertexArrayHandleGLES handle);
    void SetVertexAttribute(uint32_t index, uint32_t bufferName, uint32_t format, uint32_t dimension, int32_t stride, uint64_t offset);
    void DisableVertexAttribute(uint32_t index);

    // kind 0 draw, 1 read.
    void BindFramebuffer(int32_t kind, uint32_t name, uint64_t context);
    FramebufferHandleGLES GetFramebufferBinding(int32_t kind) const { return state.framebuffers[kind]; }
    // Binds the array buffer through the buffer-binding mirror.
    void BindArrayBuffer(uint32_t name);

    // For names that have a single value; an unknown name gives 0.
    int32_t GetInteger(uint32_t pname);
    // 0 vendor, 1 renderer, 2 version, 3 extensions; null when GL gives none.
    const char* GetString(int32_t index);
    // Asked anew on every call; answers false for every name with "no-extensions".
    bool HasExtension(const char* name);

    void Submit(int32_t mode);

    // Drains GL's error queue, logging each error as an assertion with the prefix (may be null)
    // and call site; at most eleven are reported. True when no error was pending.
    bool CheckErrors(const char* prefix, const char* file, int32_t line);
    // Records the call site and logs "no current context" when no context is current.
    void CheckCurrentContext(const char* prefix, const char* file, int32_t line);
    uint64_t GetContext() const { return state.context; }
    // Refuses NoContextMarker (false, nothing stored).
    bool SetContext(uint64_t context);

private:
    void SetCapabilityBit(GLCapability capability, bool enabled);
    uint32_t NameForContext(uint32_t name, uint64_t context) const;
};

// The fixed text of a glGetError code ("Unknown error" for codes GL does not list).
const char* GetGLErrorText(uint32_t code);
// Logs "prefix: text" (or the text alone) as an assertion at the call site.
void LogGLError(const char* prefix, const char* text, const char* file, int32_t line);

// The wrapper last initialised, null before the first.
extern GLFunctionsGLES* CurrentGLFunctionsGLES;

// All extension names: on ES 2.0 the GL string as it is, otherwise each name after one space.
void GetGLExtensionString(core::string& result, GLFunctionsGLES& wrapper);
