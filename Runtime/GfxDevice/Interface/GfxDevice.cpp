/*
 * Holds the behaviour a rendering back end inherits: the context of matrices and flags, the lists
 * of jobs and buffers, and plain defaults for the many operations that do nothing or give a
 * neutral answer. Matrix setters write into m_Context and its builtin shader values, rebuilding
 * the view-projection product at once but the world-view product on demand. Work belonging to
 * other layers goes out through the hook table s_Hooks. Recorded jobs leave fences that
 * FinishPendingJobs waits for, and the dynamic VBO is made on first use. A back end must release
 * the base's GPU-side resources while it is still alive, before the base destructor runs.
 */
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Threads/ThreadId.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Plug-in render events and graphics jobs are not built yet: their slots hold no-op functions
// until they are.
constexpr GfxDeviceHooks MakeNullGfxDeviceHooks()
{
    // Some slots filled here, such as graphicsJobsEnabled and forEachPluginRenderEvent, are called
    // further down without a null test, so they must hold a function at all times. Slots left out,
    // such as reloadAllTextures and asyncResourceUpload, are tested before each call.
    GfxDeviceHooks hooks{};
    hooks.setGlobalTexture = NULL_HOOK(GfxDeviceHooks, setGlobalTexture);
    hooks.forEachPluginRenderEvent = NULL_HOOK(GfxDeviceHooks, forEachPluginRenderEvent);
    hooks.isNativePluginAddress = NULL_HOOK(GfxDeviceHooks, isNativePluginAddress);
    hooks.graphicsJobsEnabled = NULL_HOOK(GfxDeviceHooks, graphicsJobsEnabled);
    hooks.depthAndStencilDisabled = NULL_HOOK(GfxDeviceHooks, depthAndStencilDisabled);
    hooks.dispatchDeviceEvent = NULL_HOOK(GfxDeviceHooks, dispatchDeviceEvent);
    // Without skinned renderers there is nothing to recreate.
    hooks.recreateAllGpuSkinningResources = NULL_HOOK(GfxDeviceHooks, recreateAllGpuSkinningResources);
    // Without the shader asset's layer compute skinning dispatches nothing.
    hooks.dispatchSkinningKernel = NULL_HOOK(GfxDeviceHooks, dispatchSkinningKernel);
    return hooks;
}
// As a constant expression it is ready before dynamic initialisers run, so a hook table filled
// during static initialisation starts from complete defaults.
constexpr GfxDeviceHooks kNullGfxDeviceHooks = MakeNullGfxDeviceHooks();
GfxDeviceHooks s_Hooks = kNullGfxDeviceHooks;
// Pairs slots with their names for the registration below. A slot added to GfxDeviceHooks needs a
// row here as well, or the registration has no name for it.
const HookSlotName kGfxDeviceHooksSlots[] = {
    HOOK_SLOT(GfxDeviceHooks, setGlobalTexture),
    HOOK_SLOT(GfxDeviceHooks, activateBackBuffer),
    HOOK_SLOT(GfxDeviceHooks, createRenderTextureIdMap),
    HOOK_SLOT(GfxDeviceHooks, destroyRenderTextureIdMap),
    HOOK_SLOT(GfxDeviceHooks, applyInternalClearPass),
    HOOK_SLOT(GfxDeviceHooks, forEachPluginRenderEvent),
    HOOK_SLOT(GfxDeviceHooks, isNativePluginAddress),
    HOOK_SLOT(GfxDeviceHooks, graphicsJobsEnabled),
    HOOK_SLOT(GfxDeviceHooks, depthAndStencilDisabled),
    HOOK_SLOT(GfxDeviceHooks, dispatchDeviceEvent),
    HOOK_SLOT(GfxDeviceHooks, cacheFolder),
    HOOK_SLOT(GfxDeviceHooks, reloadAllTextures),
    HOOK_SLOT(GfxDeviceHooks, recreateAllRenderTextures),
    HOOK_SLOT(GfxDeviceHooks, recreateAllGpuSkinningResources),
    HOOK_SLOT(GfxDeviceHooks, dispatchSkinningKernel),
    HOOK_SLOT(GfxDeviceHooks, destroySharedTextureData),
    HOOK_SLOT(GfxDeviceHooks, destroySubProgram),
    HOOK_SLOT(GfxDeviceHooks, clearVertexDeclarationCaches),
    HOOK_SLOT(GfxDeviceHooks, asyncResourceUpload),
    HOOK_SLOT(GfxDeviceHooks, syncAsyncResourceUpload),
};
RegisterHookTable s_GfxDeviceHooksRegistration("GfxDeviceHooks", s_Hooks, kGfxDeviceHooksSlots, &kNullGfxDeviceHooks);
// Render jobs may ask for the dynamic VBO first; its creation is serialised across devices.
Mutex s_DynamicVBOMutex;
// One counter for all devices, so two devices cannot hand out the same id. Relaxed increments are
// enough because only the uniqueness of the number matters, not the order of other memory writes
// around it.
std::atomic<int32_t> s_NextTextureID{11};
std::atomic<int32_t> s_NextComputeBufferID{1};

// SetIdentity's elements in one copy: views and worlds are reset around every screen-space pass.
Matrix4x4f Identity()
{
    Matrix4x4f m;
    std::memcpy(m.m_Data, kIdentityMatrixElements, sizeof(m.m_Data));
    return m;
}

// Gives a * b, so b is applied to a vector first: Multiply(view, world) takes a point through the
// world matrix and then the view. Swapping the arguments gives a different transform.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result *= b;
    return result;
}

// Bytes per vertex for kinds 0, 1 and 2 of GetDefaultVertexBuffer: two 4-byte values, two 4-byte
// values, and seven floats (7 * 4 = 28). The sizes must match what its fill loop writes.
const uint32_t kDefaultElementSizes[3] = {8, 8, 28};
}

GfxDeviceHooks& GetGfxDeviceHooks()
{
    return s_Hooks;
}

// Lets code without access to the table release a sub-program. A null argument, or a slot that is
// not filled, makes it do nothing.
void DestroySubProgramThroughHooks(ShaderSubProgram* subProgram)
{
    if (subProgram != nullptr && s_Hooks.destroySubProgram != nullptr)
        s_Hooks.destroySubProgram(subProgram);
}

