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

// The object kinds of SetObjectLabel and GetObjectLabel that the device labels (indices into the
// translation maps' label types: 0 buffer ... 9 framebuffer).
const int32_t kGLLabelKindTexture = 7;
const int32_t kGLLabelKindRenderbuffer = 8;
const int32_t kGLLabelKindFramebuffer = 9;

class GLFunctionsGLES;
struct GraphicsCaps;
struct GraphicsCapsGL;
struct StencilStateGLES;
struct GfxTextureParams;
struct GLTextureRecord;
struct RenderSurfaceBase;
struct RenderSurfaceSetup;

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

// The inputs of the last complete vertex input set-up on this wrapper (see SetupVertexInputGLES),
// with the attribute serial of the mirror right after it. While the serial is unchanged no
// attribute, enable bit or vertex array binding has been written since, so equal inputs would set
// what the mirror already holds. Streams past kVertexInputKeyStreams are never remembered.
const int kVertexInputKeyStreams = 4;
struct VertexInputKeyGLES
{
    uint64_t layout[4];  // the declaration's channel layout, byte for byte
    uint32_t channelMask;
    int32_t baseVertex;
    uint32_t streamCount;
    int32_t maxAttributes;
    uint32_t streamNames[kVertexInputKeyStreams];
    uint32_t streamStrides[kVertexInputKeyStreams];
    uint32_t serial;
    uint8_t defaultsAllowed;
    uint8_t valid;
};

// One attachment point of a framebuffer: GL object type, GL_FRAMEBUFFER, object name.
struct FramebufferAttachmentGLES
{
    uint32_t objectType;
    uint32_t target;
    uint32_t name;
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
    // Moves on with every write of attributes, their enable bits or the vertex array binding.
    uint32_t attributeSerial;
    // Here rather than with the other scalars: the vertex input check of every draw reads it
    // with the serial and the last input.
    uint8_t mirrorEnabled;
    VertexInputKeyGLES lastVertexInput;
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

