/*
 * Implements the Vulkan device in two layers: a recording base shared with worker devices, and the
 * main device, which owns the caches, allocators, swap chain and executor. Calls record into the
 * current command buffer, and EnterRecordingMode decides whether that happens inside or outside a
 * render pass. Setting render targets only prepares a pass; a clear that cannot be folded begins
 * it, while uploads and copies leave it first. Resource calls that touch the image manager's
 * textures mostly run under one resource lock. Construction and destruction follow the
 * dependencies between the owned objects, so their order matters.
 */
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/Interface/DeviceBufferDynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineDescription.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicVBO.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{

// Set at the start of the main device's constructor and nulled near the end of its destructor, so
// code called during either one can meet a device that is only partly there.
VKGfxDevice* s_MainVulkanDevice = nullptr;

const uint32_t kFrameFenceCount = 3;
const int32_t kDeviceEventInitialize = 0;
const int32_t kDeviceEventShutdown = 1;

// Framebuffers go when one of their views goes: the image's own destruction (deferred until the
// GPU passed its last use) says so, so no recorded pass can still name them.
class FramebufferViewListener : public VKResourceListener
{
public:
    explicit FramebufferViewListener(FramebufferCache& framebuffers) : m_Framebuffers(framebuffers) {}
    void OnDescriptorSetLayoutDestroyed(uint64_t) override {}
    void OnBufferDestroyed(uint64_t) override {}
    void OnDescriptorBufferDestroyed(uint64_t) override {}
    void OnImageDestroyed(uint64_t) override {}
    // Listeners receive handles as 64-bit integers, so the view is cast back to its Vulkan type
    // for the lookup. The other events stay empty because a framebuffer's key names none of the
    // objects they report.
    void OnImageViewDestroyed(uint64_t view) override { m_Framebuffers.RemoveFramebuffersUsingView(VkImageView(view)); }
    void OnFramesRetired() override {}
    void OnBufferViewDestroyed(uint64_t) override {}

private:
    // Borrowed: the cache has to outlive the listener, so the main device unregisters and deletes
    // the listener before the cache.
    FramebufferCache& m_Framebuffers;
};
}

VKGfxDevice* GetMainVulkanDevice() { return s_MainVulkanDevice; }

// ---------------------------------------------------------------------------------------------
// The recording part, shared with worker devices.

VKGfxDeviceBase::VKGfxDeviceBase(VKContext& context, FramebufferCache& framebuffers, VKRenderPassCache& passes, RenderStateCaches& states)
    : ThreadableGfxDevice(kMemGfxDevice), m_VKContext(context), m_States(states), m_Passes(passes)
{
    m_Renderer = kGfxRendererVulkanType;
    m_MaxQueuedFrames = -1;
    // Keeps using both shared caches without owning them. Each device, main or worker, has its own
    // render-pass state over the same caches.
    m_RenderPassState = TOVAN_NEW(VKRenderPassState, kMemGfxDevice)(framebuffers, passes);
    m_Graphics = TOVAN_NEW(VKGraphicsState, kMemGfxDevice)();
    m_Recorded = TOVAN_NEW(VKRenderState, kMemGfxDevice)();
    ResetDeviceState();
}

VKGfxDeviceBase::~VKGfxDeviceBase()
{
    // Repeated by the main device's destructor first, while its buffer operations still work.
    ReleaseBaseResources();
    ReleaseImmediateAndDefaultBuffers();
    TOVAN_DELETE(m_ParameterTargets, kMemGfxDevice);
    TOVAN_DELETE(m_JobConstantBuffers, kMemGfxDevice);
    TOVAN_DELETE(m_Recorded, kMemGfxDevice);
    TOVAN_DELETE(m_Graphics, kMemGfxDevice);
    TOVAN_DELETE(m_RenderPassState, kMemGfxDevice);
}

void VKGfxDeviceBase::ResetDeviceState()
{
    InvalidateState();
    ResetFrameStats();
    m_Context.depthBias = 0.0f;
    m_Context.slopeDepthBias = 0.0f;
    m_Context.invertCulling = false;
    m_Context.forceCullMode = -1;
    m_Context.stateDirty = true;
}

// The const_cast only meets the interface's return type. The object stays in a cache shared
// between devices, so callers must neither delete it nor write through the pointer. The same holds
// for the three functions below.
DeviceBlendState* VKGfxDeviceBase::CreateBlendState(const GfxBlendStateDesc& desc) { return const_cast<VKBlendState*>(m_States.blend.FindOrCreate(desc)); }
DeviceDepthState* VKGfxDeviceBase::CreateDepthState(const GfxDepthStateDesc& desc) { return const_cast<VKDepthState*>(m_States.depth.FindOrCreate(desc)); }
DeviceStencilState* VKGfxDeviceBase::CreateStencilState(const GfxStencilStateDesc& desc) { return const_cast<VKStencilState*>(m_States.stencil.FindOrCreate(desc)); }
DeviceRasterState* VKGfxDeviceBase::CreateRasterState(const GfxRasterStateDesc& desc) { return const_cast<VKRasterState*>(m_States.raster.FindOrCreate(desc)); }

void VKGfxDeviceBase::SetViewport(const RectInt& rect)
{
    // Kept here besides the graphics state, because Clear hands this rectangle to the render-pass
    // state and GetViewport returns it.
    m_Viewport = rect;
    m_Graphics->SetViewport(rect);
}

RectInt VKGfxDeviceBase::GetViewport() { return m_Viewport; }
// The flag makes no difference: colour and depth surfaces are both VKRenderSurface, the type the
// create and destroy functions cast to.
size_t VKGfxDeviceBase::GetRenderSurfaceSize(bool) { return sizeof(VKRenderSurface); }
void VKGfxDeviceBase::DestroySubProgram(ShaderSubProgram* subProgram) { DestroySubProgramThroughHooks(subProgram); }
void VKGfxDeviceBase::OnDeviceCreated() {}

void VKGfxDeviceBase::BeginFrame()
{
    m_Context.insideFrame = true;
    m_Context.stateDirty = true;
}

void VKGfxDeviceBase::EndFrame()
{
    m_Context.insideFrame = false;
    m_Context.stateDirty = true;
}