// Runs before the back end's own constructor body, so nothing called from here may rely on
// back-end members being set up.
GfxDevice::GfxDevice(MemLabelIdentifier label)
    : m_MemLabel(label), m_BufferListSentinel(GfxBufferDesc{})
{
    memset(&m_Stereo, 0, sizeof(m_Stereo));
    // ResetBaseState does not give the builtin shader values a start of their own, so they must
    // get it here, before any setter multiplies with them.
    m_Context.builtins.Init();
    m_Context.stateDirty = false;
    // Made once here and deleted in the destructor without a null test, with the same memory
    // label.
    m_RenderPass = TOVAN_NEW(GfxRenderPassState, label)();
    static const char* const kInputNames[8] = {
        "_TovanFBInput0", "_TovanFBInput1", "_TovanFBInput2", "_TovanFBInput3",
        "_TovanFBInput4", "_TovanFBInput5", "_TovanFBInput6", "_TovanFBInput7",
    };
    // Turns each input name into its property index once; input 3, for example, gets the index of
    // "_TovanFBInput3".
    for (int i = 0; i < 8; ++i)
    {
        m_FrameBufferInputNames[i] = -1;
        m_FrameBufferInputNames[i] = FastPropertyName::FromName(kInputNames[i]).index;
    }
    ResetBaseState();
    m_SinglePassStereo.Initialize(nullptr, this);
}

// Overwrites m_Immediate, m_DynamicVBO and the default buffer pointers without releasing what they
// held, and empties the buffer list. The precondition is therefore a device that owns none of
// these, as in the constructor.
void GfxDevice::ResetBaseState()
{
    m_Stats.ResetCounters();
    m_SavedStats.ResetCounters();
    m_Context.stateDirty = true;
    m_StencilRefBits = 0;
    m_Context.activeCubeFace = -1;
    m_Context.activeMipLevel = 0;
    m_Context.activeDepthSlice = 0;
    m_Context.stereoEyeIndex = 0;
    m_Context.singlePassStereo = 0;
    m_Context.insideFrame = false;
    m_Context.activeStereoEye = 3;
    m_Recording = false;
    m_Context.invertProjection = false;
    m_Context.invertCulling = false;
    m_Context.forceCullMode = -1;
    m_Context.depthBias = 0.0f;
    m_Context.slopeDepthBias = 0.0f;
    m_Context.world = Identity();
    m_Context.projectionAsSet.SetZero();
    // The identity is only a placeholder: with the stale flag set below, the first
    // GetWorldViewMatrix computes the product from the view matrix actually stored.
    m_Context.worldView = Identity();
    m_Context.worldViewStale = true;
    m_MatricesChanged = 0;
    m_BackBufferSampleState = 0;
    m_CurrentSubPass = -1;
    m_DynamicVBO = nullptr;
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
        buffer = nullptr;
    m_Immediate = TOVAN_NEW(ImmediateModeState, m_MemLabel)(*this);
    // A sentinel linked to itself is the empty circular list. Thanks to it, adding and removing
    // need no special case for the first or last buffer, and a walk ends when it is back at the
    // sentinel.
    m_BufferListSentinel.listPrev = &m_BufferListSentinel;
    m_BufferListSentinel.listNext = &m_BufferListSentinel;
    // The zero fill covers the chunk member too, so the chunk is then assigned its
    // default-constructed value, which need not be all zero bytes.
    memset(static_cast<void*>(&m_DynamicBatching), 0, sizeof(m_DynamicBatching));
    m_DynamicBatching.chunk = DynamicVBOChunk();
}

GfxDevice::~GfxDevice()
{
    // Finishing geometry jobs calls the back end's buffer operations, which are gone by now: back
    // ends call ReleaseBaseResources in their own destructors. What is left is only freed here.
    DeleteDynamicVBO();
    // The pointer is null when ReleaseImmediateAndDefaultBuffers has already deleted the object.
    if (m_Immediate != nullptr)
        TOVAN_DELETE(m_Immediate, m_MemLabel);
    TOVAN_DELETE(m_RenderPass, m_MemLabel);
    // Frees just the array. Fences still in it are not waited for, so FinishPendingJobs has to run
    // before destruction if jobs were recorded.
    TOVAN_FREE(m_MemLabel, m_JobFences);
}

// ---- state ----

void GfxDevice::InvalidateState()
{
    // Drops the culling overrides, marks the state dirty and resets immediate mode; the matrices,
    // depth bias and stereo settings in the context stay as they are.
    m_Context.invertCulling = false;
    m_Context.forceCullMode = -1;
    m_Context.stateDirty = true;
    if (m_Immediate != nullptr)
        m_Immediate->Reset();
}

// Plug-in code talks to the graphics API directly and can change state the device has no record
// of. Invalidating on both sides means the plug-in starts from reset overrides and the device
// trusts nothing afterwards.
void GfxDevice::BeforePluginEvent() { InvalidateState(); }
void GfxDevice::AfterPluginEvent() { InvalidateState(); }
int GfxDevice::GetDeviceLevel() { return 0; }
// The tier goes into the graphics caps rather than into this device, so whoever reads the caps
// sees the change.
void GfxDevice::SetActiveTier(int tier) { GetGraphicsCaps().activeTier = tier; }
void GfxDevice::SetMaxQueuedFrames(int frames) { m_MaxQueuedFrames = frames; }

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The flip below negates stored elements in place. A repeated call with the same value has to
    // stop here, or it would turn the projection back while the flag still says inverted.
    if (invert == m_Context.invertProjection)
        return;
    m_Context.invertProjection = invert;
    // Under OpenGL's clip depth the device projection is never turned over (render textures keep
    // the back buffer's bottom-up rows, see CalculateDeviceProjectionMatrix): a projection set
    // before the flag changed must stay as it is, or a blit loaded before binding its target
    // (an intermediate copied to the back buffer) is drawn upside down behind a device client.
    if (GetGraphicsCaps().usesOpenGLClipDepth)
        return;
    m_Context.stateDirty = true;
    BuiltinShaderParamValues& builtins = m_Context.builtins;
    builtins.changed = 1;
    m_MatricesChanged |= kProjectionMatrixChanged;
    Matrix4x4f& projection = builtins.GetMatrix(kShaderMatProj);
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
    builtins.GetVector(kShaderVecProjectionParams)[0] = invert ? -1.0f : 1.0f;
    // Rebuilt last, after the projection has its new sign, so that a draw which follows does not
    // use the old product.
    builtins.GetMatrix(kShaderMatViewProj) = Multiply(projection, builtins.GetMatrix(kShaderMatView));
}

void GfxDevice::RenderTargetBarrier() {}