    // The checks that skip a call the mirror already records are inline: a skipped call then
    // costs a compare where the caller stands, less than any call into GL would.
    void Enable(GLCapability capability)
    {
        if (!state.mirrorEnabled || (state.enabledCapabilities & (1u << uint32_t(capability))) == 0)
            EnableUnmirrored(capability);
    }
    void Disable(GLCapability capability)
    {
        if (!state.mirrorEnabled || (state.enabledCapabilities & (1u << uint32_t(capability))) != 0)
            DisableUnmirrored(capability);
    }
    void SetCullMode(int32_t mode)
    {
        if (!state.mirrorEnabled || state.cullMode != mode)
            SetCullModeUnmirrored(mode);
    }
    // state points to the translated stencil state; its address is the cache key, so the device
    // keeps one object per distinct state.
    void SetStencilState(const StencilStateGLES* state, int32_t reference);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int32_t count);

    VertexArrayHandleGLES GenVertexArray();
    void BindVertexArray(VertexArrayHandleGLES handle)
    {
        const bool bound = handle == state.vertexArray || (handle.name == 0 && state.vertexArray.name == 0);
        if (!state.mirrorEnabled || !bound)
            BindVertexArrayUnmirrored(handle);
    }
    void DeleteVertexArray(VertexArrayHandleGLES& handle);
    bool IsVertexArray(VertexArrayHandleGLES handle);
    // Every draw sets its attributes; the mirror's answer that nothing changed stays inline.
    void SetVertexAttribute(uint32_t index, uint32_t bufferName, uint32_t format, uint32_t dimension, int32_t stride, uint64_t offset)
    {
        if (state.mirrorEnabled && index < uint32_t(kGLMaxVertexAttributes) && (state.enabledAttributeMask & (1u << index)) != 0)
        {
            const VertexAttributeStateGLES& record = state.attributes[index];
            if (record.bufferName == bufferName && record.format == uint16_t(format) && record.dimension == uint16_t(dimension) && record.stride == stride
                && record.offset == offset)
                return;
        }
        SetVertexAttributeUnmirrored(index, bufferName, format, dimension, stride, offset);
    }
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

    // Shader and program objects (GLFunctionsGLESPrograms.cpp). A name of 0 means none and
    // kDeletedObjectName one already deleted; delete and check calls skip both.
    // Creates and compiles a shader of the stage kind; the status is read by CheckShader.
    uint32_t CreateShader(int32_t kind, const char* source);
    // True when the shader compiled; otherwise prints the source and the compiler log, deletes
    // the shader and sets name to kDeletedObjectName.
    bool CheckShader(uint32_t& name);
    void DeleteShader(uint32_t& name);
    uint32_t CreateProgramObject();
    // Attaches every non-zero shader, in the order given.
    uint32_t CreateProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    // Creates, attaches and links; the link status is left to the caller.
    uint32_t CreateProgramWithShader(uint32_t shader);
    void LinkProgram(uint32_t program);
    // True when the program linked; otherwise logs the linker's report, deletes the program and
    // sets name to kDeletedObjectName.
    bool CheckProgram(uint32_t& name);
    // Logs the program's info log as the linker's report ("-------- GLSL link error: ..."), or
    // that it has none.
    void LogProgramReport(uint32_t program);
    void DeleteProgram(uint32_t& name);
    void UseProgram(uint32_t program, int32_t hasTessellation);
    // mask holds GL clear bits; the clear values are set on every call.
    void Clear(uint32_t mask, const float color[4], bool alphaOnly, int32_t stencil, float depth);
    FramebufferHandleGLES GenFramebuffer();

    // Draws and dispatches (GLFunctionsGLESDraws.cpp). topology is a GfxPrimitiveType; quads
    // have no GL mode and are dropped with an error. Indices are always 16-bit.
    void DrawArrays(int32_t topology, int32_t firstVertex, int32_t vertexCount, int32_t instanceCount);
    void DrawElements(int32_t topology, uint64_t indexByteOffset, int32_t indexCount, int32_t baseVertex, int32_t instanceCount);
    void DrawArraysTransformFeedback(int32_t topology, int32_t vertexCount);
    void DrawArraysIndirect(int32_t topology, uint32_t indirectBufferName, uint64_t byteOffset);
    void DrawElementsIndirect(int32_t topology, uint32_t indirectBufferName, uint64_t byteOffset);
    void DispatchCompute(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);
    void DispatchComputeIndirect(uint32_t indirectBufferName, uint64_t byteOffset);
    // Application messages and debug groups in the GL debug stream (GLDebugOutput.cpp). A message
    // needs the debug-output flag; groups need the debug-marker flag and go through KHR_debug
    // with debug output, else through the EXT markers.
    void InsertDebugMessage(const char* text);
    void PushDebugGroup(const char* name);
    void PopDebugGroup();
    // objectKind 0..9 (buffer to framebuffer, kGLLabelKind*); nothing without GL_EXT_debug_label.
    void SetObjectLabel(int32_t objectKind, uint32_t name, const char* label);
    void GetObjectLabel(int32_t objectKind, uint32_t name, int32_t bufferSize, int32_t* lengthOut, char* label);

    // Texture units and texture objects (GLFunctionsGLESTextures.cpp). Every call that binds a
    // texture to work on it restores the unit's texture afterwards. format is a GfxFormat.
    void ActiveTexture(int32_t unit);
    // Returns the active unit.
    int32_t BindTexture(uint32_t name, uint32_t target);
    void BindTextureToUnit(int32_t unit, uint32_t name, uint32_t target);
    uint32_t GenTexture();
    int32_t AllocateTextureStorage(uint32_t name, uint32_t target, int32_t format, int32_t mipCount, int32_t width, int32_t height, int32_t depth);
    uint32_t CreateTexture(uint32_t target, int32_t format, int32_t mipCount, int32_t width, int32_t height, int32_t depth);
    // The texture must be bound to target on the active unit. False (logged) when the size is
    // not a multiple of the tile size or the tile size is unusable.
    bool CreateSparseTexture(uint32_t target, int32_t format, int32_t levels, int32_t width, int32_t height, int32_t* tileWidthOut, int32_t* tileHeightOut, int32_t* sparseLevelsOut);
    void TexPageCommitment(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, bool commit);
    void SetTextureBuffer(uint32_t name, int32_t format, uint32_t bufferName);
    void UploadTextureLevel(uint32_t name, uint32_t target, int32_t faceOrLayer, int32_t format, int32_t level, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data);
    void UploadTextureSubImage(uint32_t name, uint32_t target, int32_t format, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data);
    void CopyTextureImage(uint32_t sourceName, uint32_t sourceTarget, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t sourceZ,
                          uint32_t destinationName, uint32_t destinationTarget, int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t destinationZ,
                          int32_t elementCount, int32_t mipCount, int32_t width, int32_t height, int32_t depth);
    void GenerateMipmaps(uint32_t name, uint32_t target);
    // Unbinds the name from every unit holding it, deletes it and sets it to kDeletedObjectName;
    // 0 and kDeletedObjectName are ignored.
    void DeleteTexture(uint32_t& name);

    // Framebuffers and renderbuffers (GLFunctionsGLESFramebuffers.cpp).
    void DeleteFramebuffer(FramebufferHandleGLES& handle, uint32_t fallbackName, uint64_t fallbackContext);
    void BlitFramebuffer(FramebufferHandleGLES source, int32_t readCode, FramebufferHandleGLES destination, FramebufferHandleGLES intermediate,
                         int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                         int32_t destinationX, int32_t destinationY, int32_t destinationWidth, int32_t destinationHeight, int32_t maskCode);
    void CopyFramebufferRect(FramebufferHandleGLES source, int32_t readCode, FramebufferHandleGLES destination, int32_t width, int32_t height, int32_t maskCode);
    void SetDrawBuffers(int32_t count, const uint32_t* buffers);
    // True when complete; otherwise, when report is set, logs what each attachment holds.
    bool CheckFramebufferStatus(FramebufferHandleGLES handle, bool report);
    FramebufferAttachmentGLES GetFramebufferAttachment(FramebufferHandleGLES handle, uint32_t attachment);
    uint32_t CreateRenderbuffer(int32_t samples, int32_t format, int32_t width, int32_t height);
    void DeleteRenderbuffer(uint32_t& name);

    // Render surfaces (GLFunctionsGLESSurfaces.cpp). Whether reading the surface needs a resolve
    // first; other (may be null) is the surface the result goes to.
    bool NeedsResolve(const RenderSurfaceBase& surface, const RenderSurfaceBase* other);
    // Attaches a texture-backed surface at the setup's mip level, face or slice to the bound
    // framebuffer.
    void AttachSurfaceTexture(const RenderSurfaceSetup& setup, const RenderSurfaceBase& surface, uint32_t attachment,
                              const GLTextureRecord& record, uint32_t target, bool multiview);
    // glInvalidateFramebuffer, or glDiscardFramebufferEXT where that is what GL offers.
    void InvalidateFramebuffer(uint32_t target, int32_t count, const uint32_t* attachments);

    // Texture image uploads (TextureUploadGLES.cpp). Source data holds, per face or slice (faceStride
    // apart), the mip levels largest first; formats the GL cannot store are converted to their
    // supported fallback. Answer the bytes uploaded.
    int64_t UploadTextureImage(GLTextureRecord& record, int32_t format, const void* data, uint64_t faceStride, int32_t width, int32_t height,
                               int32_t depth, int32_t mipCount);
    int64_t UploadTextureLevels(uint32_t name, uint32_t target, int32_t faceCount, int32_t format, const void* data, uint64_t faceStride,
                                int32_t uploadFormat, int32_t width, int32_t height, int32_t depth, int32_t mipCount, void* conversionBuffer);
    void UploadTextureSubImage2D(uint32_t name, int32_t format, const void* data, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height);

    // Sampling state, samplers and texture targets (GLFunctionsGLESSamplers.cpp).
    // Writes the sampling of the texture bound to target; with `applied` (the set the texture holds,
    // written with appliedDecodeSelector) only the parameters whose GL values differ from it.
    void SetTextureSamplingParams(uint32_t name, uint32_t target, const GfxTextureParams& parameters, int32_t decodeSelector,
                                  const GfxTextureParams* applied = nullptr, int32_t appliedDecodeSelector = 0);
    void SetTextureSwizzle(uint32_t target, int32_t red, int32_t green, int32_t blue, int32_t alpha);
    uint32_t CreateSampler(int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy);
    void BindSampler(int32_t unit, uint32_t sampler);
    void DeleteSampler(uint32_t& name);
    // The GL target of a texture name made outside the device; dimension is 2..7.
    uint32_t GetTextureTarget(int32_t dimension, uint32_t name);

    // How the target of a foreign texture name is found, per dimension (chosen on first use).
    typedef uint32_t (GLFunctionsGLES::*TextureTargetQuery)(int32_t dimension, uint32_t name);
    uint32_t ResolveTextureTargetQuery(int32_t dimension, uint32_t name);
    uint32_t TextureTargetFromDefault(int32_t dimension, uint32_t name);
    uint32_t TextureTargetFromQuery(int32_t dimension, uint32_t name);
    uint32_t TextureTargetByBinding(int32_t dimension, uint32_t name);
    uint32_t TextureTargetByAttachment(int32_t dimension, uint32_t name);
    TextureTargetQuery textureTargetQueries[6];
    FramebufferHandleGLES targetProbeFramebuffer;

    // Buffer objects (GLFunctionsGLESBuffers.cpp). kind is a BufferTargetKind; the wrapper
    // replaces it by the capabilities' default target unless the renderer wants natural targets.
    uint32_t CreateBuffer(int32_t kind, uint64_t size, const void* data, uint32_t glUsage);
    uint32_t RecreateBuffer(uint32_t name, int32_t kind, uint64_t size, const void* data, uint32_t glUsage);
    void UploadBufferSubData(uint32_t name, int32_t kind, uint64_t offset, uint64_t length, const void* data);
    void* MapBufferRange(uint32_t name, int32_t kind, uint64_t offset, uint64_t length, uint32_t accessFlags);
    void UnmapBuffer(uint32_t name, int32_t kind);
    void FlushMappedBufferRange(uint32_t name, int32_t kind, uint64_t offset, uint64_t length);
    void CopyBufferSubData(uint32_t sourceName, uint32_t destinationName, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length);
    // Sets the first length bytes to zero.
    void ClearBufferData(uint32_t name, int32_t kind, uint64_t length);
    // Unbinds the name from every mirrored binding point, deletes it and sets it to
    // kDeletedObjectName; 0 and kDeletedObjectName are ignored.
    void DeleteBuffer(uint32_t& name);
    // Returns the GL target the name was bound to.
    uint32_t BindBuffer(uint32_t name, int32_t kind);
    void UnbindBuffer(int32_t kind);
    // Every indexed draw binds its index buffer; the mirror's answer that it is bound stays inline
    // (defined below the binding-target kinds).
    void BindElementArrayBuffer(uint32_t name);
    void BindCopyReadBuffer(uint32_t name);
    void BindDrawIndirectBuffer(uint32_t name);
    void BindDispatchIndirectBuffer(uint32_t name);
    // Indexed binding points; the caller keeps index below the mirrored count of each.
    void BindUniformBuffer(uint32_t index, uint32_t name);
    void BindTransformFeedbackBuffer(uint32_t index, uint32_t name);
    void BindShaderStorageBuffer(uint32_t index, uint32_t name);
    void BindAtomicCounterBuffer(uint32_t index, uint32_t name);
    // Set by the device core to its flag that the element-array binding changed; the wrapper
    // sets the flag whenever it changes that binding. Null: nothing to tell.
    bool* elementArrayBindingChanged = nullptr;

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
    // The steps of Reset, in its order: each sets its part of GL and of the mirror.
    void ResetFixedFunctionState(const GraphicsCaps& caps);
    void ResetSamplerAndBufferBindings(const GraphicsCaps& caps, int32_t unitCount);
    void ResetProgramAndTextureUnits(int32_t level, int32_t unitCount);
    void ResetFramebuffersAndVertexInput(GfxDeviceGLESCore& device, const GraphicsCapsGL& glCaps);
    uint32_t BufferTargetFor(int32_t kind);
    void BindBufferSlot(int32_t slot, uint32_t target, uint32_t name);
    void UnbindNameFromIndexedSlots(uint32_t* slots, int32_t count, uint32_t target, uint32_t name);
    void SetCapabilityBit(GLCapability capability, bool enabled);
    // The calls themselves, reached when the mirror does not record the state asked for.
    void EnableUnmirrored(GLCapability capability);
    void DisableUnmirrored(GLCapability capability);
    void SetCullModeUnmirrored(int32_t mode);
    void BindVertexArrayUnmirrored(VertexArrayHandleGLES handle);
    void SetVertexAttributeUnmirrored(uint32_t index, uint32_t bufferName, uint32_t format, uint32_t dimension, int32_t stride, uint64_t offset);
    void BindElementArrayBufferUnmirrored(uint32_t name);
    uint32_t NameForContext(uint32_t name, uint64_t context) const;
};