// Moves recording into or out of a render pass. Asking for the mode already in force returns at
// once, so callers simply ask before each command that needs it. Without a current command buffer
// one is taken; when none can be had, m_Current is still null afterwards. Leaving a pass stores
// its attachments, which costs bandwidth on tiled GPUs, so callers check their arguments first
// where they can.
void VKGfxDeviceBase::EnterRecordingMode(VKRecordingMode mode)
{
    if (m_Current != nullptr)
    {
        if (mode == m_RecordingMode)
            return;
        // Leaving the pass stores everything: what follows may read it.
        if (m_RecordingMode == kVKRecordingInsidePass)
            m_RenderPassState->FlushAndEnd(*m_Current, false, true, 0, kVKResolveAfterPass);
        // A secondary command buffer is fixed at its begin to run either inside or outside a
        // render pass, so an open one is ended here and begun again below for the new mode. A
        // primary can hold both kinds of commands and stays open.
        if (m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE && m_Current->GetMode() != kVKModePrimary)
            m_Current->End();
    }
    else
        m_Current = TakeCommandBufferForRecording();
    // Returns before the mode is written, so a call that got no command buffer does not claim to
    // have switched.
    if (m_Current == nullptr)
        return;
    if (mode == kVKRecordingInsidePass)
    {
        // An index of -1 means the render-pass state has no frame target yet. Once the device
        // holds a swap chain image, the frame's own setup is started on it, loading what the image
        // already contains.
        if (m_RenderPassState->GetFrameImageIndex() == -1 && m_ImageIndex >= 0)
            m_RenderPassState->StartFrameTarget(m_FrameSetup, m_ImageIndex, kRenderTargetLoad, *m_Current);
        // Setting render targets leaves the pass pending. It begins here, when something first has
        // to record into it, which gives Clear the chance to fold its values in before.
        if (m_RenderPassState->IsBeginPending())
            m_RenderPassState->BeginNow(*m_Current);
    }
    // The buffer may be open already, as a primary or because the pass begin opened it. Only a
    // closed one is begun, as the kind of secondary that the mode needs.
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(mode == kVKRecordingInsidePass ? kVKModeSecondaryInRenderPass : kVKModeSecondaryOutsideRenderPass,
            VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    // Another command buffer or pass: nothing recorded before holds for it.
    m_Recorded->Reset();
    m_Graphics->GetRenderState().descriptors.InvalidateSets();
    m_RecordingMode = mode;
}

// ---------------------------------------------------------------------------------------------
// The main device: construction and destruction.

VKGfxDevice::VKGfxDevice(VKContext& context, bool graphicsJobs, int32_t workerDeviceCount, FramebufferCache* framebuffers,
    VKRenderPassCache* passes, RenderStateCaches* states)
    : VKGfxDeviceBase(context, *framebuffers, *passes, *states), m_OwnContext(context), m_GraphicsJobs(graphicsJobs), m_OwnsCaches(true),
      m_Framebuffers(framebuffers), m_Passes(passes)
{
    s_MainVulkanDevice = this;
    // The two back buffer surfaces are members, not surfaces made by the create functions. They
    // start as zero bytes and are tied to the swap chain further down, once it exists.
    std::memset(static_cast<void*>(&m_BackBufferColorSurface), 0, sizeof(m_BackBufferColorSurface));
    std::memset(static_cast<void*>(&m_BackBufferDepthSurface), 0, sizeof(m_BackBufferDepthSurface));
    // Registered before the image manager is made, so the end of a view made by this device is not
    // missed. The mask asks for image view events alone.
    m_ViewListener = TOVAN_NEW(FramebufferViewListener, kMemGfxDevice)(*framebuffers);
    m_ViewListener->listenMask = 1u << kVKEventImageView;
    GetResourceListenerRegistry().Register(m_ViewListener, m_ViewListener->listenMask);
    // The buffer allocator and the image manager are both given this queue, so it is made before
    // them and deleted after them.
    m_ReleaseQueue = TOVAN_NEW(VKReleaseQueue, kMemGfxDevice)(context.device);
    SetMainReleaseQueue(m_ReleaseQueue);
    m_FenceValue = VKFencePool::Initialize(context.device, kFrameFenceCount);
    m_Buffers = TOVAN_NEW(VKBufferAllocator, kMemGfxDevice)(context.physicalDevice, context.device, m_ReleaseQueue);
    m_Images = TOVAN_NEW(VKImageManager, kMemGfxDevice)(context.physicalDevice, context.device, *m_Buffers, m_ReleaseQueue);
    // Reading a buffer back waits for the work recorded so far.
    m_SharedImages = m_Images;
    m_Buffers->finishDevice = &VKGfxDevice::FinishForBufferRead;
    m_Buffers->finishContext = this;
    // Pipeline code gets the device handle through this call, so it comes before the pipeline
    // cache is made. The destructor sets the handle back to null.
    SetPipelineDevice(context.device);
    m_PipelineCache = CreateDevicePipelineCache(context.device, context.physicalDevice);
    m_SwapChain = TOVAN_NEW(VKSwapChain, kMemGfxDevice)(context, *m_Images);

    // These surfaces keep one address for the device's whole life, which lets SetRenderTargetsImpl
    // recognise the back buffer by comparing pointers.
    AttachSurfaceToSwapChain(m_BackBufferColorSurface, m_SwapChain);
    UseSurfaceAsBackBufferDepth(m_BackBufferDepthSurface);
    m_BackBufferColor = &m_BackBufferColorSurface;
    m_BackBufferDepth = &m_BackBufferDepthSurface;
    BuildBackBufferSetup();

    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    CreateFrameRings(properties.limits);
    m_Declarations = TOVAN_NEW(VKVertexDeclarationCache, kMemGfxDevice)();
    m_ComputeDescriptors = TOVAN_NEW(VKDescriptorState, kMemGfxDevice)(VK_PIPELINE_BIND_POINT_COMPUTE);
    // Host-visible memory lets the CPU write the values directly: no command buffer has been taken
    // at this point, so no copy could be recorded. If creation or upload fails,
    // m_DefaultVertexBuffer is simply not set here and construction goes on.
    m_DefaultVertexValues = m_Buffers->CreateBuffer(kVKDefaultVertexValuesSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (m_DefaultVertexValues != nullptr && m_DefaultVertexValues->Upload(kVKDefaultVertexValues, kVKDefaultVertexValuesSize, 0, nullptr, *m_Buffers))
        m_DefaultVertexBuffer = m_DefaultVertexValues->GetBuffer();

    // The executor has to be running and know the primary before EnterRecordingMode takes the
    // first buffer to record into. With graphics jobs it runs in its threaded mode, otherwise in
    // the direct one.
    m_Primary = TakeFrameCommandBuffer();
    m_Executor = TOVAN_NEW(VKTaskExecutor, kMemGfxDevice)(m_SwapChain, context, graphicsJobs ? kVKExecutorThreaded : kVKExecutorDirect, m_FlushList);
    m_Executor->Start();
    m_Executor->SetCommandBuffer(m_Primary);
    EnterRecordingMode(kVKRecordingOutsidePass);

    // Sent once the device can record, so a receiver may already use it. The destructor sends the
    // matching shutdown event before it takes anything apart.
    GetGfxDeviceHooks().dispatchDeviceEvent(kDeviceEventInitialize, kGfxRendererVulkanType);
    // Graphics jobs record on worker devices; each has its own render-pass state over the shared caches.
    if (graphicsJobs)
        CreateWorkerPool(workerDeviceCount);
}

// Tears down by dependency: outstanding work is submitted and waited for, then the users of
// buffers and images go, then the images and buffers themselves, and last the caches, the release
// queue and the context. A step moved earlier can pull an object from under a later one.
VKGfxDevice::~VKGfxDevice()
{
    GetGfxDeviceHooks().dispatchDeviceEvent(kDeviceEventShutdown, kGfxRendererVulkanType);
    // An open or pending pass is finished first, so its clears and draws are part of the work
    // flushed next.
    if (m_Current != nullptr)
        m_RenderPassState->FlushAndEnd(*m_Current, true, false, 0, 0);
    // Flush hands over what was recorded, the executor passes it to the queue and stops, and
    // vkQueueWaitIdle waits for the GPU. Destroying objects before that would break Vulkan's rule
    // that they must not be in use.
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Flush();
    m_Executor->Shutdown();
    vkQueueWaitIdle(m_OwnContext.graphicsQueue);
    TOVAN_DELETE(m_Executor, kMemGfxDevice);
    // Worker devices record over the shared caches and the main device's objects, so they go while
    // all of those still exist.
    DestroyWorkerDevices();
    DestroyDevicePipelineCache(m_PipelineCache);
    m_PipelineCache = nullptr;
    VKFencePool::DestroyAll(m_OwnContext.device);
    RetireCompletedWork();
    // The base destructor runs this call and the next one again, so both must leave nothing behind
    // that a second run would free twice.
    ReleaseBaseResources();
    ReleaseImmediateAndDefaultBuffers();
    TOVAN_DELETE(m_Declarations, kMemGfxDevice);
    m_Declarations = nullptr;
    TOVAN_DELETE(m_ComputeDescriptors, kMemGfxDevice);
    m_ComputeDescriptors = nullptr;
    DestroyFrameRings();
    if (m_DefaultVertexValues != nullptr)
        ReleaseWhenUnused(m_DefaultVertexValues);
    m_DefaultVertexValues = nullptr;
    m_DefaultVertexBuffer = VK_NULL_HANDLE;

    // Only what the surfaces refer to is released, since the surfaces are members. This comes
    // while the swap chain and the image manager are still there.
    ReleaseVKSurface(m_BackBufferColorSurface);
    ReleaseVKSurface(m_BackBufferDepthSurface);
    // Every command buffer is idle now: the retired ones as well as the free ones.
    for (const Retired<VKCommandBuffer*>& retired : m_RetiredFrameBuffers)
        m_FreeFrameBuffers.push_back(retired.item);
    for (const Retired<VKCommandBuffer*>& retired : m_RetiredJobBuffers)
        m_FreeJobBuffers.push_back(retired.item);
    for (const Retired<VkSemaphore>& retired : m_RetiredSemaphores)
        m_FreeSemaphores.push_back(retired.item);
    // A current buffer other than the primary is in none of the lists, so it is added by hand. The
    // primary is added separately below; the test keeps it from being deleted twice when it is
    // also the current one.
    if (m_Current != nullptr && m_Current != m_Primary)
        m_FreeJobBuffers.push_back(m_Current);
    m_FreeFrameBuffers.push_back(m_Primary);
    for (VKCommandBuffer* buffer : m_FreeFrameBuffers)
        TOVAN_DELETE(buffer, kMemGfxDevice);
    for (VKCommandBuffer* buffer : m_FreeJobBuffers)
        TOVAN_DELETE(buffer, kMemGfxDevice);
    for (VkSemaphore semaphore : m_FreeSemaphores)
        vkDestroySemaphore(m_OwnContext.device, semaphore, nullptr);

    // Built on the image manager, so it goes before it.
    TOVAN_DELETE(m_SwapChain, kMemGfxDevice);
    m_Images->DeleteRemainingTextures();
    // Emptied here and again after the image manager, since each step may queue more objects.
    // Whatever is queued has to be freed while the buffer allocator still exists.
    m_ReleaseQueue->ReleaseAll();
    TOVAN_DELETE(m_Images, kMemGfxDevice);
    m_ReleaseQueue->ReleaseAll();
    TOVAN_DELETE(m_Buffers, kMemGfxDevice);
    // Uses the two caches deleted below, so it cannot wait for the base destructor. Setting it to
    // null keeps that destructor from deleting it a second time.
    TOVAN_DELETE(m_RenderPassState, kMemGfxDevice);
    m_RenderPassState = nullptr;
    // Unregistered only now, because emptying the release queue destroys image views, and each of
    // them still has to take its framebuffers out of the cache.
    GetResourceListenerRegistry().Unregister(m_ViewListener);
    TOVAN_DELETE(m_ViewListener, kMemGfxDevice);
    TOVAN_DELETE(m_Framebuffers, kMemGfxDevice);
    TOVAN_DELETE(m_Passes, kMemGfxDevice);
    // The base holds these caches by reference, but this device owns the allocation. Nothing in
    // the base destructor may use m_States any more.
    TOVAN_DELETE(&m_States, kMemGfxDevice);
    SetMainReleaseQueue(nullptr);
    TOVAN_DELETE(m_ReleaseQueue, kMemGfxDevice);
    SetPipelineDevice(VK_NULL_HANDLE);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    s_MainVulkanDevice = nullptr;
    // Comes last because the deletions above still need the context's VkDevice.
    DestroyVulkanContext();
}

// Builds the context, the capabilities, the three shared caches and then the device; null when the
// context could not be made. The device takes over the caches and destroys the context in its
// destructor, so the caller has only the device to delete.
GfxDevice* CreateVKGfxDevice()
{
    VKContext* context = InitializeVulkanContext();
    if (context == nullptr)
        return nullptr;
    FillVulkanGraphicsCaps(GetGraphicsCaps(), *context);
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // The hook is optional, and without it graphics jobs stay off.
    const bool graphicsJobs = hooks.graphicsJobsEnabled != nullptr && hooks.graphicsJobsEnabled();
    const int32_t processors = GetGfxDeviceCreationProcessorCount();
    FramebufferCache* framebuffers = TOVAN_NEW(FramebufferCache, kMemGfxDevice)(context->device);
    VKRenderPassCache* passes = TOVAN_NEW(VKRenderPassCache, kMemGfxDevice)(context->device);
    RenderStateCaches* states = TOVAN_NEW(RenderStateCaches, kMemGfxDevice)();
    // Asks for one worker device more than there are processors: 8 processors give 9, and a count
    // of zero or less is taken as 1 and gives 2. The constructor uses the number only with
    // graphics jobs on.
    return TOVAN_NEW(VKGfxDevice, kMemGfxDevice)(*context, graphicsJobs, (processors > 0 ? processors : 1) + 1, framebuffers, passes, states);
}

// ---------------------------------------------------------------------------------------------
// Render targets, clears and surfaces.

void VKGfxDeviceBase::SetRenderTargetsImpl(const RenderSurfaceSetup& setup)
{
    // The count is clamped to the slots there are, and slots past it are set to null, so no
    // surface of an earlier setup stays listed as active. DestroySurfacePlatform depends on that,
    // as it searches every slot.
    const int count = setup.colorCount < 0 ? 0 : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount;
    m_ActiveColorCount = count;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
}

// When slot 0 is empty although the setup counts a colour target, the back buffer is returned for
// it. Other empty slots and an index out of range give null.
RenderSurfaceHandle VKGfxDeviceBase::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxColorRenderTargets || m_ActiveColor[index] == nullptr)
        return index == 0 && m_ActiveColorCount > 0 ? m_BackBufferColor : nullptr;
    return m_ActiveColor[index];
}