int GfxDevice::GetRenderJobCount(int)
{
    // The default pass context's graphics-jobs flag is a copy of this answer.
    const bool parallel = s_Hooks.graphicsJobsEnabled();
    // The worker count is read only once a job system is known to exist. With graphics jobs on and
    // 7 workers the answer is 7; with jobs off, no job system or 0 workers it is 1, so callers can
    // divide by it.
    return parallel && JobSystemExists() && GetJobWorkerCount() > 0 ? int(GetJobWorkerCount()) : 1;
}

int GfxDevice::GetMinRenderJobSize() { return 128; }
void GfxDevice::SetStencilRefOrBits(int bits) { m_StencilRefBits = bits; }

// ---- matrices ----

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // Bit 2 of the type carries the odd-negative-scale flag: type 4 or 6 sets it, type 3 (binary
    // 011) clears it. The other bits are ignored here.
    SetOddNegativeScale(((transformType >> 2) & 1) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Just stores the matrix and marks the world-view product stale, so setting many worlds in a
    // row costs no multiplication until one is read through GetWorldViewMatrix.
    m_Context.world = matrix;
    m_Context.worldViewStale = true;
}

// Setting the view also puts the world matrix back to identity, so a caller that needs both must
// set the view first and the world after it. The inverse view and the view-projection product are
// refreshed in the same call.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& builtins = m_Context.builtins;
    m_Context.worldViewStale = true;
    builtins.changed = 1;
    builtins.GetMatrix(kShaderMatView) = matrix;
    builtins.GetMatrix(kShaderMatInvView) = m_ViewInverses.InverseOf(matrix);
    m_Context.world = Identity();
    m_MatricesChanged |= kViewMatrixChanged;
    builtins.GetMatrix(kShaderMatViewProj) = Multiply(builtins.GetMatrix(kShaderMatProj), matrix);
}

// Keeps two forms: projectionAsSet is the caller's matrix untouched, while the builtin one is
// converted to the device's clip space and is the one that enters the view-projection product.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& builtins = m_Context.builtins;
    builtins.changed = 1;
    Matrix4x4f& device = builtins.GetMatrix(kShaderMatProj);
    device = matrix;
    // The conversion is asked of the real device, because this object may be a client that merely
    // forwards to it. Without a real device, this one's own version is used.
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    const GraphicsCaps& caps = GetGraphicsCaps();
    (real != nullptr ? real : this)->CalculateDeviceProjectionMatrix(device, caps.usesOpenGLClipDepth, m_Context.invertProjection);
    m_Context.projectionAsSet = matrix;
    m_MatricesChanged |= kProjectionMatrixChanged;
    // A draw right after a projection change must not combine the new projection with a stale
    // view-projection product.
    builtins.GetMatrix(kShaderMatViewProj) = Multiply(device, builtins.GetMatrix(kShaderMatView));
}

// The view, projection and invert setters already rebuild this product themselves; this call
// serves a change made to the stored matrices by another route.
void GfxDevice::UpdateViewProjectionMatrix()
{
    BuiltinShaderParamValues& builtins = m_Context.builtins;
    builtins.changed = 1;
    builtins.GetMatrix(kShaderMatViewProj) = Multiply(builtins.GetMatrix(kShaderMatProj), builtins.GetMatrix(kShaderMatView));
}

const Matrix4x4f& GfxDevice::GetStereoMatrix(int eye, int kind)
{
    // An unsupported kind logs and hands back the identity.
    static thread_local Matrix4x4f s_Read;
    // The result lives in one slot per thread, so the returned reference holds its value only
    // until the next call on the same thread. Copy the matrix before asking for the second eye.
    // The reset to identity keeps an earlier result from showing through when the read writes
    // nothing.
    s_Read.SetIdentity();
    m_SinglePassStereo.GetStereoMatrix(eye, kind, s_Read);
    return s_Read;
}

void GfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    m_SinglePassStereo.SetStereoMatrix(eye, kind, matrix);
    m_SinglePassStereo.SetStereoConstants(eye, kind, matrix);
}

// Eye 1 reads the second slot and every other value the first, so an odd eye number cannot index
// past the pair.
const Matrix4x4f& GfxDevice::GetStereoMatrixForEye(int eye) { return m_Stereo.viewProjection[eye == 1 ? 1 : 0]; }

// Reads two matrices, left in [0] and right in [1] by the index used elsewhere, so a pointer to a
// single matrix is not enough.
void GfxDevice::SetStereoViewMatrices(const Matrix4x4f* views)
{
    m_Stereo.view[0] = views[0];
    m_Stereo.view[1] = views[1];
}

void GfxDevice::SetStereoProjectionMatrices(const Matrix4x4f* projections)
{
    m_Stereo.projection[0] = projections[0];
    m_Stereo.projection[1] = projections[1];
}

void GfxDevice::StereoHookNoOp() {}

void GfxDevice::SetStereoActiveEye(int eye)
{
    m_Context.activeStereoEye = eye;
    m_Context.stateDirty = true;
}

const DeviceStereoFrameState& GfxDevice::GetStereoState() { return m_Stereo; }
void GfxDevice::ResetStereoState() { memset(&m_Stereo, 0, sizeof(m_Stereo)); }

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    // The flag is cleared only here and set by the world and view setters. Code that writes either
    // matrix directly must set worldViewStale too, or this keeps returning the old product.
    if (m_Context.worldViewStale)
    {
        m_Context.worldView = Multiply(m_Context.builtins.GetMatrix(kShaderMatView), m_Context.world);
        m_Context.worldViewStale = false;
    }
    return m_Context.worldView;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() { return m_Context.world; }
const Matrix4x4f& GfxDevice::GetViewMatrix() { return m_Context.builtins.GetMatrix(kShaderMatView); }
// Returns the matrix as the caller gave it, before any flip or depth conversion;
// GetDeviceProjectionMatrix below returns the converted one. Feeding the converted one back into
// SetProjectionMatrix would convert it twice.
const Matrix4x4f& GfxDevice::GetProjectionMatrix() { return m_Context.projectionAsSet; }
const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() { return m_Context.builtins.GetMatrix(kShaderMatProj); }