// The GL name of an object that has been deleted.
const uint32_t kDeletedObjectName = 0xFFFFFFFFu;

// The kinds of shader CreateShader makes.
enum ShaderStageKind : int32_t
{
    kShaderStageKindVertex = 0,
    kShaderStageKindTessControl = 1,
    kShaderStageKindTessEvaluation = 2,
    kShaderStageKindGeometry = 3,
    kShaderStageKindFragment = 4,
    kShaderStageKindCompute = 5,
    kShaderStageKindCount
};

// The GL buffer binding targets, as indices of the wrapper's target table and binding mirror.
enum BufferTargetKind : int32_t
{
    kBufferTargetElementArray = 0,
    kBufferTargetArray = 1,
    kBufferTargetCopyWrite = 2,
    kBufferTargetCopyRead = 3,
    kBufferTargetDispatchIndirect = 4,
    kBufferTargetDrawIndirect = 5,
    kBufferTargetUniform = 6,
    kBufferTargetTransformFeedback = 7,
    kBufferTargetShaderStorage = 8,
    kBufferTargetAtomicCounter = 9,
    kBufferTargetKindCount
};

inline void GLFunctionsGLES::BindElementArrayBuffer(uint32_t name)
{
    if (!state.mirrorEnabled || state.bufferBindings[kBufferTargetElementArray] != name)
        BindElementArrayBufferUnmirrored(name);
}

// The fixed text of a glGetError code ("Unknown error" for codes GL does not list).
const char* GetGLErrorText(uint32_t code);
// Logs "prefix: text" (or the text alone) as an assertion at the call site.
void LogGLError(const char* prefix, const char* text, const char* file, int32_t line);

// The wrapper last initialised, null before the first.
extern GLFunctionsGLES* CurrentGLFunctionsGLES;

// All extension names: on ES 2.0 the GL string as it is, otherwise each name after one space.
void GetGLExtensionString(core::string& result, GLFunctionsGLES& wrapper);