RenderSurfaceHandle VKGfxDeviceBase::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth != nullptr ? m_ActiveDepth : m_BackBufferDepth;
}

int VKGfxDeviceBase::GetActiveRenderTargetCount() { return m_ActiveColorCount; }

// Turns the surfaces into a render-pass setup without beginning the pass. The pass is left
// pending, so that clears arriving before the first draw can still be folded into it. Setting the
// targets already in use keeps the pass that is being recorded.
void VKGfxDevice::SetRenderTargetsImpl(const RenderSurfaceSetup& setup)
{
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    VKGfxDeviceBase::SetRenderTargetsImpl(setup);
    // Only colour slot 0 decides this, and by address. The count is tested first, so the slot is
    // not looked at in a setup without colour targets.
    m_BackBufferIsTarget = m_ActiveColorCount > 0 && setup.color[0] == &m_BackBufferColorSurface;

    RenderPassSetup pass;
    MakeRenderPassFromRenderTargets(pass, setup);
    // The back buffer's depth may not exist (disabled depth and stencil): the pass leaves it out.
    if (pass.depthAttachment >= 0 && pass.attachments[pass.depthAttachment].surface == &m_BackBufferDepthSurface &&
        m_BackBufferDepthSurface.depthKind == 0)
    {
        // The depth index points into the attachment list, so it is reset along with the entry it
        // named; -1 stands for a pass without depth.
        pass.attachments.erase(pass.attachments.begin() + pass.depthAttachment);
        pass.depthAttachment = -1;
    }
    // Another setup ends the pass being recorded (storing it); the same one keeps recording into it.
    const bool same = m_RenderPassState->IsSameSetup(pass);
    // The pass has to end while the render-pass state still holds its setup; SetRenderPassSetup
    // below replaces it. For the same reason the comparison is made before that call.
    if (!same && m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    m_RenderPassState->SetRenderPassSetup(*m_Current, pass);
    // The previous setup's pass was begun only so that its clears happen: nothing more renders
    // into it, so it ends now. Left open, the copies, mips and read-backs recorded before the next
    // draw would land inside it, and its mips would wait for that draw.
    if (m_RecordingMode != kVKRecordingInsidePass && m_RenderPassState->IsInsidePass())
    {
        m_RenderPassState->FlushAndEnd(*m_Current, true, false, 0, 0);
        // Ending the pass can leave the command buffer closed. The recording mode still says
        // outside a pass, and EnterRecordingMode would return at once for that mode, so a buffer
        // of the matching kind is opened here.
        if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
            m_Current->Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }
    // A pass that was kept open for the same setup must not be marked again, or it would be begun
    // a second time.
    if (!m_RenderPassState->IsInsidePass())
        m_RenderPassState->SetBeginPending(-1);
    m_Graphics->SetRenderTargets(pass);
    ApplyTargetOrientation();
}

// Tries first to fold the clear into the pass's begin, which needs no command of its own. Only
// when that is refused does it enter the pass and record a clear there. A null colour clears to
// zero in all four channels, alpha included.
void VKGfxDevice::Clear(uint32_t clearFlags, const float* color, float depth, uint32_t stencil)
{
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    static const float kBlack[4] = {0, 0, 0, 0};
    const float* clearColor = color != nullptr ? color : kBlack;
    if (m_RenderPassState->TryFoldClear(clearFlags, clearColor, stencil, depth, m_Viewport))
        return;
    EnterRecordingMode(kVKRecordingInsidePass);
    m_RenderPassState->RecordClear(*m_Current, clearFlags, clearColor, stencil, depth, m_Viewport);
}

bool VKGfxDevice::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (surface == nullptr)
        return false;
    // Creation is handed the command buffer and may record image commands that Vulkan does not
    // allow within a render pass. One is therefore taken when missing, and a pass being recorded
    // is stored and ended first. CreateDepthSurfacePlatform follows the same order.
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    if (m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    return CreateVKColorSurface(*static_cast<VKRenderSurface*>(surface), *m_Current, *m_Images, format);
}

bool VKGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (surface == nullptr)
        return false;
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    if (m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    return CreateVKDepthSurface(*static_cast<VKRenderSurface*>(surface), *m_Current, *m_Images, depthFormat);
}

void VKGfxDevice::DestroySurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    VKRenderSurface& vulkan = *static_cast<VKRenderSurface*>(surface);
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        // The depth test does not depend on i, so a bound depth surface is found in the first
        // round already. One match is enough, because the new setup replaces every slot.
        if (m_ActiveColor[i] != surface && m_ActiveDepth != surface)
            continue;
        // A bound surface goes: the back buffer becomes the target first.
        RenderSurfaceSetup setup;
        setup.color[0] = m_BackBufferColor;
        setup.colorCount = 1;
        setup.depth = m_BackBufferDepth;
        // Has to happen before the release below: switching targets ends the pass that renders
        // into this surface while its image still exists.
        SetRenderTargets(setup);
        break;
    }
    ReleaseVKSurface(vulkan);
}