// Expects a projection whose depth runs from -w to w, the OpenGL convention, and changes it in
// place, so it must be applied once per matrix.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool clipDepthMinusOneToOne, bool invertY)
{
    const bool reversed = GetGraphicsCaps().usesReversedZBuffer;
    // The target already uses -w to w, so at most the depth row changes sign: with a reversed
    // buffer the near plane goes from -w to w. The invertY argument has no effect on this path.
    if (clipDepthMinusOneToOne)
    {
        if (reversed)
            for (int c = 0; c < 4; ++c)
                m.Get(2, c) = -m.Get(2, c);
        return;
    }
    if (invertY)
        for (int c = 0; c < 4; ++c)
            m.Get(1, c) = -m.Get(1, c);
    // Maps depth from -w..w to 0..w by z' = z * s + w * 0.5. With s = 0.5 the near plane (-w)
    // gives 0 and the far plane (w) gives w; with s = -0.5 near gives w and far gives 0. Row 3 is
    // only read, so w is unchanged.
    const float s = reversed ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = m.Get(2, c) * s + m.Get(3, c) * 0.5f;
}

// Makes the unit square cover the viewport, so a vertex at (0.5, 0.5) lands in the middle. Since
// SetViewMatrix also resets the world matrix, previous world, view and projection are all lost and
// the caller must set them again.
void GfxDevice::LoadFullScreenOrtho(float zNear, float zFar)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    SetProjectionMatrix(ortho);
    SetViewMatrix(Identity());
}

RectInt GfxDevice::GetViewportCopy() { return GetViewport(); }

// ---- textures, programs, buffers ----

void GfxDevice::SetTextureSamplers(int, int, const GfxSamplerBinding*) {}
// This default makes no copy of its own; it hands the caller's sheet straight to the shared
// variant.
void GfxDevice::SetShaderPropertiesCopied(const ShaderPropertySheet* properties) { SetShaderPropertiesShared(properties); }
GpuProgram* GfxDevice::CreateGpuProgram(int programType, const uint8_t* compiled, uint32_t compiledSize, CreateGpuProgramOutput& output)
{
    return CreateGpuProgramForRenderer(programType, compiled, compiledSize, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

// Defaults with empty bodies, here and further down, let a device lack a feature: the call is
// accepted, nothing happens and the caller gets no error. Those that return a pointer give null,
// which callers must expect.
void GfxDevice::UpdateConstantBuffer(int, int, const void*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelLayout&) { return nullptr; }
void GfxDevice::DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*) {}
void GfxDevice::DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int, GfxBuffer*, uint32_t, int, VertexDeclaration*) {}

void GfxDevice::FinishPendingJobs()
{
    // Counting down with i-- > 0 suits the unsigned index: 3 fences are visited as 2, 1, 0, and an
    // empty list runs no step. Empty fences are skipped because there is nothing to wait for.
    for (uint32_t i = m_JobFenceCount; i-- > 0;)
        if (!m_JobFences[i].IsEmpty())
            SyncJobFence(m_JobFences[i]);
    // The array is released rather than kept, so the next ScheduleRecordedJob starts again from a
    // capacity of 0. All three fields must be reset together, or it would write through a freed
    // pointer.
    TOVAN_FREE(m_MemLabel, m_JobFences);
    m_JobFences = nullptr;
    m_JobFenceCount = 0;
    m_JobFenceCapacity = 0;
    // Called after the waits, so an override can count on the recorded jobs having ended. With
    // graphics jobs off it is left out.
    if (s_Hooks.graphicsJobsEnabled())
        AfterPendingJobsFinished();
}

void GfxDevice::ScheduleRecordedJob(JobFunc function, void* userData, const JobFence& dependency)
{
    // Grows by doubling: 4, 8, 16 and so on. A null array works as the first case, since
    // reallocating null allocates.
    if (m_JobFenceCount == m_JobFenceCapacity)
    {
        const uint32_t capacity = m_JobFenceCapacity == 0 ? 4 : m_JobFenceCapacity * 2;
        m_JobFences = static_cast<JobFence*>(TOVAN_REALLOC(m_MemLabel, m_JobFences, capacity * sizeof(JobFence)));
        m_JobFenceCapacity = capacity;
    }
    // Taken after the growth step, because reallocation may move the array and leave an earlier
    // reference pointing at old memory. The new slot holds raw bytes, so it gets an empty fence
    // before the job system sees it.
    JobFence& fence = m_JobFences[m_JobFenceCount++];
    fence = JobFence();
    ScheduleJobAfterFence(fence, function, userData, dependency);
}

void GfxDevice::AddSetPassStat() { m_Stats.counters.setPassCalls++; }
void GfxDevice::ReleaseSharedMeshData(CountedRenderResource* data) { ReleaseCountedRenderResource(data, GetMeshRenderingReleaseHooks().destroySharedMeshData); }
void GfxDevice::ReleaseSharedTextureData(CountedRenderResource* data) { ReleaseCountedRenderResource(data, s_Hooks.destroySharedTextureData); }
// A null object is accepted and ignored.
void GfxDevice::ReleaseAsyncCommandData(GfxRefCountedObject* data) { if (data != nullptr) data->Release(); }
GpuSkinningInfo* GfxDevice::CreateGpuSkinningInfo() { return nullptr; }
void GfxDevice::DeleteGpuSkinningInfo(GpuSkinningInfo*) {}
void GfxDevice::UpdateSkinSourceData(const VertexStreamSource&, GfxBuffer*, GpuSkinningInfo*, GfxBuffer*, uint32_t, int, uint32_t, bool) {}
// SkinOnGpu, SkinOnGpuWithCompute and UpdateSkinPoseBuffer: SkinPoseBuffer.cpp and ComputeSkinning.cpp.

