// The Vulkan device's frame cycle: which command buffer it records into and how, handing recorded
// work to the task executor, acquiring the next swap-chain image on first use, presenting, resetting
// the swap chain for the window, and recycling command buffers and semaphores by fence value.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const VkPipelineStageFlags kColorOutputStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
}

// Returns the requested count if the device supports it, otherwise the nearest usable one, with 1
// meaning no multisampling. Vulkan's sample-count bits equal the counts they stand for, so the
// count itself can be tested against the mask.
int32_t ChooseSwapChainSampleCount(int32_t requested, VkSampleCountFlags supported, bool quirk)
{
    // A request below 2, or the quirk, settles on one sample whatever the mask says.
    if (requested < 2 || quirk)
        return 1;
    const int32_t count = int32_t(ToVkSampleCount(requested));
    if ((supported & VkSampleCountFlags(count)) != 0)
        return count;
    // Two samples is the one request rounded up: halving it would lose multisampling altogether,
    // so 4 is tried first.
    if (count == 2 && (supported & VK_SAMPLE_COUNT_4_BIT) != 0)
        return 4;
    // Steps down by halves to a supported count. With 8 requested and a mask of 1 and 2, it tries
    // 4, then stops at 2; with a mask of only 1 it runs down to 1.
    int32_t halved = count / 2;
    while (halved > 1 && (supported & VkSampleCountFlags(halved)) == 0)
        halved /= 2;
    return halved > 1 ? halved : 1;
}

// ---------------------------------------------------------------------------------------------
// Command buffers and their recycling.