// Only marks the surface and records nothing. The mark matters for a pass set up from the surface
// later.
void VKGfxDevice::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface != nullptr)
        surface->loadAction = kRenderTargetDontCare;
}

void VKGfxDevice::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // An acquire that is due comes first, because m_ImageIndex picks the swap chain image when one
    // of the surfaces is the back buffer.
    AcquireWhenDue();
    CopySurfaceImage(GetSurfaceImage(*static_cast<VKRenderSurface*>(source), m_ImageIndex),
                     GetSurfaceImage(*static_cast<VKRenderSurface*>(destination), m_ImageIndex));
}

void VKGfxDevice::ResolveDepthSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    // A null source stands for the active depth target. When none is bound either, the check below
    // refuses the call.
    if (source == nullptr)
        source = m_ActiveDepth;
    if (source == nullptr || destination == nullptr || source->colorSurface || destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-depth surfaces.");
        return;
    }
    AcquireWhenDue();
    VKImage* from = GetSurfaceImage(*static_cast<VKRenderSurface*>(source), m_ImageIndex);
    // Vulkan resolves colour images only: multisampled depth is copied to a depth of its own count.
    if (from != nullptr && from->GetSampleCount() > VK_SAMPLE_COUNT_1_BIT)
    {
        VKImage* to = GetSurfaceImage(*static_cast<VKRenderSurface*>(destination), m_ImageIndex);
        // 4 samples into 4 go on and are copied as they are; 4 into 1 end here with a warning.
        // Without this test CopySurfaceImage would choose a resolve for 4 into 1, which is meant
        // for colour.
        if (to == nullptr || to->GetSampleCount() != from->GetSampleCount())
        {
            WarningString("RenderTexture: Resolving multi-sampled depth into a surface of another sample count.");
            return;
        }
    }
    CopySurfaceImage(from, GetSurfaceImage(*static_cast<VKRenderSurface*>(destination), m_ImageIndex));
}