// ---- render surfaces ----

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format, uint32_t createFlags)
{
    // The new surface comes zeroed with one sample, so fields not set below keep 0. All the common
    // fields are filled before the platform call, which receives the surface and may read them.
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dim = dimension;
    // A memoryless target has no backing storage to load from or store to, so it gets its own load
    // and store actions. If the device lacks the feature, the request is dropped and the zero
    // actions from allocation remain.
    if ((createFlags & kSurfaceCreateMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTextures)
    {
        surface->loadAction = 2;
        surface->storeAction = 3;
    }
    // Failure does not give null: the surface comes back marked kSurfaceCreateNeverUsed, and the
    // caller still owns it and has to destroy it.
    if (!CreateColorSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateNeverUsed;
    return surface;
}

// Same steps as the colour version, but allocated with false, which decides both the size of the
// block and the colorSurface flag. A change to the shared fields belongs in both methods.
RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dim = dimension;
    if ((createFlags & kSurfaceCreateMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTextures)
    {
        surface->loadAction = 2;
        surface->storeAction = 3;
    }
    if (!CreateDepthSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateNeverUsed;
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // Back-buffer surfaces belong to the device, so a request to destroy one is ignored and the
    // caller's handle stays set.
    if (surface == nullptr || surface->backBuffer)
        return;
    // Jobs of the calling thread's device may still write into the surface.
    GfxDevice* current = GetGfxDeviceRaw();
    (current != nullptr ? current : this)->FinishPendingJobs();
    // The platform part goes first because it still needs the surface's memory. Clearing the
    // caller's handle at the end makes a second call with it harmless; other copies of the handle
    // are left dangling.
    DestroySurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

void GfxDevice::ResolveDepthSurface(RenderSurfaceHandle, RenderSurfaceHandle) {}
void GfxDevice::SetSurfaceLoadAction(int) {}
void GfxDevice::SurfaceResolveHook(RenderSurfaceHandle) {}

int GfxDevice::GetActiveRenderSurfaces(RenderSurfaceHandle* colors, RenderSurfaceHandle* depth)
{
    // The colour array must have room for as many entries as there are active targets, as it is
    // written without a size check. The depth pointer may be null.
    const int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    if (depth != nullptr)
        *depth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderTargetWidth()
{
    // Takes the first colour target as the size of the whole set; with nothing bound there the
    // answer is 0, so check before dividing by it.
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->backBuffer;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }

void GfxDevice::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    // The new description is copied into the existing back-buffer object instead of replacing the
    // pointer, so handles that GetBackBufferColorSurface gave out earlier stay valid. Colour and
    // depth are updated independently, each only if both sides exist.
    if (m_BackBufferColor != nullptr && color != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // The copy has just overwritten this flag with the source's value. Without setting it
        // again, DestroyRenderSurface could free the back buffer.
        m_BackBufferColor->backBuffer = true;
    }
    if (m_BackBufferDepth != nullptr && depth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    // The size is asked for by kind, since a back end's surface may be larger than the base
    // struct. The block is zeroed and no constructor runs, so surface types must be valid as all
    // zero bytes.
    const size_t size = GetRenderSurfaceSize(color);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(TOVAN_MALLOC_ALIGNED(m_MemLabel, size, 16));
    memset(surface, 0, size);
    surface->samples = 1;
    // CopyRenderSurfaceDesc reads this flag to find the block's size, so it must match the kind
    // that was allocated.
    surface->colorSurface = color;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface) { TOVAN_FREE(m_MemLabel, surface); }
void GfxDevice::SetSurfaceBeginAccess(RenderSurfaceHandle, bool) {}
void GfxDevice::SetSurfaceEndAccess(RenderSurfaceHandle, bool) {}
void GfxDevice::ClearColorSurfaceDirect(RenderSurfaceHandle) {}
void GfxDevice::ClearDepthSurfaceDirect(RenderSurfaceHandle) {}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Copies the whole block, including the texture id, flags and any pointers, which both
    // surfaces then hold. The size follows the source, so the destination must have been allocated
    // as the same kind, colour or depth.
    memcpy(static_cast<void*>(destination), source, GetRenderSurfaceSize(source->colorSurface));
}

void GfxDevice::AliasRenderSurface(TextureID, RenderSurfaceBase*) {}

bool GfxDevice::IsRenderTextureSizeSupported(int width, int height)
{
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

void GfxDevice::SetSurfaceUsageFlags(RenderSurfaceHandle, uint32_t) {}

RenderSurfaceBase* GfxDevice::CloneRenderSurface(const RenderSurfaceBase* surface)
{
    RenderSurfaceBase* copy = AllocRenderSurface(surface->colorSurface);
    CopyRenderSurfaceDesc(copy, surface);
    return copy;
}

RenderSurfaceBase* GfxDevice::CloneRenderSurfaceWithTexture(TextureID texture, const RenderSurfaceBase* surface)
{
    RenderSurfaceBase* copy = CloneRenderSurface(surface);
    // The old id is saved before it is replaced, so AliasRenderSurface receives both: the old one
    // as its argument and the new one inside the copy.
    const TextureID oldTexture = copy->textureID;
    copy->textureID = texture;
    AliasRenderSurface(oldTexture, copy);
    return copy;
}

// ---- texture ids ----

TextureID GfxDevice::CreateTextureID() { return s_NextTextureID.fetch_add(1, std::memory_order_relaxed); }
// Ids come from a counter that moves forward, so there is no pool to return them to.
void GfxDevice::FreeTextureID(TextureID) {}
void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture, int) { TextureIdMap::Update(texture, nativeTexture); }
void GfxDevice::UnregisterNativeTexture(TextureID texture) { TextureIdMap::Remove(texture); }
void GfxDevice::UploadTexture2DArray(TextureID, const TextureUploadDesc&) {}
void GfxDevice::UploadTextureCubeArray(TextureID, const TextureUploadDesc&) {}
void GfxDevice::GenerateMips(TextureID) {}
void GfxDevice::CopyTexture(TextureID, TextureID) {}
void GfxDevice::CopyTextureElement(TextureID, int, int, TextureID, int, int) {}
void GfxDevice::CopyTextureRegion(const TextureCopyRegion&) {}

void GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int& tileWidth, int& tileHeight)
{
    // A tile of 1 by 1 rather than 0 keeps both outputs defined and usable as divisors on a device
    // without sparse textures.
    tileWidth = 1;
    tileHeight = 1;
}

void GfxDevice::UploadSparseTextureTile(TextureID, const SparseTextureTile&) {}

// ---- frames ----

void GfxDevice::AfterPendingJobsFinished() {}
// This default ignores the sync argument and presents as usual.
void GfxDevice::PresentFrameWithSync(int) { PresentFrame(); }

// The caller has started the main thread's chunk numbering on its next frame and passes the
// number from before that step (GfxDeviceBeginDynamicGeometryFrame).
void GfxDevice::ResetDynamicResources(uint32_t frame)
{
    GetDynamicVBO().OnFrameBegin(frame);
}

bool GfxDevice::HandleInvalidState() { return true; }
void GfxDevice::SetAsyncResourceUploadBudget(int, int, bool) {}
void GfxDevice::Flush() {}
uint32_t GfxDevice::InsertCpuFence() { return 0; }
uint32_t GfxDevice::GetNextCpuFence() { return 0; }
void GfxDevice::WaitOnCpuFence(uint32_t) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}

// ---- immediate mode ----

void GfxDevice::ImmediateVertex(float x, float y, float z) { m_Immediate->Vertex(x, y, z); }
void GfxDevice::ImmediateNormal(float x, float y, float z) { m_Immediate->Normal(x, y, z); }
void GfxDevice::ImmediateColor(float r, float g, float b, float a) { m_Immediate->Color(r, g, b, a); }
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z) { m_Immediate->TexCoordAll(x, y, z); }
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z) { m_Immediate->TexCoord(unit, x, y, z); }
// Opens a primitive that the calls above fill and ImmediateEnd closes. None of them tests
// m_Immediate, so they must not be used after ReleaseImmediateAndDefaultBuffers.
void GfxDevice::ImmediateBegin(int primitiveType, uint32_t channelMask) { m_Immediate->Begin(primitiveType, channelMask, 0); }
void GfxDevice::ImmediateEnd() { m_Immediate->End(); }

