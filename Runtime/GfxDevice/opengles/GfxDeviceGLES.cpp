/*
 * Creates, initialises and tears down the OpenGL device, and keeps the tracked GL state in step
 * with whichever context is current. CreateGfxDeviceGLES builds the object, then Init makes the
 * context table, starts the wrapper, adds the buffer layers and fills the tracked state. Once Init
 * has returned, a non-null m_ContextStates marks a device that was set up, and the destructor, the
 * default-object getters and InvalidateState branch on it. Context activation, plug-in callbacks
 * and resource reloads each end by resetting the tracking, because GL may then differ from what
 * was recorded. AcquireThreadOwnership and ReleaseThreadOwnership move the context between
 * threads.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include <cstring>
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeBufferMapGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramReflectionGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The source file named in the errors reported around native plug-in callbacks.
const char kPluginErrorSource[] = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
const char kPluginErrorPrefix[] = "OPENGL NATIVE PLUG-IN ERROR";
const int32_t kDeviceEventInitialize = 0;
const int32_t kDeviceEventShutdown = 1;
const int32_t kDeviceMemoryLabelArgument = 24;

// Static storage starts this table with null pointers, so until a layer is installed each use has
// to test the entry it calls.
PooledBufferLayerGLES s_BufferLayer;

// A marker in the GL debug stream (for GL debuggers); it does not reach the player log.
void InsertDebugMarker(const char* text)
{
    const GLenum kDebugSourceApplication = 0x824A;
    const GLenum kDebugTypeMarker = 0x8268;
    const GLenum kDebugSeverityNotification = 0x826B;
    GLFunctionsGLES* api = CurrentGLFunctionsGLES;
    if (api == nullptr || !GetGraphicsCapsForGLES(nullptr).gl.debugOutput || api->gl.glDebugMessageInsert == nullptr)
        return;
    // A length of -1 tells GL that the text is null-terminated.
    api->gl.glDebugMessageInsert(kDebugSourceApplication, kDebugTypeMarker, 0, kDebugSeverityNotification, -1, text);
}

void SendDeviceEvent(int32_t kind, int32_t renderer)
{
    GetGfxDeviceHooks().dispatchDeviceEvent(kind, renderer);
}

// Maps a GL level to the renderer reported to listeners; a level in none of the three families
// keeps the renderer passed in.
int32_t RendererForLevel(int32_t level, int32_t current)
{
    if (level == kGLLevelES2)
        return kGfxRendererOpenGLES20;
    if (IsGLES3Level(level))
        return kGfxRendererOpenGLES3x;
    if (IsDesktopGLLevel(level))
        return kGfxRendererOpenGLCore;
    return current;
}

}

// Returns null when Init fails. Deleting the half-built device is fine then, because Init leaves
// m_ContextStates null on both failure paths and the destructor skips its context work.
GfxDeviceGLESCore* CreateGfxDeviceGLES(int32_t renderer)
{
    GfxDeviceGLES* device = TOVAN_NEW(GfxDeviceGLES, kMemGfxDevice)(MemLabelIdentifier(kDeviceMemoryLabelArgument));
    if (device->Init(GetGLLevelForNewDevice(renderer)))
        return device;
    TOVAN_DELETE(device, kMemGfxDevice);
    return nullptr;
}

// Copies the table, so the caller's struct need not outlive the call. The destructor frees the
// constant buffers through the table installed at that time, so a layer has to stay installed
// until the devices using it are gone.
void SetPooledBufferLayerGLES(const PooledBufferLayerGLES* layer)
{
    s_BufferLayer = layer != nullptr ? *layer : PooledBufferLayerGLES();
}

void InstallGfxDeviceGLESFactory()
{
    // The device's constant buffers and its programs come from the layers above its core.
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
}

// Makes no GL call, since no context need exist yet. Construct is paired with Destroy at the end
// of the destructor, and the state caches with DestroyRenderStateCaches.
GfxDeviceGLES::GfxDeviceGLES(MemLabelIdentifier label)
    : ThreadableGfxDevice(label), m_ComputeBuffers(TOVAN_NEW(ComputeBufferMapGLES, kMemGfxDevice)())
{
    m_Api.Construct();
    m_State.caches = CreateRenderStateCaches();
    m_State.stencilRef = 0;
    m_State.sRGBWriteApplied = 0;
    m_State.sRGBForcedOff = 0;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_ContextStates != nullptr)
    {
        // The window's handle is read before the master replaces it as the current one; afterwards
        // it could no longer be found here for destruction.
        GraphicsContextHandle window = GetCurrentGraphicsContext();
        GraphicsContextHandle master = GetMasterGraphicsContext();
        SetCurrentGraphicsContext(master);
        if (master != nullptr)
            (void)MakeGraphicsContextCurrent(*master);
        m_ContextStates->Select(m_Api, *this, GLContextStateTable::kMasterKey);
        // The window's own context (sharing the master's objects) ends with the device that drew
        // through it.
        if (window != nullptr && window != master)
            DestroyGraphicsContext(window);
    }
    (void)m_Displays.Clear();
    // Sent only by a device that also sent the initialise event, and before its buffers and
    // programs are released.
    if (m_ContextStates != nullptr)
        SendDeviceEvent(kDeviceEventShutdown, m_Renderer);

    // The releases from here on run with the master context current and before it is destroyed,
    // because deleting GL objects needs a live context that shares them.
    ReleaseImmediateAndDefaultBuffers();
    if (m_ContextStates != nullptr)
        DestroySkinningPrograms();
    ReleaseBaseResources();
    ReleaseDrawResources();
    ReleaseComputeResources();
    if (m_State.constantBuffers != nullptr && s_BufferLayer.destroyConstantBuffers != nullptr)
        s_BufferLayer.destroyConstantBuffers(m_State.constantBuffers);
    m_State.constantBuffers = nullptr;
    if (m_ContextStates != nullptr)
        DestroyBufferManagerGLES();

    if (m_ContextStates != nullptr && GetGraphicsCapsForGLES(nullptr).gl.samplerObjects && m_Api.gl.glDeleteSamplers != nullptr)
    {
        for (uint32_t& sampler : m_State.samplers)
        {
            // Zero marks a key whose sampler object was not made, so only real names are deleted.
            if (sampler != 0)
                m_Api.gl.glDeleteSamplers(1, &sampler);
            sampler = 0;
        }
    }
    // The map owns its records: they are deleted one by one before the map itself.
    for (auto& entry : m_ComputeBuffers->records)
        TOVAN_DELETE(entry.second, kMemGfxDevice);
    TOVAN_DELETE(m_ComputeBuffers, kMemGfxDevice);

    if (m_ContextStates != nullptr)
    {
        m_ContextStates->Clear();
        TOVAN_DELETE(m_ContextStates, kMemGfxDevice);
        m_ContextStates = nullptr;
        DestroyMasterGraphicsContext();
    }
    ReleasePendingMipSurfaces();
    DestroyRenderStateCaches(m_State.caches);
    m_State.caches = nullptr;
    // Cleared only while it still points at this device, so that the state of a device created
    // since stays published.
    if (CurrentDeviceStateGLES == &m_State)
        CurrentDeviceStateGLES = nullptr;
    m_Api.Destroy();
}

// Needs the master context to exist and returns false without it. The steps depend on each other:
// the wrapper needs a current context, the caps are read after the wrapper has started, and
// OnContextActivated does nothing until the context table exists.
bool GfxDeviceGLES::Init(int32_t level)
{
    SetDefaultGLLevel(level);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetCurrentGraphicsContext(master);
    (void)ActivateGraphicsContext(master, true);
    CurrentDeviceStateGLES = &m_State;
    m_Renderer = RendererForLevel(level, m_Renderer);

    m_ContextStates = TOVAN_NEW(GLContextStateTable, kMemGfxDevice)();
    int32_t usedLevel = level;
    if (m_Api.Init(*this, usedLevel) != kGLInitSucceeded)
    {
        // The context offers no level this device drives: nothing of it was set up.
        TOVAN_DELETE(m_ContextStates, kMemGfxDevice);
        m_ContextStates = nullptr;
        return false;
    }
    m_State.api = &m_Api;
    DetectRenderTargetCapsGLES(GetGraphicsCapsForGLES(nullptr));
    // Hands the wrapper the address of a flag inside this device, so a change of element array
    // binding can mark the object matrices for upload. Both are members of the same object, so the
    // address holds for the device's life.
    m_Api.elementArrayBindingChanged = &m_State.objectMatricesDirty;
    (void)GetBufferManagerGLES();
    if (s_BufferLayer.createConstantBuffers != nullptr)
        m_State.constantBuffers = s_BufferLayer.createConstantBuffers();

    OnContextActivated(master);
    InsertDebugMarker("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");

    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // Read back from the caps rather than taken from the level argument, so the log describes the
    // context as detected.
    const int32_t glLevel = caps.gl.level;
    const core::string levelName = GetGLLevelDisplaySuffix(glLevel);
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                 IsGLESLevel(glLevel) ? " ES " : " ", int(caps.gl.majorVersion), int(caps.gl.minorVersion), levelName.c_str(),
                 int(m_Api.GetContext()));

    InitDeviceState();
    InvalidateState();
    // Both stay off as detected; a device whose rules turn them on gets its diagnostics and cache here.
    EnableGLDebugOutput(*m_Api.callSite, m_Api);
    if (caps.gl.programBinaryCache)
        InitProgramBinaryCache();

    m_Context.depthBias = 0.0f;
    m_Context.slopeDepthBias = 0.0f;
    m_Context.stateDirty = true;
    m_Context.invertCulling = false;
    m_CounterStaging = nullptr;
    // Null means that no compute buffer has its counter in that slot of the shared counter buffer.
    for (ComputeBufferRecordGLES*& owner : m_CounterSlotOwners)
        owner = nullptr;

    // Comes after the state and the caches are ready, so listeners that react to it find a device
    // they can use.
    SendDeviceEvent(kDeviceEventInitialize, m_Renderer);
    (void)m_Displays.Resize();
    return true;
}

// Builds the two fixed states for drawing without depth or colour and empties the binding records.
// It runs before InvalidateState in Init.
void GfxDeviceGLES::InitDeviceState()
{
    GfxDepthStateDesc depth = GfxDepthStateDesc();
    m_State.noDepthState = FindOrInsertDepthState(*m_State.caches, depth);

    // Drivers that cannot mask every colour channel get "keep the destination" blending instead.
    GfxBlendStateDesc noColor = DefaultBlendStateDesc();
    for (GfxBlendTargetDesc& target : noColor.targets)
        target.writeMask = 0;
    m_State.noColorBlendState = FindOrInsertBlendState(*m_State.caches, noColor);

    ApplyDefaultDeviceStates(m_State, *this);
    for (uint32_t& sampler : m_State.samplers)
        sampler = 0;
    // Slot 0 is a real slot, so -1 stands for no slot in use.
    m_State.randomWriteMaxIndex = -1;
    for (int i = 0; i < kRandomWriteSlots; ++i)
    {
        m_State.randomWriteTextures[i] = 0;
        m_State.randomWriteBuffers[i] = 0;
    }
    for (int64_t& time : m_State.barrierTimes)
        time = 0;
    // The clock starts one ahead of the zeroed barrier times and of the zero write times in new
    // compute buffer records, so nothing appears to have happened at the current time.
    m_State.barrierClock = 1;
    m_State.pendingBarriers = 0;
    m_State.relevantBarriers = kDrawRelevantBarriers;
}

// Forgets what is believed to be set in GL so that later calls set it again. The front face is
// applied after the tracking reset, which puts back GL's default. The framebuffer manager is
// reached only when a context entry is selected, because this can run without one.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.objectMatricesDirty = true;
    ResetDeviceStateTracking(m_State, *this);
    ForgetAppliedSamplingOfAllTextures();
    ApplyFrontFace();
    if (m_ContextStates != nullptr && m_ContextStates->GetCurrent() != nullptr)
        m_ContextStates->GetFramebufferManager().InvalidateState();
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Two flips cancel out. With both flags false they are equal and clockwise faces are front;
    // with just one true the winding becomes counter-clockwise; with both true it is clockwise
    // again.
    m_Api.gl.glFrontFace(m_Context.invertCulling == m_State.oddNegativeScale ? GL_CW : GL_CCW);
}

// Does nothing for a null handle or before the context table exists. The context is switched only
// when the window system has another one current, then the table entry, the tracking and the
// framebuffer manager follow it.
void GfxDeviceGLES::OnContextActivated(GraphicsContextHandle handle)
{
    if (handle == nullptr || m_ContextStates == nullptr)
        return;
    if (handle->context != GetCurrentWindowSystemContext())
        (void)MakeGraphicsContextCurrent(*handle);
    // Entries are keyed by the address of the native context, not of the handle, so two handles to
    // one context share an entry.
    m_ContextStates->Select(m_Api, *this, uint64_t(reinterpret_cast<uintptr_t>(handle->context)));
    ResetDeviceStateTracking(m_State, *this);
    // The reset left GL's default front face; keep the one invert culling asks for.
    ApplyFrontFace();
    m_ContextStates->GetFramebufferManager().OnContextActivated(&m_BackBufferColor, &m_BackBufferDepth);
}

void GfxDeviceGLES::OnContextActivated()
{
    OnContextActivated(GetCurrentGraphicsContext());
}

// For a context that was lost with its objects. Names are forgotten first, so that nothing
// recreated below is confused with a dead one, and the tracking is invalidated last, when the
// per-context entries have been reset.
void GfxDeviceGLES::ReloadResources()
{
    // The old context's buffer names died with it: forget them without deleting.
    GetBufferManagerGLES()->ForgetAllBuffers();
    DeleteDynamicVBO();
    (void)GetDynamicVBO();
    ReloadGraphicsResources(7);
    if (m_ContextStates != nullptr)
        m_ContextStates->ResetAll();
    InvalidateState();
}

void GfxDeviceGLES::OnDeviceCreated()
{
    if (GraphicsContextHandle current = GetCurrentGraphicsContext())
        (void)ActivateGraphicsContext(current, true);
}

FramebufferHandleGLES GfxDeviceGLES::GetDefaultFramebuffer()
{
    // Before the table exists this answers with framebuffer 0, which GL defines as the window's
    // own, tied to the current context.
    if (m_ContextStates == nullptr)
        return FramebufferHandleGLES{0, GetCurrentContextGLES()};
    return m_ContextStates->GetDefaultFramebuffer();
}

VertexArrayHandleGLES GfxDeviceGLES::GetDefaultVertexArray()
{
    // Name 0 belongs to no particular context, hence kAnyContext here.
    if (m_ContextStates == nullptr)
        return VertexArrayHandleGLES{0, kAnyContext};
    return m_ContextStates->GetDefaultVertexArray();
}

// Unlike the two getters above, this has no fallback: the context table must exist, so callers
// that may run earlier check m_ContextStates first.
FramebufferManagerGLES& GfxDeviceGLES::GetFramebufferManager()
{
    return m_ContextStates->GetFramebufferManager();
}

int GfxDeviceGLES::GetDeviceLevel()
{
    return GetGraphicsCapsForGLES(nullptr).gl.level;
}

void GfxDeviceGLES::SetProgramState(uint32_t program, bool tessellation, int32_t patchVertices, uint32_t clipDistanceMask)
{
    // The bind is skipped only when the mirror is on and already holds this program; with the
    // mirror off, its recorded program says nothing about GL.
    if (m_Api.state.program != program || !m_Api.state.mirrorEnabled)
    {
        m_Api.UseProgram(program, tessellation ? 1 : 0);
        // Uniform values belong to a program object, so a newly bound one needs its matrices
        // uploaded again.
        m_State.objectMatricesDirty = true;
    }
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    const uint32_t tessellationFeatures = 0x10000u | 0x20000u;
    // Either feature bit is enough. Without both, the patch size is left alone even for a
    // tessellation program.
    if (tessellation && (caps.shaderFeatureMask & tessellationFeatures) != 0)
        m_Api.SetPatchVertices(patchVertices);
    m_Api.SetClipDistances(clipDistanceMask);
    m_State.programStateSet = true;
}

bool GfxDeviceGLES::FillProgramParametersGLSL(uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* usedPropertyNames)
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no wrapper argument.
    return ::FillProgramParametersGLSL(m_Api, program, parameters, usedPropertyNames);
}

int32_t GfxDeviceGLES::RegisterConstantBuffer(int32_t nameId, int32_t size, const void* data)
{
    if (m_State.constantBuffers == nullptr || s_BufferLayer.findOrCreateConstantBuffer == nullptr)
        return -1;
    return s_BufferLayer.findOrCreateConstantBuffer(*m_State.constantBuffers, nameId, size, data);
}

// The map keeps ownership; the pointer is good until the buffer's record is removed. Null for an
// unknown id.
ComputeBufferRecordGLES* GfxDeviceGLES::FindComputeBuffer(int32_t bufferId)
{
    auto found = m_ComputeBuffers->records.find(bufferId);
    return found != m_ComputeBuffers->records.end() ? found->second : nullptr;
}

void GfxDeviceGLES::BindShaderBuffer(int32_t bufferId, int32_t binding, int32_t counterBinding, int32_t counterOffset)
{
    SetComputeBuffer(bufferId, binding, counterBinding, counterOffset, true, false);
}

// Applies render targets that were set but are still pending, so the plug-in draws into the one
// the engine chose. GL errors are checked on both sides of the callback, and the line number
// passed tells the two reports apart.
void GfxDeviceGLES::BeforePluginEvent()
{
    if (m_ContextStates != nullptr)
        GetFramebufferManager().ApplyPendingRenderTargets(*this);
    (void)m_Api.CheckErrors(kPluginErrorPrefix, kPluginErrorSource, __LINE__);
}

// Errors are checked before InvalidateState, which makes GL calls of its own whose errors would
// otherwise be blamed on the plug-in.
void GfxDeviceGLES::AfterPluginEvent()
{
    (void)m_Api.CheckErrors(kPluginErrorPrefix, kPluginErrorSource, __LINE__);
    // The plug-in may have changed any GL state behind the mirror.
    InvalidateState();
}

bool GfxDeviceGLES::IsValidState()
{
    return HasMasterGraphicsContext();
}

// Switches only when the calling thread has another context current, or none. Without a current
// handle it does nothing.
void GfxDeviceGLES::AcquireThreadOwnership()
{
    GraphicsContextHandle current = GetCurrentGraphicsContext();
    if (current != nullptr && current->context != GetCurrentWindowSystemContext())
        (void)MakeGraphicsContextCurrent(*current);
}

// Flushes first, while the context is still current here, so that commands already issued reach
// the GPU without waiting for the next owner. In direct mode the context stays with the thread.
void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState())
        m_Api.Submit(kGLSubmitFlush);
    // Behind a device client the context moves between threads.
    if (GetGfxThreadingMode() != kGfxThreadingModeDirect)
        ReleaseGraphicsContextOnThread();
}

bool GfxDeviceGLES::ActivateDisplay(int display)
{
    return m_Displays.ActivateDisplay(display);
}

void GfxDeviceGLES::SetDisplayTarget(int display)
{
    (void)m_Displays.SetRenderTarget(display, *this);
}