// Does the work for both resolve functions. The images are checked in full before the pass is
// left, so a refused call does not split the pass being recorded.
void VKGfxDevice::CopySurfaceImage(VKImage* from, VKImage* to)
{
    if (from == nullptr || to == nullptr || from == to)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    const Extent3D& fromExtent = from->GetExtent();
    const Extent3D& toExtent = to->GetExtent();
    // Vulkan resolves and copies only between images of one format and, here, one size.
    if (from->GetViewFormat() != to->GetViewFormat() || fromExtent.width != toExtent.width || fromExtent.height != toExtent.height)
    {
        WarningString("RenderTexture: Resolving surfaces of different sizes or formats.");
        return;
    }
    // A resolve writes single samples and a copy keeps the sample count, so a multi-sampled
    // destination is filled only from a source of its own count.
    const bool resolves = from->GetSampleCount() > VK_SAMPLE_COUNT_1_BIT && to->GetSampleCount() == VK_SAMPLE_COUNT_1_BIT;
    // By sample count: 4 to 1 resolves, 4 to 4 and 1 to 1 copy, while 1 to 4 and 8 to 4 are
    // refused here.
    if (!resolves && from->GetSampleCount() != to->GetSampleCount())
    {
        WarningString("RenderTexture: Resolving into a multi-sampled surface of another sample count.");
        return;
    }
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    if (m_Current == nullptr)
        return;
    // Steps out of the pass and returns the setup needed to go back into it. Each call must be
    // matched by ReturnToPassAfterTransfer, so no early return may stand between the two.
    const RenderPassSetup setup = LeavePassForTransfer();
    if (resolves)
        m_Current->ResolveImage(*from, *to, 0, 0);
    else
        m_Current->CopyImageRegion(*from, 0, 0, VkOffset3D{0, 0, 0}, Extent3D{fromExtent.width, fromExtent.height, 1}, *to, 0, 0, VkOffset3D{0, 0, 0});
    // Both images are marked with the fence value of the command buffer holding the copy, so that
    // their destruction can wait until the GPU has passed it.
    from->Stamp(m_Current->GetFenceValue());
    to->Stamp(m_Current->GetFenceValue());
    ReturnToPassAfterTransfer(setup);
}

// ---------------------------------------------------------------------------------------------
// Vertex and index buffers.

GfxBuffer* VKGfxDevice::CreateGpuBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    Mutex::AutoLock lock(m_ResourceLock);
    VKGfxBuffer* buffer = TOVAN_NEW(VKGfxBuffer, kMemGfxDevice)(*m_Buffers, desc, initialData, nullptr);
    // An id of 0 means the buffer is not reachable as a compute buffer. The registered pointer
    // leads into this object, so DeleteGpuBuffer has to take it out again.
    if (desc.bufferId != 0)
        m_Images->RegisterComputeBuffer(uint32_t(desc.bufferId), &buffer->GetGpuBuffer());
    return buffer;
}

void VKGfxDevice::UpdateGpuBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr || data == nullptr)
        return;
    Mutex::AutoLock lock(m_ResourceLock);
    // A copy may be recorded, which Vulkan allows only outside a render pass.
    EnterRecordingMode(kVKRecordingOutsidePass);
    static_cast<VKGfxBuffer*>(buffer)->GetGpuBuffer().SetData(data, m_Current, 0, 0);
}

// Takes no lock and records nothing, and the size is not used. A write begun here is closed by
// EndBufferWrite on the same buffer; a null buffer gives null.
void* VKGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t)
{
    return buffer != nullptr ? static_cast<VKGfxBuffer*>(buffer)->GetGpuBuffer().BeginWrite(offset) : nullptr;
}

void VKGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<VKGfxBuffer*>(buffer)->GetGpuBuffer().EndWrite();
}

void VKGfxDevice::DeleteGpuBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    Mutex::AutoLock lock(m_ResourceLock);
    // Unregistered before the delete: the description holding the id is still readable, and the id
    // cannot lead to a freed buffer.
    if (buffer->GetDesc().bufferId != 0)
        m_Images->UnregisterComputeBuffer(uint32_t(buffer->GetDesc().bufferId));
    VKGfxBuffer* vulkan = static_cast<VKGfxBuffer*>(buffer);
    TOVAN_DELETE(vulkan, kMemGfxDevice);
}