bool GfxDevice::BeginRecording() { return false; }
bool GfxDevice::EndRecording(DisplayList**, const ShaderPropertySheet*) { return false; }
void GfxDevice::AfterDrawCall() {}
void GfxDevice::OnContextActivated() {}

// ---- statistics ----

void GfxDevice::ResetFrameStats() { m_Stats.ResetCounters(); }
void GfxDevice::BeginFrameStats() { m_Stats.BeginTimer(); }
void GfxDevice::EndFrameStats() { m_Stats.EndTimer(); }
// Save and restore keep work done in between out of the statistics: with 120 set-pass calls saved
// and 30 more made, restoring brings the count back to 120. There is one saved set, so a nested
// save replaces the outer one.
void GfxDevice::SaveFrameStats() { m_SavedStats.CopyCountersFrom(m_Stats); }
void GfxDevice::RestoreFrameStats() { m_Stats.CopyCountersFrom(m_SavedStats); }
void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetDepthBias(float bias, float slopeBias)
{
    m_Context.depthBias = bias;
    m_Context.slopeDepthBias = slopeBias;
    m_Context.stateDirty = true;
}

void GfxDevice::GetDepthBias(float& bias, float& slopeBias)
{
    bias = m_Context.depthBias;
    slopeBias = m_Context.slopeDepthBias;
}

// ---- names, native objects, plug-ins ----

void GfxDevice::SetTextureName(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceHandle, const char*) {}
void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
void GfxDevice::SetComputeProgramName(ComputeProgramHandle, const char*) {}
void GfxDevice::BatchedDrawNotify(int) {}
void GfxDevice::ReservedHook() {}
int GfxDevice::GetDefaultRTFormat() { return 0; }
int GfxDevice::GetDefaultHDRRTFormat() { return 2; }
void* GfxDevice::GetNativeGfxDevice() { return nullptr; }
void* GfxDevice::GetNativeTexturePointer(TextureID texture) { return TextureIdMap::Query(texture); }
void* GfxDevice::GetNativeVertexBufferPointer(GfxBuffer*) { return nullptr; }
void* GfxDevice::GetNativeIndexBufferPointer(GfxBuffer*) { return nullptr; }
void* GfxDevice::GetNativeComputeBufferPointer(ComputeBufferID) { return nullptr; }
void* GfxDevice::GetNativeRenderBufferPointer(RenderSurfaceHandle surface) { return surface; }

void GfxDevice::InsertCustomEventCallback(RenderPluginEventFunc callback, int eventId)
{
    // The callback runs at once on the calling thread, before this method returns; null is
    // skipped.
    if (callback != nullptr)
        callback(eventId);
}

void GfxDevice::InsertCustomEventCallbackAndData(RenderPluginEventAndDataFunc callback, int eventId, void* data)
{
    if (callback != nullptr)
        callback(eventId, data);
}

void GfxDevice::IssuePluginTextureUpdate(TextureUpdateCallback, int, TextureID, uint32_t) {}

namespace
{
// Carries what the visitor needs through the hook's untyped context pointer. It lives on
// IssuePluginEvent's stack, so the hook has to finish all its visits before it returns.
struct PluginEventVisit
{
    GfxDevice* real;
    int eventId;
};

void VisitPluginRenderEvent(RenderPluginEventFunc function, void* context)
{
    PluginEventVisit& visit = *static_cast<PluginEventVisit*>(context);
    if (function == nullptr)
        return;
    // Done around each function rather than once around the whole walk, so that one plug-in's
    // state changes do not reach the next.
    visit.real->BeforePluginEvent();
    function(visit.eventId);
    visit.real->AfterPluginEvent();
}
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    if (!IsGfxDevice())
        return;
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    // The state to invalidate is that of the device which really talks to the graphics API; this
    // object may be a client in front of it.
    PluginEventVisit visit = {real != nullptr ? real : this, eventId};
    s_Hooks.forEachPluginRenderEvent(VisitPluginRenderEvent, &visit);
}

void GfxDevice::IssuePluginEventAndData(RenderPluginEventAndDataFunc callback, int eventId, void* data)
{
    // Scripts pass any address: only code of a loaded plug-in is called (without the plug-in
    // check wired, nothing is).
    if (callback == nullptr || !s_Hooks.isNativePluginAddress(reinterpret_cast<const void*>(callback)))
    {
        ErrorStringFormat("IssuePluginEventAndData: the callback %p is not in a loaded native plug-in; event %d is not issued",
                          reinterpret_cast<const void*>(callback), eventId);
        return;
    }
    BeforePluginEvent();
    callback(eventId, data);
    AfterPluginEvent();
}

// ---- compute ----

ComputeBufferID GfxDevice::CreateComputeBufferID() { return s_NextComputeBufferID.fetch_add(1, std::memory_order_relaxed); }
void GfxDevice::FreeComputeBufferID(ComputeBufferID) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t, size_t) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t, size_t) {}
void GfxDevice::SetComputeBufferCounterValue(ComputeBufferID, uint32_t) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
void GfxDevice::ClearRandomWriteTargets() {}
bool GfxDevice::HasRandomWriteTargets() { return false; }
// The empty handle says no program was made, and DestroyComputeProgram puts the caller's handle
// back to the same value.
ComputeProgramHandle GfxDevice::CreateComputeProgram(const ComputeProgramCode&) { return ComputeProgramHandle(); }
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle& program) { program = ComputeProgramHandle(); }
void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, ComputeKernelResources&, bool) {}
void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ComputeConstantBufferSet&) {}
void GfxDevice::DestroyComputeConstantBuffers(ComputeConstantBufferSet&) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeUniformDesc&, size_t, const void*) {}
void GfxDevice::UpdateComputeConstantBuffers(ComputeConstantBufferSet&) {}
void GfxDevice::UpdateComputeResources(const ComputeResourceBindings&) {}
void GfxDevice::SetComputeProgram(ComputeProgramHandle) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, uint32_t, uint32_t, uint32_t) {}
void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle, ComputeBufferID, uint32_t) {}
void GfxDevice::DrawProcedural(int, int, int) {}
void GfxDevice::DrawProceduralIndirect(int, ComputeBufferID, uint32_t) {}
void GfxDevice::DrawProceduralIndexed(int, GfxBuffer*, int, int, int) {}
void GfxDevice::DrawProceduralIndexedIndirect(int, GfxBuffer*, ComputeBufferID, uint32_t) {}

