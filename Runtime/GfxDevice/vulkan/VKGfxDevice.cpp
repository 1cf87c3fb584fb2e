#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include <cstring>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
constexpr VulkanDeviceHooks kVulkanDeviceHookDefaults = {
    NULL_HOOK(VulkanDeviceHooks, depthAndStencilDisabled),
    NULL_HOOK(VulkanDeviceHooks, dispatchDeviceEvent),
};
VulkanDeviceHooks s_VulkanDeviceHooks = kVulkanDeviceHookDefaults;
const HookSlotName kVulkanDeviceHooksSlots[] = {
    HOOK_SLOT(VulkanDeviceHooks, depthAndStencilDisabled),
    HOOK_SLOT(VulkanDeviceHooks, dispatchDeviceEvent),
};
RegisterHookTable s_VulkanDeviceHooksRegistration("VulkanDeviceHooks", s_VulkanDeviceHooks, kVulkanDeviceHooksSlots, &kVulkanDeviceHookDefaults);

VKGfxDevice* s_MainVulkanDevice = nullptr;

const uint32_t kFrameFenceCount = 3;
const int32_t kDeviceEventInitialize = 0;
const int32_t kDeviceEventShutdown = 1;
const int32_t kStoreModeStore = 1;
const int32_t kStoreModeResolveInPass = 2;
const int32_t kStoreModeResolveAfter = 3;
const int32_t kDepthStoreDiscard = 3;
const VkPipelineStageFlags kColorOutputStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;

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
    void OnImageViewDestroyed(uint64_t view) override { m_Framebuffers.RemoveFramebuffersUsingView(VkImageView(view)); }
    void OnFramesRetired() override {}
    void OnBufferViewDestroyed(uint64_t) override {}

private:
    FramebufferCache& m_Framebuffers;
};

bool DepthAndStencilDisabled()
{
    return s_VulkanDeviceHooks.depthAndStencilDisabled();
}
}

VulkanDeviceHooks& GetVulkanDeviceHooks() { return s_VulkanDeviceHooks; }
VKGfxDevice* GetMainVulkanDevice() { return s_MainVulkanDevice; }

int32_t ChooseSwapChainSampleCount(int32_t requested, VkSampleCountFlags supported, bool quirk)
{
    if (requested < 2 || quirk)
        return 1;
    const int32_t count = int32_t(ToVkSampleCount(requested));
    if ((supported & VkSampleCountFlags(count)) != 0)
        return count;
    if (count == 2 && (supported & VK_SAMPLE_COUNT_4_BIT) != 0)
        return 4;
    int32_t halved = count / 2;
    while (halved > 1 && (supported & VkSampleCountFlags(halved)) == 0)
        halved /= 2;
    return halved > 1 ? halved : 1;
}

// ---------------------------------------------------------------------------------------------
// The recording part, shared with worker devices.

VKGfxDeviceBase::VKGfxDeviceBase(VKContext& context, FramebufferCache& framebuffers, VKRenderPassCache& passes, RenderStateCaches& states)
    : m_VKContext(context), m_States(states)
{
    m_Renderer = kGfxRendererVulkanType;
    m_RenderPassState = TOVAN_NEW(VKRenderPassState, kMemGfxDevice)(framebuffers, passes);
    ResetDeviceState();
}