// The whole-texture uploads all end here and differ only in dimension, layer count and extent. An
// empty extent or no layers returns before the pass is left. A mip count below 1 is taken as 1.
void VKGfxDevice::UploadWholeTexture(TextureID texture, const TextureUploadDesc& upload, int32_t dimension, uint32_t layers, const Extent3D& extent)
{
    if (extent.width == 0 || extent.height == 0 || extent.depth == 0 || layers == 0)
        return;
    Mutex::AutoLock lock(m_ResourceLock);
    // Copies are recorded outside a render pass.
    EnterRecordingMode(kVKRecordingOutsidePass);
    // Makes the entry for an id not seen before, so an upload may be the first call for a texture.
    // UploadTextureSubData2D only looks the id up and reports an unknown one.
    VKTexture* vulkan = m_Images->GetOrCreateTexture(texture);
    if (vulkan == nullptr || m_Current == nullptr)
        return;
    const GfxFormat format = GfxFormat(upload.graphicsFormat);
    // The faces or slices follow one another, each with its mips.
    VKTextureData data;
    data.bytes = upload.data;
    data.size = upload.dataSize;
    data.count = layers;
    (void)vulkan->CreateImage(*m_Current, dimension, data, extent, GetTextureFormatOfGfxFormat(format), IsSRGBFormat(format) ? 1 : 0,
        uint32_t(std::max(upload.mipCount, 1)));
}

void VKGfxDevice::UploadTexture2D(TextureID texture, const TextureUploadDesc& upload)
{
    // Tested while still signed: cast to uint32_t, a width of -1 would become 4294967295 and pass
    // the zero test in UploadWholeTexture.
    if (upload.width <= 0 || upload.height <= 0)
        return;
    UploadWholeTexture(texture, upload, kVKDimension2D, 1, Extent3D{uint32_t(upload.width), uint32_t(upload.height), 1});
}

void VKGfxDevice::UploadTextureCube(TextureID texture, const TextureUploadDesc& upload)
{
    if (upload.width <= 0)
        return;
    // Cube faces are square, so the width serves for both sides and the upload's height is not
    // read. The six faces are the layers.
    UploadWholeTexture(texture, upload, kVKDimensionCube, 6, Extent3D{uint32_t(upload.width), uint32_t(upload.width), 1});
}

void VKGfxDevice::UploadTexture3D(TextureID texture, const TextureUploadDesc& upload)
{
    if (upload.width <= 0 || upload.height <= 0 || upload.depth <= 0)
        return;
    // A volume's depth belongs to its extent and it has a single layer. For the 2D array below,
    // the same field counts layers and the extent's depth stays 1.
    UploadWholeTexture(texture, upload, kVKDimension3D, 1, Extent3D{uint32_t(upload.width), uint32_t(upload.height), uint32_t(upload.depth)});
}

void VKGfxDevice::UploadTexture2DArray(TextureID texture, const TextureUploadDesc& upload)
{
    if (upload.width <= 0 || upload.height <= 0 || upload.depth <= 0)
        return;
    UploadWholeTexture(texture, upload, kVKDimension2DArray, uint32_t(upload.depth), Extent3D{uint32_t(upload.width), uint32_t(upload.height), 1});
}

void VKGfxDevice::UploadTextureCubeArray(TextureID texture, const TextureUploadDesc& upload)
{
    if (upload.width <= 0 || upload.depth <= 0)
        return;
    // The depth field counts cubes and Vulkan counts faces, so 2 cubes make 12 layers.
    UploadWholeTexture(texture, upload, kVKDimensionCubeArray, uint32_t(upload.depth) * 6, Extent3D{uint32_t(upload.width), uint32_t(upload.width), 1});
}

void VKGfxDevice::UploadTextureSubData2D(TextureID texture, const TextureSubUploadDesc& upload)
{
    Mutex::AutoLock lock(m_ResourceLock);
    VKTexture* vulkan = m_Images->FindTexture(texture);
    if (vulkan == nullptr)
    {
        ErrorStringFormat("Texture region update of texture %d, which the device does not know", int32_t(texture));
        return;
    }
    const GfxFormat format = GfxFormat(upload.graphicsFormat);
    VKTextureRegion region;
    region.bytes = upload.data;
    region.size = upload.dataSize;
    region.textureFormat = GetTextureFormatOfGfxFormat(format);
    region.colorSpace = IsSRGBFormat(format) ? 1 : 0;
    region.mip = upload.mipLevel;
    region.x = upload.x;
    region.y = upload.y;
    region.width = upload.width;
    region.height = upload.height;
    // A refused rectangle does not end the current render pass; copies are recorded outside one.
    if (!vulkan->CanUpdate(region))
        return;
    EnterRecordingMode(kVKRecordingOutsidePass);
    if (m_Current == nullptr)
        return;
    (void)vulkan->Update(*m_Current, region);
}

void VKGfxDevice::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    Mutex::AutoLock lock(m_ResourceLock);
    // Creates the entry when needed, so sampler settings may arrive before the first upload.
    VKTexture* vulkan = m_Images->GetOrCreateTexture(texture);
    if (vulkan != nullptr)
        vulkan->SetSamplerFromSettings(params);
}

void VKGfxDevice::GenerateMips(TextureID texture)
{
    Mutex::AutoLock lock(m_ResourceLock);
    VKTexture* vulkan = m_Images->FindTexture(texture);
    VKImage* image = vulkan != nullptr ? vulkan->GetImage() : nullptr;
    // With a single mip there is nothing to generate, and returning here leaves the current pass
    // alone.
    if (image == nullptr || image->GetMipCount() < 2)
        return;
    if (RecordingCommandBuffer() == nullptr)
        return;
    // The first lookup only served the checks. The image is asked for again with the command
    // buffer that will use it, once that buffer is known to exist.
    image = vulkan->GetImage(*m_Current);
    // Pending clears and the pass rendering into mip 0 are recorded first.
    const RenderPassSetup setup = LeavePassForTransfer();
    m_RenderPassState->AddImageNeedingMips(*m_Current, image);
    ReturnToPassAfterTransfer(setup);
}