// ---- stereo, XR, displays ----

void GfxDevice::SetStereoTarget(int) {}
void GfxDevice::FinishStereoFrame() {}
void GfxDevice::SetSinglePassStereo(int mode)
{
    // The context keeps the full mode, while the stereo helper only learns whether it is 1. Mode
    // 2, for example, is stored as 2 but switches the helper off.
    m_Context.singlePassStereo = mode;
    m_SinglePassStereo.SetSinglePassStereo(mode == 1);
}
// Runs on the thread that owns the real device: the threaded client queues the event in order
// with the rendering commands and its worker lands here.
void GfxDevice::SendVRDeviceEvent(int event, intptr_t data)
{
    // Without a VR device the event is dropped silently.
    if (VRDeviceInterface* device = GetVRDeviceInterface())
        device->OnRenderThreadEvent(event, data);
}
bool GfxDevice::IsVRDeviceReady() { return true; }
int GfxDevice::GetVRDeviceState() { return 0; }
bool GfxDevice::ActivateDisplay(int) { return false; }
void GfxDevice::SetDisplayTarget(int) {}
void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, bool)
{
    if (s_Hooks.asyncResourceUpload != nullptr)
        s_Hooks.asyncResourceUpload(*this, timeSliceMs, bufferSizeMB, 0);
}

// The fence is the id of the texture whose upload is awaited.
void GfxDevice::SyncAsyncResourceUpload(uint32_t fence)
{
    if (s_Hooks.syncAsyncResourceUpload != nullptr)
        s_Hooks.syncAsyncResourceUpload(*this, TextureID(fence));
}
bool GfxDevice::FinishesJobsAtPresent() { return false; }
bool GfxDevice::SyncsAtPresent() { return true; }

void GfxDevice::SetStereoEyeIndex(int eye)
{
    m_Context.stereoEyeIndex = eye;
    // Shaders get the eye as a float, 0 for eye 0 and 1 for any other value, while the context
    // keeps the number as passed. Both changed markers are set so that the new value is noticed.
    m_Context.builtins.GetVector(kShaderVecStereoEyeIndex)[0] = eye != 0 ? 1.0f : 0.0f;
    m_Context.builtins.changed = 1;
    m_Context.stateDirty = true;
}

void GfxDevice::SendVRDeviceEventWithValue(int event, const float* vector)
{
    // Sends the bits of the first element, not its rounded value; other elements are ignored. The
    // receiver has to copy the bytes back into a float. On a little-endian machine 1.0f arrives as
    // 0x3F800000. Starting data at 0 keeps the spare bytes of a 64-bit intptr_t defined.
    float value = vector[0];
    intptr_t data = 0;
    memcpy(&data, &value, sizeof(value));
    SendVRDeviceEvent(event, data);
}

// ---- context data ----

void GfxDevice::SaveContextData(GfxContextData& data) { data = m_Context; }
// Replaces the whole context, including the builtin values and the stale flag, so the cached
// world-view product stays consistent with its matrices. Members outside m_Context, such as
// m_StencilRefBits and m_MatricesChanged, are not restored.
void GfxDevice::RestoreContextData(const GfxContextData& data) { m_Context = data; }

void GfxDevice::CopyContextDataFrom(GfxDevice& other)
{
    // Goes through the save and restore calls instead of touching the other device's m_Context, so
    // the two methods stay the one place that defines what a context is. The temporary is freed
    // before returning.
    GfxContextData* data = TOVAN_NEW(GfxContextData, kMemTempAlloc)();
    other.SaveContextData(*data);
    RestoreContextData(*data);
    TOVAN_DELETE(data, kMemTempAlloc);
}

void GfxDevice::ExecuteAsync(int count, GfxAsyncJobFunc function, GfxDeviceAsyncContext** contexts, void* userData, const JobFence& dependency)
{
    // This default does the work on the calling thread: it waits for the dependency, then runs the
    // calls one after another in index order. When it returns everything is finished, and the
    // contexts array must hold at least count valid pointers.
    if (!dependency.IsEmpty())
        WaitForJobFence(dependency);
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncContext& context = *contexts[i];
        context.device = this;
        function(context, userData);
    }
}

void* GfxDevice::AllocSharedDataHandle() { return nullptr; }
// The handle is simply the surface's own address and owns nothing, which is why releasing it only
// clears the pointer.
void GfxDevice::UpdateSharedDataHandle(void*& handle, RenderSurfaceBase* surface) { handle = surface; }
void GfxDevice::ReleaseSharedDataHandle(void*& handle) { handle = nullptr; }

// ---- dynamic VBO, default buffers, buffer list ----

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
    {
        s_DynamicVBOMutex.Lock();
        // Another thread may have created it between the first test and taking the lock. Without
        // this second test a second object would replace the first, which other code may already
        // be using.
        if (m_DynamicVBO == nullptr)
            m_DynamicVBO = CreateDynamicVBO();
        s_DynamicVBOMutex.Unlock();
    }
    return *m_DynamicVBO;
}

void GfxDevice::DeleteDynamicVBO()
{
    // Deleting null does nothing, so repeated calls are fine. A later GetDynamicVBO would create a
    // new one.
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
}