VKCommandBuffer* VKGfxDevice::TakeFrameCommandBuffer()
{
    // The free list is refilled by RetireCompletedWork, so a buffer found here belongs to a fence
    // value that has already completed. A new one is made only when the list is empty.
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

// The counterpart of TakeFrameCommandBuffer for the job buffers, whose free list is guarded by
// m_JobBufferLock. The lock covers only the pop; creating and resetting a buffer happen outside
// it.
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

// Reuses a semaphore that MoveCompleted has handed back, and creates one only when none is free.
// The caller must either retire it under a fence value or return it to the free list.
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

// Moves the finished front of a retired list to the free list and stops at the first unfinished
// entry, so entries must be appended in rising fence order. With fences 5, 6 and 8 and a completed
// count of 6, the first two move and 8 stays.
template <class T>
void VKGfxDevice::MoveCompleted(dynamic_array<Retired<T>>& retired, dynamic_array<T>& free, uint64_t completed)
{
    size_t done = 0;
    while (done < retired.size() && retired[done].fence <= completed)
        free.push_back(retired[done++].item);
    if (done > 0)
        retired.erase(retired.begin(), retired.begin() + done);
}

// The completed count is read once, so all the lists below are judged by the same value even if
// the GPU gets further meanwhile.
void VKGfxDevice::RetireCompletedWork()
{
    const uint64_t completed = VKFencePool::GetCompletedCount();
    GetResourceListenerRegistry().Notify5();
    m_ReleaseQueue->ReleaseCompleted();
    // No job records now: declarations made since the last retirement are found without a lock.
    if (m_Declarations != nullptr)
        m_Declarations->MergePending();
    MoveCompleted(m_RetiredSemaphores, m_FreeSemaphores, completed);
    MoveCompleted(m_RetiredFrameBuffers, m_FreeFrameBuffers, completed);
    MoveCompleted(m_RetiredJobCounters, m_FreeJobCounters, completed);
    // TakeCommandBufferForRecording pops from this free list under the same lock.
    m_JobBufferLock.Lock();
    MoveCompleted(m_RetiredJobBuffers, m_FreeJobBuffers, completed);
    m_JobBufferLock.Unlock();
}

// Hands the current buffer to the executor without submitting it, and leaves no current buffer and
// no recording mode. Whoever records next must enter a mode again, as RecordingCommandBuffer does.
// The rings go first so that their written ranges are reported before a submission that reads
// them.
void VKGfxDevice::Flush()
{
    FlushFrameRings();
    // The primary is not handed over, because the executor already holds it through
    // SetCommandBuffer. AcquireNextImage retires it when the next frame starts.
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

// Submits what has been recorded so far in the middle of a frame, without presenting, and then
// returns to the recording mode that was active before.
void VKGfxDevice::SubmitPendingWork()
{
    const VKRecordingMode mode = m_RecordingMode;
    // A render pass has to end in the primary command buffer it began in, so any open pass is left
    // before the submission.
    if (m_Current != nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    if (mode != kVKRecordingNone)
        EnterRecordingMode(mode);
}

// Blocks until the GPU has finished everything recorded so far, then opens a new recording so the
// caller can carry on.
void VKGfxDevice::FinishRendering()
{
    AcquireWhenDue();
    EnterRecordingMode(kVKRecordingOutsidePass);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    // vkQueueWaitIdle covers only work that has already reached the queue, so the executor is
    // flushed before the wait.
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
    // A back buffer without depth passes null, so the render pass gets no depth attachment.
    setup.depth = m_BackBufferDepthSurface.depthKind != 0 ? &m_BackBufferDepthSurface : nullptr;
    MakeRenderPassFromRenderTargets(m_FrameSetup, setup);
    // Rebinds only while the back buffer is the current target; another render target in use stays
    // bound.
    if (m_BackBufferIsTarget)
        m_Graphics->SetRenderTargets(m_FrameSetup);
}

// The image index has three states: -2 means none acquired since the last present, -1 that
// acquiring failed, and 0 or more is the acquired image. Only -2 triggers an acquire here, so a
// failure is not retried on every call within the same frame.
void VKGfxDevice::AcquireWhenDue()
{
    if (m_ImageIndex == -2)
        AcquireNextImage();
}

// The acquire comes first because it replaces the primary buffer and enters a recording mode
// itself. The second check covers a Flush that left no current buffer in the middle of a frame.
VKCommandBuffer* VKGfxDevice::RecordingCommandBuffer()
{
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    return m_Current;
}

bool VKGfxDevice::AcquireSwapChainImage()
{
    const VkSemaphore semaphore = TakeAcquireSemaphore();
    int32_t index = -1;
    if (!m_SwapChain->AcquireNextImage(semaphore, &index, nullptr))
    {
        // Nothing will wait on this semaphore, so it can go straight back to the free list instead
        // of being retired.
        m_FreeSemaphores.push_back(semaphore);
        SetSwapChainImage(-1);
        return false;
    }
    SetSwapChainImage(index);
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

// Starts a new frame: the old primary is detached and retired, finished work is recycled, and a
// new primary is installed before the image is acquired. Recycling comes before
// TakeFrameCommandBuffer so that a buffer which has just completed can be reused.
void VKGfxDevice::AcquireNextImage()
{
    m_Executor->Flush();
    // With jobs the written ranges stay listed into the next frame (every submission flushes them).
    if (m_GraphicsJobs)
        m_FlushList->StartFrame();
    m_Executor->ClearCommandBuffer();
    m_RetiredFrameBuffers.push_back(Retired<VKCommandBuffer*>{m_FenceValue, m_Primary});
    VKFencePool::RetireCompleted(m_OwnContext.device);
    RetireCompletedWork();
    m_Primary = TakeFrameCommandBuffer();
    m_Executor->SetCommandBuffer(m_Primary);
    AcquireSwapChainImage();
    EnterRecordingMode(kVKRecordingOutsidePass);
    // After a failed acquire the frame is still recorded, but without a swap-chain image;
    // PresentFrame then passes -1 to the executor.
    if (m_ImageIndex >= 0)
        PrepareRenderImageForFrame();
}

void VKGfxDevice::PresentFrame()
{
    // Nothing rendered since the last present: there is still a frame to show, so acquire one.
    AcquireWhenDue();
    if (m_Current == nullptr)
        EnterRecordingMode(kVKRecordingOutsidePass);
    // A single-sampled back buffer is simply stored. A multisampled one is resolved by the render
    // pass where the surface allows it, otherwise by an explicit resolve after the pass.
    int32_t storeMode = kVKStoreColor;
    if (m_BackBufferColorSurface.samples > 1)
        storeMode = SurfaceResolvesInRenderPass(m_BackBufferColorSurface) ? kVKResolveInPass : kVKResolveAfterPass;
    m_RenderPassState->FlushAndEnd(*m_Current, false, true, kVKDiscardDepth, storeMode);
    // The resolve and the layout change below must be recorded outside a render pass, so a buffer
    // of that kind is opened if ending the pass left none open.
    if (m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(kVKModeSecondaryOutsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    m_RecordingMode = kVKRecordingOutsidePass;
    if (storeMode == kVKResolveAfterPass && m_BackBufferColorSurface.ownImage != nullptr && m_ImageIndex >= 0)
    {
        VKImage* target = GetSurfaceResolveImage(m_BackBufferColorSurface, m_ImageIndex);
        if (target != nullptr)
            m_Current->ResolveImage(*m_BackBufferColorSurface.ownImage, *target, 0, 0);
    }
    VKImage* image = m_ImageIndex >= 0 ? m_SwapChain->PrepareImageForPresent(*m_Current, m_ImageIndex) : nullptr;
    // The source stages include transfer as well as colour output, since the last write to the
    // image may have been a copy or resolve rather than a pass.
    if (image != nullptr && image->GetLayout() != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
        m_Current->TransitionImage(*image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, kColorOutputStage | VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    Flush();
    const VkFence fence = VKFencePool::Acquire(m_OwnContext.device, &m_FenceValue);
    m_Executor->SubmitAndPresent(m_SwapChain, image != nullptr ? m_ImageIndex : -1, fence);
    // Marks the next image as due, so the next recording acquires it.
    SetSwapChainImage(-2);
    m_RenderPassState->ForgetFrameTarget();
}

// Only -1 counts as having no image; -2 still reports a valid state, because an image can be
// acquired on demand. The atomic flag lets IsValidState answer without reading m_ImageIndex.
void VKGfxDevice::SetSwapChainImage(int32_t index)
{
    m_ImageIndex = index;
    m_HasSwapChainImage.store(index != -1, std::memory_order_release);
}

bool VKGfxDevice::IsValidState()
{
    return m_HasSwapChainImage.load(std::memory_order_acquire);
}

// Ends and submits all recorded work, waits for the GPU, recreates the swap chain and then
// rebuilds the back-buffer surfaces to match. The result tells whether the swap chain was created,
// even if acquiring its first image failed.
bool VKGfxDevice::ResetSwapChain(const VKSwapChainDescription& description)
{
    if (m_Current != nullptr)
        m_RenderPassState->FlushAndEnd(*m_Current, true, false, 0, 0);
    Flush();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Flush();
    if (m_ImageIndex == -2)
        VKFencePool::RetireCompleted(m_OwnContext.device);
    // Work in flight may still use the old swap-chain images and back-buffer surfaces, so the
    // queue must be idle before they are replaced.
    vkQueueWaitIdle(m_OwnContext.graphicsQueue);
    m_RenderPassState->ForgetFrameTarget();

    const bool created = m_SwapChain->Recreate(description, nullptr);
    if (created)
        AcquireSwapChainImage();
    else
        SetSwapChainImage(-1);

    // The size is read back from the swap chain, as it may differ from the window size asked for.
    const int32_t width = int32_t(m_SwapChain->GetWidth());
    const int32_t height = int32_t(m_SwapChain->GetHeight());
    int32_t samples = 1;
    if (created && description.samples >= 2)
    {
        // Zeroed so that a failed query leaves an empty sample mask, for which
        // ChooseSwapChainSampleCount returns 1.
        VkImageFormatProperties properties = {};
        vkGetPhysicalDeviceImageFormatProperties(m_OwnContext.physicalDevice, m_SwapChain->GetFormat(), VK_IMAGE_TYPE_2D,
            VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties);
        samples = ChooseSwapChainSampleCount(description.samples, properties.sampleCounts, GetGraphicsCaps().vk.qualcommSwapChainQuirk);
    }
    // The primary can be reset in place instead of being retired, because the queue has just gone
    // idle.
    m_Primary->Reset(m_FenceValue);
    EnterRecordingMode(kVKRecordingOutsidePass);
    const int32_t depthKind = GetGfxDeviceHooks().depthAndStencilDisabled() ? 0 : 2;
    RecreateBackBufferDepth(m_BackBufferDepthSurface, *m_Current, *m_Images, width, height, depthKind, samples);
    SetBackBufferColor(m_BackBufferColorSurface, *m_Current, *m_Images, width, height, samples);
    // The setup refers to both surfaces, so it is built only after they have been recreated.
    BuildBackBufferSetup();
    if (m_ImageIndex >= 0)
        PrepareRenderImageForFrame();
    return created;
}

// Keeps the rest of the current description and changes only the window size. Without a swap chain
// there is nothing to resize.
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
    // The sample count is forced to 1, so ResetSwapChain skips its choice of multisampling on this
    // path.
    VKSwapChainDescription single = description;
    single.samples = 1;
    return device->ResetSwapChain(single);
}
