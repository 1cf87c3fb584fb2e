#pragma once
// The submission layer of the Vulkan device. The device records into VKCommandBuffers on its own
// thread and hands them over in order, with the requests around submission: wait for the
// graphics jobs that recorded them, wait for the acquired swap-chain image, submit with a fence,
// submit and present, release an object once the earlier work has gone. The executor replays the
// recorded streams into one primary command buffer per submission, submits and presents.
//
// Two modes, fixed at creation: direct (every request is carried out at once on the calling
// thread) and threaded (every request is written into a ring and carried out in order by the
// "Vulkan Submission Thread"). Threaded mode has one producer, the thread that owns the device,
// and one consumer; Flush is the producer's only way to wait for the consumer. Objects whose
// pointers pass through the ring are kept alive by the producer until their fence completes.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class GfxRefCountedObject;
class Semaphore;
class Thread;
class ThreadedCommandStream;
class VKCommandBuffer;
class VKMappedRangeFlushList;
class VKSwapChain;
struct VKContext;

enum VKTaskExecutorMode : int32_t
{
    kVKExecutorDirect = 0,
    kVKExecutorThreaded = 2,
};

class VKTaskExecutor
{
public:
    // swapChain: what presents go to (may be null: presents are then skipped); flushList may be null.
    VKTaskExecutor(VKSwapChain* swapChain, const VKContext& context, VKTaskExecutorMode mode, VKMappedRangeFlushList* flushList);
    // Threaded: joins the thread (after Shutdown, or here).
    ~VKTaskExecutor();
    VKTaskExecutor(const VKTaskExecutor&) = delete;
    VKTaskExecutor& operator=(const VKTaskExecutor&) = delete;

    // Threaded mode: starts the thread; false (logged) when it could not be started, and the
    // executor then carries requests out directly.
    bool Start();
    void WaitForSemaphore(Semaphore* semaphore);
    void SetPresentWait(int32_t imageIndex, VkSemaphore semaphore);
    void SetCommandBuffer(VKCommandBuffer* commandBuffer);
    void ClearCommandBuffer();
    void Submit(VkFence fence);
    void ExecuteCommandBuffers(uint32_t count, VKCommandBuffer* const* commandBuffers);
    void ReleaseObject(GfxRefCountedObject* object);
    void SubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence);
    // Returns when everything handed over before it has been carried out.
    void Flush();
    void Shutdown();

    Thread* GetThread() const { return m_Thread; }
    VKTaskExecutorMode GetMode() const { return m_Mode; }

private:
    static void* Run(void* executor);
    bool Threaded() const { return m_Mode == kVKExecutorThreaded && m_Stream != nullptr; }
    void WriteCommand(uint32_t id, uint64_t a, uint64_t b, uint64_t c, uint32_t value);
    bool CarryOutNextCommand();

    void DoWaitForSemaphore(Semaphore* semaphore);
    void DoSubmit(VkFence fence);
    void DoExecuteCommandBuffers(uint32_t count, VKCommandBuffer* const* commandBuffers);
    void DoSubmitAndPresent(int32_t imageIndex, VkFence fence);
    void SubmitNow(VkFence fence, VkSemaphore signal);
    void BeginCurrentIfNeeded();
    void FlushBarriers(VkCommandBuffer target);
    void ReplayStream(const VKCommandBuffer& commandBuffer);
    void BeginPendingPass(VkCommandBuffer target, VkRenderPass firstUse, VkRenderPass continuedUse, bool choose);
    void ExecuteQueuedSecondaries(VkCommandBuffer target);

    struct BarrierBatch
    {
        uint32_t sourceStages;
        uint32_t destinationStages;
        uint32_t bufferBarrierCount;
        const VkBufferMemoryBarrier* bufferBarriers;
        uint32_t imageBarrierCount;
        const VkImageMemoryBarrier* imageBarriers;
    };

    VKSwapChain* m_SwapChain;
    const VKContext& m_Context;
    VKTaskExecutorMode m_Mode;
    VKMappedRangeFlushList* m_FlushList;
    ThreadedCommandStream* m_Stream = nullptr;
    Thread* m_Thread = nullptr;
    Semaphore* m_FlushSemaphore = nullptr;
    bool m_Running = false;
    int32_t m_ImageIndex = -1;
    VkSemaphore m_PresentWait = VK_NULL_HANDLE;
    VKCommandBuffer* m_Current = nullptr;
    VkSemaphore m_FrameDone = VK_NULL_HANDLE;
    dynamic_array<VkCommandBuffer> m_SubmitList{kMemGfxDevice};
    dynamic_array<VkCommandBuffer> m_QueuedSecondaries{kMemGfxDevice};
    dynamic_array<BarrierBatch> m_BarrierBatches{kMemGfxDevice};
    // A copy of the begin that waits for its pass's end; its clear values point into the stream.
    VkRenderPassBeginInfo m_PendingBegin = {};
    bool m_HasPendingBegin = false;
    bool m_PassOpen = false;
    VkFramebuffer m_LastFramebuffer = VK_NULL_HANDLE;
};
