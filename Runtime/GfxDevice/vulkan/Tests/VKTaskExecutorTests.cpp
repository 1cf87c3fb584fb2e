/*
 * Tests how VKTaskExecutor replays recorded command streams into a primary command buffer, submits
 * it and presents, both directly and on a thread of its own. Vulkan functions are replaced by ones
 * that log their calls in statics and mostly pass them on to the driver. A test installs the
 * replacements, fills in the real function pointers, records a stream, and then has it executed
 * and submitted. The logs are read once the work that writes them has finished.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
// The order of what the replay recorded into the primary, with the real driver behind it.
std::vector<std::string> s_Replayed;
// Kept beside the names because a begin may use another render pass than the one recorded, which
// only the handle shows.
std::vector<VkRenderPass> s_BegunPasses;
// These pointers must be filled from the matching Saved() before a replacement is called, as each
// one forwards through them.
PFN_vkCmdBeginRenderPass s_RealBeginPass = nullptr;
PFN_vkCmdEndRenderPass s_RealEndPass = nullptr;
PFN_vkCmdExecuteCommands s_RealExecute = nullptr;
PFN_vkCmdPipelineBarrier s_RealPipelineBarrier = nullptr;
void VKAPI_CALL ReplayBeginPass(VkCommandBuffer cmd, const VkRenderPassBeginInfo* info, VkSubpassContents contents)
{
    s_Replayed.push_back("begin pass");
    s_BegunPasses.push_back(info->renderPass);
    s_RealBeginPass(cmd, info, contents);
}
void VKAPI_CALL ReplayEndPass(VkCommandBuffer cmd)
{
    s_Replayed.push_back("end pass");
    s_RealEndPass(cmd);
}
void VKAPI_CALL ReplayExecute(VkCommandBuffer cmd, uint32_t count, const VkCommandBuffer* buffers)
{
    s_Replayed.push_back("execute " + std::to_string(count));
    s_RealExecute(cmd, count, buffers);
}
void VKAPI_CALL ReplayBarrier(VkCommandBuffer cmd, VkPipelineStageFlags source, VkPipelineStageFlags destination, VkDependencyFlags flags,
    uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
    const VkImageMemoryBarrier* images)
{
    s_Replayed.push_back("barrier");
    s_RealPipelineBarrier(cmd, source, destination, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

// What reached the queue.
struct QueuedSubmit
{
    uint32_t commandBuffers;
    uint32_t waits;
    // The first semaphore waited on, or null if there is none. It is copied out because the arrays
    // in VkSubmitInfo need to be valid only during the call.
    VkSemaphore wait;
    uint32_t signals;
    VkFence fence;
};
std::vector<QueuedSubmit> s_Submits;
PFN_vkQueueSubmit s_RealSubmit = nullptr;
// Logs one entry per VkSubmitInfo, so a call with several of them gives several entries with the
// same fence.
VKAPI_ATTR VkResult VKAPI_CALL RecordSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence)
{
    for (uint32_t i = 0; i < count; ++i)
        s_Submits.push_back(QueuedSubmit{submits[i].commandBufferCount, submits[i].waitSemaphoreCount,
            submits[i].waitSemaphoreCount > 0 ? submits[i].pWaitSemaphores[0] : VK_NULL_HANDLE, submits[i].signalSemaphoreCount, fence});
    // Submits that wait on made-up semaphores never reach the driver.
    bool real = true;
    // A semaphore in one submit holds back the whole call. Success is reported all the same, but a
    // fence passed with it is never signalled.
    for (uint32_t i = 0; i < count; ++i)
        real = real && submits[i].waitSemaphoreCount == 0 && submits[i].signalSemaphoreCount == 0;
    return real ? s_RealSubmit(queue, count, submits, fence) : VK_SUCCESS;
}

// Atomic because the submission thread adds to it while the test thread reads it.
std::atomic<int> s_Presents{0};
VKAPI_ATTR VkResult VKAPI_CALL SlowPresent(VkQueue, const VkPresentInfoKHR*)
{
    // Sleeps before it counts, so a Flush that did not wait for the present would find the count
    // one short.
    Thread::Sleep(0.05);
    s_Presents.fetch_add(1);
    return VK_SUCCESS;
}

// The value is no real semaphore and serves only to be recognized in the log. It must not reach
// the driver.
VkSemaphore FakeSemaphore(uintptr_t value) { return reinterpret_cast<VkSemaphore>(value); }

class ExecutorOnLavapipe : public VulkanTargetsOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanTargetsOnLavapipe::SetUp();
        // The logs are statics and outlive a test, so whatever an earlier one left would spoil the
        // comparisons.
        s_Replayed.clear();
        s_BegunPasses.clear();
        s_Submits.clear();
    }
};
}

TEST_F(ExecutorOnLavapipe, ReplaysAPassWhoseSecondariesRunAfterTheDeferredBegin)
{
    if (m_Context == nullptr)
        return;
    Target target = MakeColorTarget(64, 32, 1);
    ASSERT_NE(target.framebuffer, VK_NULL_HANDLE);
    ScopedVulkanFunction<PFN_vkCmdBeginRenderPass> begin(vkCmdBeginRenderPass, &ReplayBeginPass);
    ScopedVulkanFunction<PFN_vkCmdEndRenderPass> end(vkCmdEndRenderPass, &ReplayEndPass);
    ScopedVulkanFunction<PFN_vkCmdExecuteCommands> execute(vkCmdExecuteCommands, &ReplayExecute);
    ScopedVulkanFunction<PFN_vkCmdPipelineBarrier> barrier(vkCmdPipelineBarrier, &ReplayBarrier);
    // The replacements are already active while these pointers are still null, so none of the four
    // commands may be recorded between here and the installation above.
    s_RealBeginPass = begin.Saved();
    s_RealEndPass = end.Saved();
    s_RealExecute = execute.Saved();
    s_RealPipelineBarrier = barrier.Saved();
    VKCommandBuffer recorded(m_Device, uint32_t(m_Context->queueFamilyIndex));
    recorded.Reset(m_FenceValue);
    // A barrier, the pass's begin, the pass's secondary, its end: as the device records a frame.
    recorded.TransitionImage(*target.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    VkClearValue clear = {};
    // Red and alpha are 1, which the read-back at the end expects as 255, 0 and 255 in bytes 0, 1
    // and 3.
    clear.color.float32[0] = 1.0f;
    clear.color.float32[3] = 1.0f;
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = target.pass;
    info.framebuffer = target.framebuffer;
    info.renderArea.extent = {64, 32};
    info.clearValueCount = 1;
    info.pClearValues = &clear;
    // With these contents a pass may hold no inline draws in the primary, only executed
    // secondaries.
    recorded.BeginRenderPass(info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    // The secondary continues a render pass, so it is told which pass and framebuffer it will run
    // in. It stays empty, but still has to be executed.
    recorded.Begin(kVKModeSecondaryInRenderPass, target.pass, target.framebuffer, 0);
    recorded.End();
    // Null handles mean that this pass has no other render pass to continue with.
    recorded.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);

    VKCommandBuffer* primary = MakeCommandBuffer();
    VKTaskExecutor executor(nullptr, *m_Context, kVKExecutorDirect, nullptr);
    executor.SetCommandBuffer(primary);
    VKCommandBuffer* streams[] = {&recorded};
    executor.ExecuteCommandBuffers(1, streams);
    // The execute has to fall between begin and end. Had the secondary been run before the begin
    // was replayed, it would be outside its render pass.
    EXPECT_EQ(s_Replayed, (std::vector<std::string>{"barrier", "begin pass", "execute 1", "end pass"}));
    executor.Submit(VK_NULL_HANDLE);
    // The GPU must be done before the pixels are read and before the primary is deleted.
    vkQueueWaitIdle(m_Context->graphicsQueue);
    // Drops what the replay logged, as the replaced functions are still active during the
    // read-back below.
    s_Replayed.clear();

    // The clear value was taken from the stream's copy: the pass cleared to red.
    std::vector<uint8_t> pixels = ReadBackColor(target, 64, 32);
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[3], 255);
    delete primary;
}

TEST_F(ExecutorOnLavapipe, AnEndOnTheFramebufferOfThePreviousPassUsesTheContinuedRenderPass)
{
    if (m_Context == nullptr)
        return;
    ScopedVulkanFunction<PFN_vkCmdBeginRenderPass> begin(vkCmdBeginRenderPass, &ReplayBeginPass);
    s_RealBeginPass = begin.Saved();
    Target target = MakeColorTarget(16, 16, 1);
    // Created for this test, which also destroys it at the end, after the queue is idle.
    const VkRenderPass continued = MakeLoadingPass(target);
    VKCommandBuffer recorded(m_Device, uint32_t(m_Context->queueFamilyIndex));
    recorded.Reset(m_FenceValue);
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = target.pass;
    info.framebuffer = target.framebuffer;
    info.renderArea.extent = {16, 16};
    VkClearValue clear = {};
    info.clearValueCount = 1;
    info.pClearValues = &clear;
    for (int pass = 0; pass < 2; ++pass)
    {
        recorded.BeginRenderPass(info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
        // Names the pass to look for and the one to use in its place when the framebuffer is the
        // same as that of the pass before. Both rounds record target.pass; the choice between the
        // two is made in the replay.
        recorded.EndRenderPass(target.pass, continued);
    }
    VKCommandBuffer* primary = MakeCommandBuffer();
    VKTaskExecutor executor(nullptr, *m_Context, kVKExecutorDirect, nullptr);
    executor.SetCommandBuffer(primary);
    VKCommandBuffer* streams[] = {&recorded};
    executor.ExecuteCommandBuffers(1, streams);
    executor.Submit(VK_NULL_HANDLE);
    // After a submission the first handle is used again.
    executor.ExecuteCommandBuffers(1, streams);
    // The same stream has now been replayed twice, so replaying does not use it up.
    executor.Submit(VK_NULL_HANDLE);
    vkQueueWaitIdle(m_Context->graphicsQueue);
    // In each submission the first pass has no predecessor and begins with target.pass. The second
    // finds the same framebuffer and begins with the continued pass, giving two equal pairs.
    EXPECT_EQ(s_BegunPasses, (std::vector<VkRenderPass>{target.pass, continued, target.pass, continued}));
    vkDestroyRenderPass(m_Device, continued, nullptr);
    delete primary;
}

TEST_F(ExecutorOnLavapipe, AnEmptySubmitStillSubmitsAndThePresentWaitAppliesOnce)
{
    if (m_Context == nullptr)
        return;
    ScopedVulkanFunction<PFN_vkQueueSubmit> submit(vkQueueSubmit, &RecordSubmit);
    s_RealSubmit = submit.Saved();
    VKTaskExecutor executor(nullptr, *m_Context, kVKExecutorDirect, nullptr);
    // A made-up handle, which the driver never sees: the submit that carries it also waits on a
    // semaphore, and RecordSubmit holds such calls back.
    const VkFence fence = reinterpret_cast<VkFence>(uintptr_t(0x51));
    executor.SetPresentWait(0, FakeSemaphore(0x77));
    executor.Submit(fence);
    // Has no semaphore and no fence, so this empty submit goes through to the real queue.
    executor.Submit(VK_NULL_HANDLE);
    ASSERT_EQ(s_Submits.size(), 2u);
    EXPECT_EQ(s_Submits[0].commandBuffers, 0u);
    EXPECT_EQ(s_Submits[0].waits, 1u);
    EXPECT_EQ(s_Submits[0].wait, FakeSemaphore(0x77));
    EXPECT_EQ(s_Submits[0].fence, fence);
    // The first submit used up the present wait. Waiting again on a semaphore that was signalled
    // once would never end.
    EXPECT_EQ(s_Submits[1].waits, 0u);
    EXPECT_EQ(s_Submits[1].commandBuffers, 0u);
}

TEST_F(ExecutorOnLavapipe, DirectModeHasNoThreadAndThreadedModeNamesItsThread)
{
    if (m_Context == nullptr)
        return;
    VKTaskExecutor direct(nullptr, *m_Context, kVKExecutorDirect, nullptr);
    // Starting succeeds in direct mode although no thread is made, so callers need not tell the
    // modes apart. Flush and Shutdown can be called as well.
    EXPECT_TRUE(direct.Start());
    EXPECT_EQ(direct.GetThread(), nullptr);
    direct.Flush();
    direct.Shutdown();

    VKTaskExecutor threaded(nullptr, *m_Context, kVKExecutorThreaded, nullptr);
    ASSERT_TRUE(threaded.Start());
    ASSERT_NE(threaded.GetThread(), nullptr);
    EXPECT_STREQ(threaded.GetThread()->GetName(), "Vulkan Submission Thread");
    EXPECT_TRUE(threaded.GetThread()->IsRunning());
    threaded.Shutdown();
    // The thread object is still there after Shutdown and can be asked, but it no longer runs.
    EXPECT_FALSE(threaded.GetThread()->IsRunning());
}

TEST_F(ExecutorOnLavapipe, ThreadedFlushReturnsOnlyAfterAnEarlierPresent)
{
    if (m_Context == nullptr)
        return;
    ScopedVulkanFunction<PFN_vkQueueSubmit> submit(vkQueueSubmit, &RecordSubmit);
    ScopedVulkanFunction<PFN_vkQueuePresentKHR> present(vkQueuePresentKHR, &SlowPresent);
    s_RealSubmit = submit.Saved();
    s_Presents = 0;
    VKSwapChain swapChain(*m_Context, *m_Images);
    // A made-up handle gives the executor something to present to. SlowPresent ignores it, so no
    // real swapchain is needed.
    swapChain.SetHandleForTests(reinterpret_cast<VkSwapchainKHR>(uintptr_t(0x99)));
    // Declared after the swap chain it points to, so it is destroyed first.
    VKTaskExecutor executor(&swapChain, *m_Context, kVKExecutorThreaded, nullptr);
    ASSERT_TRUE(executor.Start());
    for (int frame = 0; frame < 3; ++frame)
    {
        executor.SetPresentWait(frame, FakeSemaphore(0x10 + frame));
        executor.SubmitAndPresent(&swapChain, frame, VK_NULL_HANDLE);
        executor.Flush();
        // An exact count: the present of this frame must be over, with its 50 ms delay, and no
        // other may have been made.
        EXPECT_EQ(s_Presents.load(), frame + 1);
    }
    // Stops the thread that writes to s_Submits before the test reads it, since the vector has no
    // lock.
    executor.Shutdown();
    ASSERT_EQ(s_Submits.size(), 3u);
    // Frame 2 waited on 0x10 + 2, so each submit used the semaphore set for its own frame. The one
    // signal is there for the present to wait on.
    EXPECT_EQ(s_Submits[2].wait, FakeSemaphore(0x12));
    EXPECT_EQ(s_Submits[2].signals, 1u);
    // Takes the made-up handle away before the swap chain is destroyed, so that its cleanup does
    // not meet a handle the driver never gave out.
    swapChain.SetHandleForTests(VK_NULL_HANDLE);
}