namespace
{
// The mip's size in one axis, for a mip that exists.
uint32_t MipSize(uint32_t size, int32_t mip) { return std::max(size >> mip, 1u); }

// True when the rectangle lies wholly within an existing mip of an existing layer and is not
// empty. Layer and mip are tested first, because MipSize is valid only for a mip that exists. Mip
// 2 of an image 100 wide is 25 wide, so x 20 with width 5 fits and with width 6 does not.
bool RegionInside(const VKImage& image, int32_t element, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (element < 0 || uint32_t(element) >= image.GetLayerCount() || mip < 0 || uint32_t(mip) >= image.GetMipCount() || x < 0 || y < 0 ||
        width <= 0 || height <= 0)
        return false;
    const Extent3D& extent = image.GetExtent();
    // Added in 64 bits, since x and width near the top of int32_t would overflow and could then
    // seem to fit.
    return int64_t(x) + width <= int64_t(MipSize(extent.width, mip)) && int64_t(y) + height <= int64_t(MipSize(extent.height, mip));
}

// Block-compressed images are copied by whole blocks: the rectangle, already inside the mip,
// starts on a block corner and is whole blocks wide and high unless it ends at the mip's edge.
bool RegionOnBlocks(const VKImage& image, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height)
{
    uint32_t blockWidth = 1, blockHeight = 1;
    GetVkFormatBlockExtent(image.GetViewFormat(), blockWidth, blockHeight);
    // Formats that are not block-compressed have blocks of 1 by 1, on which every rectangle fits.
    if (blockWidth <= 1 && blockHeight <= 1)
        return true;
    const Extent3D& extent = image.GetExtent();
    // With blocks 4 wide in a mip 10 wide, start 4 size 4 passes, and start 8 size 2 passes
    // because it ends at the edge. Start 4 size 2 fails, and start 2 fails whatever its size.
    const auto onBlocks = [](uint32_t start, uint32_t size, uint32_t block, uint32_t mipSize) {
        return start % block == 0 && (size % block == 0 || start + size == mipSize);
    };
    return onBlocks(uint32_t(x), uint32_t(width), blockWidth, MipSize(extent.width, mip)) &&
           onBlocks(uint32_t(y), uint32_t(height), blockHeight, MipSize(extent.height, mip));
}
}

// Finds both images and makes sure there is a command buffer for the copy. It returns false,
// without a warning of its own, when either image is missing or both are the same one. The two
// outputs are written even then, so they may be used only after true. Callers hold m_ResourceLock.
bool VKGfxDevice::BeginTextureCopy(TextureID source, TextureID destination, VKImage*& from, VKImage*& to)
{
    VKTexture* sourceTexture = m_Images->FindTexture(source);
    VKTexture* destinationTexture = m_Images->FindTexture(destination);
    from = sourceTexture != nullptr ? sourceTexture->GetImage() : nullptr;
    to = destinationTexture != nullptr ? destinationTexture->GetImage() : nullptr;
    if (from == nullptr || to == nullptr || from == to)
        return false;
    if (RecordingCommandBuffer() == nullptr)
        return false;
    // Taken again for the command buffer the copy goes into, which stamps both.
    from = sourceTexture->GetImage(*m_Current);
    to = destinationTexture->GetImage(*m_Current);
    return true;
}

void VKGfxDevice::CopyTexture(TextureID source, TextureID destination)
{
    Mutex::AutoLock lock(m_ResourceLock);
    VKImage* from = nullptr;
    VKImage* to = nullptr;
    if (!BeginTextureCopy(source, destination, from, to))
        return;
    const Extent3D& a = from->GetExtent();
    const Extent3D& b = to->GetExtent();
    // A whole-texture copy does not scale or skip mips, so both shapes must agree exactly. Formats
    // are not compared here, since CopyOrBlitImage may convert between them.
    if (a.width != b.width || a.height != b.height || a.depth != b.depth || from->GetMipCount() != to->GetMipCount() ||
        from->GetLayerCount() != to->GetLayerCount())
    {
        WarningString("CopyTexture: the textures differ in size, mip count or element count");
        return;
    }
    const RenderPassSetup setup = LeavePassForTransfer();
    // A result of 0 is the failure case. The pass has been left by then, so it is returned to
    // either way.
    if (m_Current->CopyOrBlitImage(*from, *to) == 0)
        WarningString("CopyTexture: the formats can neither be copied nor converted into one another");
    ReturnToPassAfterTransfer(setup);
}

// Expressed as a region covering the whole source mip from its origin, so that CopyTextureRegion
// does the checks and the recording. The destination mip has to be at least that large.
void VKGfxDevice::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip)
{
    TextureCopyRegion region = {};
    region.source = source;
    region.sourceElement = sourceElement;
    region.sourceMip = sourceMip;
    region.destination = destination;
    region.destinationElement = destinationElement;
    region.destinationMip = destinationMip;
    {
        // The enclosing braces end this lock before CopyTextureRegion takes the same mutex.
        Mutex::AutoLock lock(m_ResourceLock);
        VKTexture* texture = m_Images->FindTexture(source);
        const VKImage* image = texture != nullptr ? texture->GetImage() : nullptr;
        if (image == nullptr || sourceMip < 0 || uint32_t(sourceMip) >= image->GetMipCount())
            return;
        // For a source of 256 by 128, mip 2 gives a region of 64 by 32. A mip that does not exist
        // was refused above, as the shift needs a valid one.
        region.width = int32_t(MipSize(image->GetExtent().width, sourceMip));
        region.height = int32_t(MipSize(image->GetExtent().height, sourceMip));
    }
    CopyTextureRegion(region);
}

void VKGfxDevice::CopyTextureRegion(const TextureCopyRegion& region)
{
    Mutex::AutoLock lock(m_ResourceLock);
    VKImage* from = nullptr;
    VKImage* to = nullptr;
    if (!BeginTextureCopy(region.source, region.destination, from, to))
        return;
    if (!RegionInside(*from, region.sourceElement, region.sourceMip, region.sourceX, region.sourceY, region.width, region.height) ||
        !RegionInside(*to, region.destinationElement, region.destinationMip, region.destinationX, region.destinationY, region.width, region.height))
    {
        WarningString("CopyTexture: the region does not lie inside the source and the destination");
        return;
    }
    // Depends on the test before it: only coordinates known to lie inside the mip may be cast to
    // unsigned and compared with its edge. Each side is checked against its own block size, as the
    // two formats can differ.
    if (!RegionOnBlocks(*from, region.sourceMip, region.sourceX, region.sourceY, region.width, region.height) ||
        !RegionOnBlocks(*to, region.destinationMip, region.destinationX, region.destinationY, region.width, region.height))
    {
        WarningString("CopyTexture: the region of a compressed texture must start on a block and cover whole blocks or reach the mip's edge");
        return;
    }
    const RenderPassSetup setup = LeavePassForTransfer();
    if (m_Current->CopyOrBlitImageRegion(*from, region.sourceElement, region.sourceMip, VkOffset3D{region.sourceX, region.sourceY, 0},
            Extent3D{uint32_t(region.width), uint32_t(region.height), 1}, *to, region.destinationElement, region.destinationMip,
            VkOffset3D{region.destinationX, region.destinationY, 0}) == 0)
        WarningString("CopyTexture: the formats can neither be copied nor converted into one another");
    ReturnToPassAfterTransfer(setup);
}