VKGfxDeviceBase::~VKGfxDeviceBase()
{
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

DeviceBlendState* VKGfxDeviceBase::CreateBlendState(const GfxBlendStateDesc& desc) { return const_cast<VKBlendState*>(m_States.blend.FindOrCreate(desc)); }
DeviceDepthState* VKGfxDeviceBase::CreateDepthState(const GfxDepthStateDesc& desc) { return const_cast<VKDepthState*>(m_States.depth.FindOrCreate(desc)); }
DeviceStencilState* VKGfxDeviceBase::CreateStencilState(const GfxStencilStateDesc& desc) { return const_cast<VKStencilState*>(m_States.stencil.FindOrCreate(desc)); }
DeviceRasterState* VKGfxDeviceBase::CreateRasterState(const GfxRasterStateDesc& desc) { return const_cast<VKRasterState*>(m_States.raster.FindOrCreate(desc)); }

void VKGfxDeviceBase::SetViewport(const RectInt& rect) { m_Viewport = rect; }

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

void VKGfxDeviceBase::EnterRecordingMode(VKRecordingMode mode)
{
    if (m_Current != nullptr)
    {
        if (mode == m_RecordingMode)
            return;
        // Leaving the pass stores everything: what follows may read it.
        if (m_RecordingMode == kVKRecordingInsidePass)
            m_RenderPassState->FlushAndEnd(*m_Current, false, true, 0, kStoreModeResolveAfter);
        if (m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE && m_Current->GetMode() != kVKModePrimary)
            m_Current->End();
    }
    else
        m_Current = TakeCommandBufferForRecording();
    if (m_Current == nullptr)
        return;
    if (mode == kVKRecordingInsidePass)
    {
        if (m_RenderPassState->GetFrameImageIndex() == -1 && m_ImageIndex >= 0)
            m_RenderPassState->StartFrameTarget(m_FrameSetup, m_ImageIndex, kRenderTargetLoad, *m_Current);
        if (m_RenderPassState->IsBeginPending())
            m_RenderPassState->BeginNow(*m_Current);
    }
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(mode == kVKRecordingInsidePass ? kVKModeSecondaryInRenderPass : kVKModeSecondaryOutsideRenderPass,
            VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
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
    std::memset(static_cast<void*>(&m_BackBufferColorSurface), 0, sizeof(m_BackBufferColorSurface));
    std::memset(static_cast<void*>(&m_BackBufferDepthSurface), 0, sizeof(m_BackBufferDepthSurface));
    m_ViewListener = TOVAN_NEW(FramebufferViewListener, kMemGfxDevice)(*framebuffers);
    m_ViewListener->listenMask = 1u << kVKEventImageView;
    GetResourceListenerRegistry().Register(m_ViewListener, m_ViewListener->listenMask);
    m_ReleaseQueue = TOVAN_NEW(VKReleaseQueue, kMemGfxDevice)(context.device);
    SetMainReleaseQueue(m_ReleaseQueue);
    m_FenceValue = VKFencePool::Initialize(context.device, kFrameFenceCount);
    m_Buffers = TOVAN_NEW(VKBufferAllocator, kMemGfxDevice)(context.physicalDevice, context.device, m_ReleaseQueue);
    m_Images = TOVAN_NEW(VKImageManager, kMemGfxDevice)(context.physicalDevice, context.device, *m_Buffers, m_ReleaseQueue);
    m_SwapChain = TOVAN_NEW(VKSwapChain, kMemGfxDevice)(context, *m_Images);

    AttachSurfaceToSwapChain(m_BackBufferColorSurface, m_SwapChain);
    UseSurfaceAsBackBufferDepth(m_BackBufferDepthSurface);
    m_BackBufferColor = &m_BackBufferColorSurface;
    m_BackBufferDepth = &m_BackBufferDepthSurface;
    BuildBackBufferSetup();

    m_Primary = TakeFrameCommandBuffer();
    m_Executor = TOVAN_NEW(VKTaskExecutor, kMemGfxDevice)(m_SwapChain, context, graphicsJobs ? kVKExecutorThreaded : kVKExecutorDirect, nullptr);
    m_Executor->Start();
    m_Executor->SetCommandBuffer(m_Primary);
    EnterRecordingMode(kVKRecordingOutsidePass);

    s_VulkanDeviceHooks.dispatchDeviceEvent(kDeviceEventInitialize, kGfxRendererVulkanType);
    // Graphics jobs record on worker devices; each has its own render-pass state over the shared caches.
    if (graphicsJobs)
        for (int32_t i = 0; i < workerDeviceCount; ++i)
            m_Workers.push_back(TOVAN_NEW(VKGfxDeviceBase, kMemGfxDevice)(context, *framebuffers, *passes, *states));
}

VKGfxDevice::~VKGfxDevice()
{
    s_VulkanDeviceHooks.dispatchDeviceEvent(kDeviceEventShutdown, kGfxRendererVulkanType);
    if (m_Current != nullptr)
        m_RenderPassState->FlushAndEnd(*m_Current, true, false, 0, 0);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Flush();
    m_Executor->Shutdown();
    vkQueueWaitIdle(m_OwnContext.graphicsQueue);
    TOVAN_DELETE(m_Executor, kMemGfxDevice);
    VKFencePool::DestroyAll(m_OwnContext.device);
    RetireCompletedWork();
    ReleaseBaseResources();
    ReleaseImmediateAndDefaultBuffers();

    ReleaseVKSurface(m_BackBufferColorSurface);
    ReleaseVKSurface(m_BackBufferDepthSurface);
    for (VKGfxDeviceBase* worker : m_Workers)
        TOVAN_DELETE(worker, kMemGfxDevice);
    m_Workers.clear();
    // Every command buffer is idle now: the retired ones as well as the free ones.
    for (const Retired<VKCommandBuffer*>& retired : m_RetiredFrameBuffers)
        m_FreeFrameBuffers.push_back(retired.item);
    for (const Retired<VKCommandBuffer*>& retired : m_RetiredJobBuffers)
        m_FreeJobBuffers.push_back(retired.item);
    for (const Retired<VkSemaphore>& retired : m_RetiredSemaphores)
        m_FreeSemaphores.push_back(retired.item);
    if (m_Current != nullptr && m_Current != m_Primary)
        m_FreeJobBuffers.push_back(m_Current);
    m_FreeFrameBuffers.push_back(m_Primary);
    for (VKCommandBuffer* buffer : m_FreeFrameBuffers)
        TOVAN_DELETE(buffer, kMemGfxDevice);
    for (VKCommandBuffer* buffer : m_FreeJobBuffers)
        TOVAN_DELETE(buffer, kMemGfxDevice);
    for (VkSemaphore semaphore : m_FreeSemaphores)
        vkDestroySemaphore(m_OwnContext.device, semaphore, nullptr);

    TOVAN_DELETE(m_SwapChain, kMemGfxDevice);
    m_ReleaseQueue->ReleaseAll();
    TOVAN_DELETE(m_Images, kMemGfxDevice);
    m_ReleaseQueue->ReleaseAll();
    TOVAN_DELETE(m_Buffers, kMemGfxDevice);
    TOVAN_DELETE(m_RenderPassState, kMemGfxDevice);
    m_RenderPassState = nullptr;
    GetResourceListenerRegistry().Unregister(m_ViewListener);
    TOVAN_DELETE(m_ViewListener, kMemGfxDevice);
    TOVAN_DELETE(m_Framebuffers, kMemGfxDevice);
    TOVAN_DELETE(m_Passes, kMemGfxDevice);
    TOVAN_DELETE(&m_States, kMemGfxDevice);
    SetMainReleaseQueue(nullptr);
    TOVAN_DELETE(m_ReleaseQueue, kMemGfxDevice);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    s_MainVulkanDevice = nullptr;
    DestroyVulkanContext();
}

GfxDevice* CreateVKGfxDevice()
{
    VKContext* context = InitializeVulkanContext();
    if (context == nullptr)
        return nullptr;
    FillVulkanGraphicsCaps(GetGraphicsCaps(), *context);
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    const bool graphicsJobs = hooks.graphicsJobsEnabled != nullptr && hooks.graphicsJobsEnabled();
    const int32_t processors = GetGfxDeviceCreationProcessorCount();
    FramebufferCache* framebuffers = TOVAN_NEW(FramebufferCache, kMemGfxDevice)(context->device);
    VKRenderPassCache* passes = TOVAN_NEW(VKRenderPassCache, kMemGfxDevice)(context->device);
    RenderStateCaches* states = TOVAN_NEW(RenderStateCaches, kMemGfxDevice)();
    return TOVAN_NEW(VKGfxDevice, kMemGfxDevice)(*context, graphicsJobs, (processors > 0 ? processors : 1) + 1, framebuffers, passes, states);
}

// ---------------------------------------------------------------------------------------------
// Command buffers and their recycling.

VKCommandBuffer* VKGfxDevice::TakeFrameCommandBuffer()
{
    VKCommandBuffer* buffer = nullptr;
    if (!m_FreeFrameBuffers.empty())
    {
        buffer = m_FreeFrameBuffers.back();
        m_FreeFrameBuffers.pop_back();
    }
    else
        buffer = TOVAN_NEW(VKCommandBuffer, kMemGfxDevice)(m_OwnContext.device, uint32_t(m_OwnContext.queueFamilyIndex));
    buffer->Reset(m_FenceValue);
    return buffer;
}

VKCommandBuffer* VKGfxDevice::TakeCommandBufferForRecording()
{
    VKCommandBuffer* buffer = nullptr;
    m_JobBufferLock.Lock();
    if (!m_FreeJobBuffers.empty())
    {
        buffer = m_FreeJobBuffers.back();
        m_FreeJobBuffers.pop_back();
    }
    m_JobBufferLock.Unlock();
    if (buffer == nullptr)
        buffer = TOVAN_NEW(VKCommandBuffer, kMemGfxDevice)(m_OwnContext.device, uint32_t(m_OwnContext.queueFamilyIndex));
    buffer->Reset(m_FenceValue);
    return buffer;
}

VkSemaphore VKGfxDevice::TakeAcquireSemaphore()
{
    if (!m_FreeSemaphores.empty())
    {
        const VkSemaphore semaphore = m_FreeSemaphores.back();
        m_FreeSemaphores.pop_back();
        return semaphore;
    }
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    VK_REPORT_FAILURE(vkCreateSemaphore(m_OwnContext.device, &info, nullptr, &semaphore));
    return semaphore;
}

template <class T>
void VKGfxDevice::MoveCompleted(dynamic_array<Retired<T>>& retired, dynamic_array<T>& free, uint64_t completed)
{
    size_t done = 0;
    while (done < retired.size() && retired[done].fence <= completed)
        free.push_back(retired[done++].item);
    if (done > 0)
        retired.erase(retired.begin(), retired.begin() + done);
}

void VKGfxDevice::RetireCompletedWork()
{
    const uint64_t completed = VKFencePool::GetCompletedCount();
    m_ReleaseQueue->ReleaseCompleted();
    MoveCompleted(m_RetiredSemaphores, m_FreeSemaphores, completed);
    MoveCompleted(m_RetiredFrameBuffers, m_FreeFrameBuffers, completed);
    m_JobBufferLock.Lock();
    MoveCompleted(m_RetiredJobBuffers, m_FreeJobBuffers, completed);
    m_JobBufferLock.Unlock();
}

void VKGfxDevice::Flush()
{
    if (m_Current != nullptr && m_Current != m_Primary)
    {
        if (m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE)
            m_Current->End();
        m_Executor->ExecuteCommandBuffers(1, &m_Current);
        m_RetiredJobBuffers.push_back(Retired<VKCommandBuffer*>{m_FenceValue, m_Current});
    }
    m_Current = nullptr;
    m_RecordingMode = kVKRecordingNone;
}

void VKGfxDevice::SubmitPendingWork()
{
    const VKRecordingMode mode = m_RecordingMode;
    if (m_Current != nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    if (mode != kVKRecordingNone)
        EnterRecordingMode(mode);
}

void VKGfxDevice::FinishRendering()
{
    AcquireWhenDue();
    EnterRecordingMode(kVKRecordingOutsidePass);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Flush();
    vkQueueWaitIdle(m_OwnContext.graphicsQueue);
    EnterRecordingMode(kVKRecordingOutsidePass);
}

// ---------------------------------------------------------------------------------------------
// The frame cycle.

void VKGfxDevice::BuildBackBufferSetup()
{
    RenderSurfaceSetup setup;
    setup.color[0] = &m_BackBufferColorSurface;
    setup.colorCount = 1;
    setup.depth = m_BackBufferDepthSurface.depthKind != 0 ? &m_BackBufferDepthSurface : nullptr;
    MakeRenderPassFromRenderTargets(m_FrameSetup, setup);
}

void VKGfxDevice::AcquireWhenDue()
{
    if (m_ImageIndex == -2)
        AcquireNextImage();
}

bool VKGfxDevice::AcquireSwapChainImage()
{
    const VkSemaphore semaphore = TakeAcquireSemaphore();
    int32_t index = -1;
    if (!m_SwapChain->AcquireNextImage(semaphore, &index, nullptr))
    {
        m_FreeSemaphores.push_back(semaphore);
        m_ImageIndex = -1;
        return false;
    }
    m_ImageIndex = index;
    m_Executor->SetPresentWait(index, semaphore);
    m_RetiredSemaphores.push_back(Retired<VkSemaphore>{m_FenceValue, semaphore});
    return true;
}

void VKGfxDevice::PrepareRenderImageForFrame()
{
    // The previous contents do not matter (the frame starts with don't-care loads); waiting on
    // the colour-output stage chains the layout change to the acquire semaphore's wait.
    VKImage* image = m_SwapChain->GetRenderImage(m_ImageIndex);
    if (image != nullptr && image->GetLayout() != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL && m_Current != nullptr)
        m_Current->TransitionImage(*image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kColorOutputStage, kColorOutputStage);
    m_BackBufferColorSurface.loadAction = kRenderTargetDontCare;
    m_BackBufferDepthSurface.loadAction = kRenderTargetDontCare;
    if (m_Current != nullptr)
        m_RenderPassState->StartFrameTarget(m_FrameSetup, m_ImageIndex, kRenderTargetDontCare, *m_Current);
}

void VKGfxDevice::AcquireNextImage()
{
    m_Executor->Flush();
    m_Executor->ClearCommandBuffer();
    m_RetiredFrameBuffers.push_back(Retired<VKCommandBuffer*>{m_FenceValue, m_Primary});
    VKFencePool::RetireCompleted(m_OwnContext.device);
    RetireCompletedWork();
    m_Primary = TakeFrameCommandBuffer();
    m_Executor->SetCommandBuffer(m_Primary);
    AcquireSwapChainImage();
    EnterRecordingMode(kVKRecordingOutsidePass);
    if (m_ImageIndex >= 0)
        PrepareRenderImageForFrame();
}

void VKGfxDevice::PresentFrame()
{
    // Nothing rendered since the last present: there is still a frame to show, so acquire one.
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    int32_t storeMode = kStoreModeStore;
    if (m_BackBufferColorSurface.samples > 1)
        storeMode = SurfaceResolvesInRenderPass(m_BackBufferColorSurface) ? kStoreModeResolveInPass : kStoreModeResolveAfter;
    m_RenderPassState->FlushAndEnd(*m_Current, false, true, kDepthStoreDiscard, storeMode);
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    m_RecordingMode = kVKRecordingOutsidePass;
    if (storeMode == kStoreModeResolveAfter && m_BackBufferColorSurface.ownImage != nullptr && m_ImageIndex >= 0)
    {
        VKImage* target = GetSurfaceResolveImage(m_BackBufferColorSurface, m_ImageIndex);
        if (target != nullptr)
            m_Current->ResolveImage(*m_BackBufferColorSurface.ownImage, *target, 0, 0);
    }
    VKImage* image = m_ImageIndex >= 0 ? m_SwapChain->PrepareImageForPresent(*m_Current, m_ImageIndex) : nullptr;
    if (image != nullptr && image->GetLayout() != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
        m_Current->TransitionImage(*image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, kColorOutputStage | VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    Flush();
    const VkFence fence = VKFencePool::Acquire(m_OwnContext.device, &m_FenceValue);
    m_Executor->SubmitAndPresent(m_SwapChain, image != nullptr ? m_ImageIndex : -1, fence);
    m_ImageIndex = -2;
    m_RenderPassState->ForgetFrameTarget();
}

bool VKGfxDevice::IsValidState()
{
    return m_RenderPassState->GetFrameImageIndex() != -1 || m_ImageIndex == -2;
}

bool VKGfxDevice::ResetSwapChain(const VKSwapChainDescription& description)
{
    if (m_Current != nullptr)
        m_RenderPassState->FlushAndEnd(*m_Current, true, false, 0, 0);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Flush();
    if (m_ImageIndex == -2)
        VKFencePool::RetireCompleted(m_OwnContext.device);
    vkQueueWaitIdle(m_OwnContext.graphicsQueue);
    m_RenderPassState->ForgetFrameTarget();

    const bool created = m_SwapChain->Recreate(description, nullptr);
    if (created)
        AcquireSwapChainImage();
    else
        m_ImageIndex = -1;

    const int32_t width = int32_t(m_SwapChain->GetWidth());
    const int32_t height = int32_t(m_SwapChain->GetHeight());
    int32_t samples = 1;
    if (created && description.samples >= 2)
    {
        VkImageFormatProperties properties = {};
        vkGetPhysicalDeviceImageFormatProperties(m_OwnContext.physicalDevice, m_SwapChain->GetFormat(), VK_IMAGE_TYPE_2D,
            VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties);
        samples = ChooseSwapChainSampleCount(description.samples, properties.sampleCounts, GetGraphicsCaps().vk.qualcommSwapChainQuirk);
    }
    m_Primary->Reset(m_FenceValue);
    EnterRecordingMode(kVKRecordingOutsidePass);
    const int32_t depthKind = DepthAndStencilDisabled() ? 0 : 2;
    RecreateBackBufferDepth(m_BackBufferDepthSurface, *m_Current, *m_Images, width, height, depthKind, samples);
    SetBackBufferColor(m_BackBufferColorSurface, *m_Current, *m_Images, width, height, samples);
    BuildBackBufferSetup();
    if (m_ImageIndex >= 0)
        PrepareRenderImageForFrame();
    return created;
}

void VKGfxDevice::ResizeSwapChain(int32_t windowWidth, int32_t windowHeight)
{
    if (!m_SwapChain->IsCreated())
        return;
    VKSwapChainDescription description = m_SwapChain->GetDescription();
    description.windowWidth = windowWidth;
    description.windowHeight = windowHeight;
    ResetSwapChain(description);
}

bool InitializeOrResetSwapChain(const VKSwapChainDescription& description)
{
    PrintConsole("InitializeOrResetSwapChain %dx%d samples=%d\n", description.windowWidth, description.windowHeight, 1);
    VKGfxDevice* device = GetMainVulkanDevice();
    if (device == nullptr)
        return false;
    VKSwapChainDescription single = description;
    single.samples = 1;
    return device->ResetSwapChain(single);
}

// ---------------------------------------------------------------------------------------------
// Render targets, clears and surfaces.

void VKGfxDevice::SetRenderTargetsImpl(const RenderSurfaceSetup& setup)
{
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    const int count = setup.colorCount < 0 ? 0 : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount;
    m_ActiveColorCount = count;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_BackBufferIsTarget = count > 0 && setup.color[0] == &m_BackBufferColorSurface;

    RenderPassSetup pass;
    MakeRenderPassFromRenderTargets(pass, setup);
    // The back buffer's depth may not exist (disabled depth and stencil): the pass leaves it out.
    if (pass.depthAttachment >= 0 && pass.attachments[pass.depthAttachment].surface == &m_BackBufferDepthSurface &&
        m_BackBufferDepthSurface.depthKind == 0)
    {
        pass.attachments.erase(pass.attachments.begin() + pass.depthAttachment);
        pass.depthAttachment = -1;
    }
    // Another setup ends the pass being recorded (storing it); the same one keeps recording into it.
    const bool same = m_RenderPassState->IsSameSetup(pass);
    if (!same && m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    m_RenderPassState->SetRenderPassSetup(*m_Current, pass);
    if (!m_RenderPassState->IsInsidePass())
        m_RenderPassState->SetBeginPending(-1);
}

RenderSurfaceHandle VKGfxDevice::GetActiveRenderColorSurface(int index)
{
    if (index < 0 || index >= kMaxColorRenderTargets || m_ActiveColor[index] == nullptr)
        return index == 0 && m_ActiveColorCount > 0 ? m_BackBufferColor : nullptr;
    return m_ActiveColor[index];
}

RenderSurfaceHandle VKGfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth != nullptr ? m_ActiveDepth : m_BackBufferDepth;
}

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
        if (m_ActiveColor[i] != surface && m_ActiveDepth != surface)
            continue;
        // A bound surface goes: the back buffer becomes the target first.
        RenderSurfaceSetup setup;
        setup.color[0] = m_BackBufferColor;
        setup.colorCount = 1;
        setup.depth = m_BackBufferDepth;
        SetRenderTargets(setup);
        break;
    }
    ReleaseVKSurface(vulkan);
}

void VKGfxDevice::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface != nullptr)
        surface->loadAction = kRenderTargetDontCare;
}

void VKGfxDevice::CopyContextDataFrom(GfxDevice&)
{
    PrintConsole("vulkan: CopyContextDataFrom call is invalid on core device.\n");
}

void VKGfxDevice::ReleaseAsyncCommandData(GfxRefCountedObject* data)
{
    // Released in submission order, after the work handed over before it.
    m_Executor->ReleaseObject(data);
}

// ---------------------------------------------------------------------------------------------
// Read-back.

bool VKGfxDevice::CopyActiveColor(int x, int y, int width, int height, dynamic_array<uint8_t>& rgba)
{
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(GetActiveRenderColorSurface(0));
    VKImage* image = surface != nullptr ? GetSurfaceImage(*surface, m_ImageIndex) : nullptr;
    if (image == nullptr || width <= 0 || height <= 0)
        return false;
    const Extent3D& extent = image->GetExtent();
    // The engine's rectangles start at the bottom row; images at the top one.
    const int32_t top = int32_t(extent.height) - (y + height);
    if (x < 0 || top < 0 || uint32_t(x + width) > extent.width || uint32_t(top + height) > extent.height)
        return false;

    // Pending clears run and the pass stores before its image is copied; drawing afterwards loads it.
    const RenderPassSetup setup = m_RenderPassState->GetSetup();
    if (m_RecordingMode == kVKRecordingInsidePass)
        EnterRecordingMode(kVKRecordingOutsidePass);
    m_RenderPassState->FlushAndEnd(*m_Current, false, true, 0, kStoreModeResolveAfter);
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    m_RecordingMode = kVKRecordingOutsidePass;
    VKBufferResource* buffer = m_Current->ReadbackImage(*image, *m_Buffers, VkOffset3D{x, top, 0}, Extent3D{uint32_t(width), uint32_t(height), 1});
    FinishRendering();
    m_RenderPassState->SetRenderPassSetup(*m_Current, setup);
    m_RenderPassState->SetAllLoadActions(-1, kRenderTargetLoad);
    if (buffer == nullptr)
        return false;
    InvalidateMappedRange(m_OwnContext.device, buffer->GetMemory(), 0, VK_WHOLE_SIZE);
    const uint8_t* pixels = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
    const VkFormat format = image->GetViewFormat();
    const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
    const bool rgba8 = bgra || format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB;
    if (pixels == nullptr || !rgba8)
    {
        ReleaseWhenUnused(buffer);
        return false;
    }
    rgba.resize_uninitialized(size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* source = pixels + size_t(height - 1 - row) * size_t(width) * 4;
        uint8_t* destination = rgba.data() + size_t(row) * size_t(width) * 4;
        for (int column = 0; column < width; ++column)
        {
            destination[column * 4 + 0] = source[column * 4 + (bgra ? 2 : 0)];
            destination[column * 4 + 1] = source[column * 4 + 1];
            destination[column * 4 + 2] = source[column * 4 + (bgra ? 0 : 2)];
            destination[column * 4 + 3] = source[column * 4 + 3];
        }
    }
    ReleaseWhenUnused(buffer);
    return true;
}

bool VKGfxDevice::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba)
{
    if (rgba == nullptr)
        return false;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    if (!CopyActiveColor(x, y, width, height, pixels))
        return false;
    std::memcpy(rgba, pixels.data(), pixels.size());
    return true;
}

bool VKGfxDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    if (image.GetImageData() == nullptr || !CopyActiveColor(x, y, width, height, pixels))
        return false;
    ImageReference source(width, height, width * 4, TextureFormat::RGBA32, pixels.data());
    image.BlitImage(destinationX, destinationY, source, 0, kImageBlitCopy, false);
    return true;
}