// Returns a buffer of constant values with room for at least vertexCount vertices, kept per kind
// and reused while it is large enough. The device owns it. A later call for more vertices can
// delete it, so the pointer should not be kept across calls.
GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int kind, uint32_t vertexCount, uint32_t* elementSize)
{
    if (kind < 0 || kind > 2)
        return nullptr;
    const uint32_t size = kDefaultElementSizes[kind];
    if (elementSize != nullptr)
        *elementSize = size;
    GfxBuffer*& buffer = m_DefaultVertexBuffers[kind];
    // A count of 0 is treated as 1, so a buffer is never created empty.
    const uint32_t needed = size * (vertexCount > 0 ? vertexCount : 1);
    if (buffer != nullptr)
    {
        if (buffer->GetDesc().size >= needed)
            return buffer;
        DeleteGpuBuffer(buffer);
        buffer = nullptr;
    }
    uint32_t capacity = 1;
    // Rounds the capacity up to a power of two so that slowly rising counts do not rebuild each
    // time. For kind 2 and 100 vertices, 2800 bytes are needed, the capacity becomes 128 and the
    // buffer 3584 bytes; requests up to 128 vertices then reuse it.
    while (capacity < vertexCount)
        capacity <<= 1;
    const uint32_t bytes = capacity * size;
    uint32_t* data = static_cast<uint32_t*>(TOVAN_MALLOC(kMemTempAlloc, bytes));
    const bool swapped = GetGraphicsCaps().hasSwappedColorByteOrder;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        if (kind == 2)
        {
            const float values[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
            // The offset is i * 7 because data counts 4-byte units and a vertex of this kind is
            // seven floats long.
            memcpy(data + i * 7, values, sizeof(values));
        }
        else if (kind == 0)
        {
            // All four bytes are equal, so this value reads the same in either colour byte order
            // and needs no swapped form.
            data[i * 2] = 0xFFFFFFFFu;
            data[i * 2 + 1] = 0;
        }
        else
        {
            const uint8_t first[4] = {0xFF, 0x00, 0x00, 0x00};
            const uint8_t second[4] = {0x00, 0x00, 0xFF, 0x00};
            // The two patterns differ only by exchanging bytes 0 and 2, so swapping which comes
            // first gives a device with the other byte order the same two values.
            memcpy(data + i * 2, swapped ? first : second, 4);
            memcpy(data + i * 2 + 1, swapped ? second : first, 4);
        }
    }
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.kind = 0;
    desc.usage = 0;
    desc.stride = int32_t(size);
    buffer = CreateGpuBuffer(desc, data, 0);
    // Freed right after creation, so CreateGpuBuffer must have finished reading the data when it
    // returns.
    TOVAN_FREE(kMemTempAlloc, data);
    return buffer;
}

void GfxDevice::RegisterGpuBuffer(GfxBuffer* buffer)
{
    // A non-null listNext means the buffer is already linked. Taking it out first turns a repeated
    // registration into a move to the end; linking it twice would break its old neighbours' links.
    if (buffer->listNext != nullptr)
        UnregisterGpuBuffer(buffer);
    buffer->listPrev = m_BufferListSentinel.listPrev;
    buffer->listNext = &m_BufferListSentinel;
    m_BufferListSentinel.listPrev->listNext = buffer;
    m_BufferListSentinel.listPrev = buffer;
}

void GfxDevice::UnregisterGpuBuffer(GfxBuffer* buffer)
{
    if (buffer->listNext == nullptr)
        return;
    buffer->listPrev->listNext = buffer->listNext;
    buffer->listNext->listPrev = buffer->listPrev;
    // Null links mark the buffer as unlisted. Both this method and RegisterGpuBuffer test for
    // that, so removing a buffer twice has no effect.
    buffer->listPrev = nullptr;
    buffer->listNext = nullptr;
}

uint32_t GfxDevice::GetGpuBufferCount() const
{
    uint32_t count = 0;
    for (const GfxBuffer* b = m_BufferListSentinel.listNext; b != &m_BufferListSentinel; b = b->listNext)
        if (b->GetDesc().kind == 0)
            ++count;
    return count;
}

uint64_t GfxDevice::GetGpuBufferBytes() const
{
    // Summed in 64 bits so that the total can pass 4 GiB. It covers the same kind 0 buffers as
    // GetGpuBufferCount.
    uint64_t bytes = 0;
    for (const GfxBuffer* b = m_BufferListSentinel.listNext; b != &m_BufferListSentinel; b = b->listNext)
        if (b->GetDesc().kind == 0)
            bytes += b->GetDesc().size;
    return bytes;
}

// Deletes buffers through DeleteGpuBuffer, so it must be called while the back end is still
// working. The base destructor does not release the default buffers itself. Pointers are set to
// null, so calling it again is harmless.
void GfxDevice::ReleaseImmediateAndDefaultBuffers()
{
    if (m_Immediate != nullptr)
    {
        TOVAN_DELETE(m_Immediate, m_MemLabel);
        m_Immediate = nullptr;
    }
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteGpuBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::ReleaseBaseResources()
{
    // Geometry jobs must end before the dynamic VBO goes, because they may still be writing into
    // memory it handed out. Immediate mode and the default buffers are not covered and need their
    // own release call.
    EndGeometryJobFrame();
    DeleteDynamicVBO();
}

void GfxDevice::SetAsThreadDevice()
{
    SetThreadGfxDevice(this);
}

void ReloadGraphicsResources(uint32_t flags)
{
    // The flags are bits and can be combined: 5 reloads textures and then recreates render
    // textures, in that order. Bit 2 only logs an error, and the remaining steps still run.
    if ((flags & 4) != 0 && s_Hooks.reloadAllTextures != nullptr)
        s_Hooks.reloadAllTextures();
    if ((flags & 2) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & 1) != 0 && s_Hooks.recreateAllRenderTextures != nullptr)
        s_Hooks.recreateAllRenderTextures();
}

void RecreateAllGpuSkinningResources()
{
    // Called without a null test, which works because the default table puts a no-op in this slot.
    s_Hooks.recreateAllGpuSkinningResources();
}

void FlipRectVertically(int32_t& start, int32_t& length, int32_t height)
{
    // The span's two ends mirrored; what lies below 0 after the flip (past the far edge before it)
    // is cut off, and a span that ends up wholly below 0 is empty. In 64 bits: rectangles come
    // from scripts.
    const int64_t a = int64_t(height) - start;
    // For height 100, start 10 and length 20 the ends are a = 90 and b = 70, giving start 70 and
    // length 20. Taking min and max of the ends also handles a negative length: start 30 with
    // length -20 gives the same result.
    const int64_t b = a - length;
    const int64_t flippedStart = std::max<int64_t>(0, std::min(a, b));
    // Measured from the cut start, so the lost part shortens the span: height 100, start 90,
    // length 20 has ends 10 and -10 and gives start 0, length 10. With start 120 and length 10
    // both ends are negative, and the length becomes 0.
    const int64_t flippedLength = std::max<int64_t>(0, std::max(a, b) - flippedStart);
    // Extreme inputs can exceed 32 bits here, for instance a very negative start, so both results
    // are capped before narrowing.
    start = int32_t(std::min<int64_t>(flippedStart, INT32_MAX));
    length = int32_t(std::min<int64_t>(flippedLength, INT32_MAX));
}