// Chooses between three kinds: a worker device makes its own, a device without a geometry ring
// gets the general one built on device buffers, and otherwise vertices go into the ring. The ring
// version receives the fence value by address, so it sees later values too, and the device has to
// outlive it.
DynamicVBO* VKGfxDeviceBase::CreateDynamicVBO()
{
    if (m_JobMain != nullptr)
        return CreateWorkerDynamicVBO();
    if (m_GeometryRing == nullptr)
        return new DeviceBufferDynamicVBO(*this, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true);
    // The base device deletes its dynamic vertex buffer with delete.
    VKDynamicVBO* vbo = new VKDynamicVBO(*m_GeometryRing, &m_FenceValue, m_DefaultVertexBuffer, m_DefaultVertexOffset,
        &DrawDynamicChunk, this);
    vbo->SetGeometryJobDevice(this);
    return vbo;
}

void VKGfxDevice::DeleteTexture(TextureID texture)
{
    Mutex::AutoLock lock(m_ResourceLock);
    m_Images->DeleteTexture(texture);
}

// A static function, to fit the allocator's plain function pointer. The argument is the
// finishContext set in the constructor and must be this very class, as the cast is not checked.
void VKGfxDevice::FinishForBufferRead(void* device) { static_cast<VKGfxDevice*>(device)->FinishRendering(); }

void VKGfxDevice::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset)
{
    // An id that leads to no buffer makes this call and the three after it return before the
    // current pass is left.
    VKGpuBuffer* gpu = FindSharedComputeBuffer(buffer);
    if (gpu == nullptr || data == nullptr)
        return;
    EnterRecordingMode(kVKRecordingOutsidePass);
    gpu->SetData(data, m_Current, size, offset);
}

void VKGfxDevice::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset)
{
    VKGpuBuffer* gpu = FindSharedComputeBuffer(buffer);
    if (gpu == nullptr)
        return;
    EnterRecordingMode(kVKRecordingOutsidePass);
    // The allocator may call back into FinishForBufferRead from here, so the caller can be held up
    // until the GPU has finished the recorded work.
    gpu->GetData(destination, size, offset, m_Current);
}

void VKGfxDevice::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    VKGpuBuffer* gpu = FindSharedComputeBuffer(buffer);
    if (gpu == nullptr)
        return;
    EnterRecordingMode(kVKRecordingOutsidePass);
    gpu->SetCounterValue(value, m_Current);
}

void VKGfxDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    VKGpuBuffer* from = FindSharedComputeBuffer(source);
    VKGpuBuffer* to = FindSharedComputeBuffer(destination);
    if (from == nullptr || to == nullptr)
        return;
    // Left only once both buffers are found, since the count is copied by a transfer command that
    // Vulkan does not allow within a pass.
    EnterRecordingMode(kVKRecordingOutsidePass);
    from->CopyCount(*to, offset, m_Current);
}

// Makes no GPU buffers: it only hands out ids and notes the sizes. A count of 3 gives the ids 1, 2
// and 3, the same in every set, so an id has a meaning only together with its set.
void VKGfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferSet& buffers)
{
    if (count < 0 || count > kMaxComputeConstantBuffers)
    {
        ErrorStringFormat("CreateComputeConstantBuffers: %d buffers requested, at most %d are supported", count, kMaxComputeConstantBuffers);
        // After the report the call goes on with the clamped count, which keeps the loop within
        // the set's arrays.
        count = count < 0 ? 0 : kMaxComputeConstantBuffers;
    }
    buffers.count = count;
    for (int i = 0; i < count; ++i)
    {
        // Numbered from 1, because 0 is what DestroyComputeConstantBuffers writes into a slot it
        // empties.
        buffers.ids[i] = ComputeBufferID(i + 1);
        buffers.sizes[i] = sizes != nullptr ? sizes[i] : 0;
    }
}

void VKGfxDevice::DestroyComputeConstantBuffers(ComputeConstantBufferSet& buffers)
{
    // Clears every slot, not just the first count of them, as creating a smaller set leaves the
    // later slots as they were.
    for (ComputeBufferID& id : buffers.ids)
        id = 0;
    buffers.count = 0;
}

namespace
{
// Slot indices come from scripts: anything outside the slots is refused.
bool IsRandomWriteSlot(int index)
{
    if (index >= 0 && index < int(kVKRandomWriteTargetCount))
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}
}

void VKGfxDevice::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!IsRandomWriteSlot(index))
        return;
    VKTexture* found = m_Images->FindTexture(texture);
    // Stored even when the texture is unknown, so the slot does not go on naming the one set
    // before it.
    m_Graphics->SetRandomWriteTargetTexture(uint32_t(index), found);
    // Draws write it in the general layout, which no barrier inside a pass may move it to: it
    // goes there now, before the pass its draws go into begins.
    if (found == nullptr || m_RecordingMode == kVKRecordingInsidePass)
        return;
    // Recording is not inside a pass at this point, but there may be no command buffer yet; this
    // call takes one.
    EnterRecordingMode(kVKRecordingOutsidePass);
    VKImage* image = m_Current != nullptr ? found->GetImage(*m_Current) : nullptr;
    // Only an image with a storage view can be written by shaders. Naming all commands on both
    // sides makes the change wait for whatever used the image before, and makes whatever stage
    // uses it next wait for the change.
    if (image != nullptr && image->GetStorageView() != VK_NULL_HANDLE)
        m_Current->TransitionImage(*image, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
}

void VKGfxDevice::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!IsRandomWriteSlot(index))
        return;
    // Buffers have no layout, so unlike a texture nothing has to be recorded before the pass
    // begins.
    VKGpuBuffer* gpu = FindSharedComputeBuffer(buffer);
    m_Graphics->SetRandomWriteTargetBuffer(uint32_t(index), gpu);
}

void VKGfxDevice::ClearRandomWriteTargets() { m_Graphics->ClearRandomWriteTargets(); }
bool VKGfxDevice::HasRandomWriteTargets() { return m_Graphics->HasRandomWriteTargets(); }

void VKGfxDevice::CopyContextDataFrom(GfxDevice&)
{
    PrintConsole("vulkan: CopyContextDataFrom call is invalid on core device.\n");
}

void* VKGfxDevice::GetNativeGfxDevice() { return nullptr; }

// The caller hands its reference over with this call and should not use the object afterwards.
void VKGfxDevice::ReleaseAsyncCommandData(GfxRefCountedObject* data)
{
    // Released in submission order, after the work handed over before it.
    m_Executor->ReleaseObject(data);
}
