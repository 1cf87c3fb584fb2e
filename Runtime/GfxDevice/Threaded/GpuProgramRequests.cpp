/*
 * Lets threads that do not own the real device have GPU programs created and destroyed by the one
 * that does. A requester queues a heap-allocated request; the owning thread drains the queue in
 * ProcessGpuProgramRequests and either posts the request's semaphore, for which WaitForGpuProgram
 * blocks, or, for a destruction, frees the request itself. The second half is separate: two timers
 * add up how long the main and render threads sleep on their command streams, fed by stall hooks
 * and read through relaxed atomics.
 */
#include "Runtime/GfxDevice/Threaded/GpuProgramRequests.h"
#include <atomic>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Semaphore.h"

// Whoever touches a request last frees it: the waiting requester for a creation, the serving
// thread for a destruction.
struct GpuProgramRequest
{
    int32_t programType = 0;
    uint8_t* source = nullptr;
    uint32_t sourceSize = 0;
    CreateGpuProgramOutput* output = nullptr;
    GpuProgram* result = nullptr;
    bool destroy = false;   // a destruction: result is the program, and nobody waits
    Semaphore done;
};

AtomicQueue* CreateGpuProgramRequestQueue()
{
    return CreateAtomicQueue(kMemThread);
}

void DestroyGpuProgramRequestQueue(AtomicQueue* queue)
{
    if (queue != nullptr)
        DestroyAtomicQueue(queue, kMemThread);
}

namespace
{
// The node is only the carrier: the request travels in payload slot 0, and the serving thread
// frees the node with the same label, kMemThread.
void EnqueueRequest(AtomicQueue& queue, GpuProgramRequest* request)
{
    AtomicNode* node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->next = nullptr;
    node->SetPayload(0, request);
    node->SetPayload(1, nullptr);
    node->SetPayload(2, nullptr);
    queue.Enqueue(node);
}
}

// The source is copied, so the caller may drop its buffer on return. The output is kept by address
// and filled on the serving thread, so it must stay alive until WaitForGpuProgram returns. With a
// size of 0 the source stays null.
GpuProgramRequest* EnqueueGpuProgramRequest(AtomicQueue& queue, int32_t programType, const uint8_t* source, uint32_t sourceSize,
                                            CreateGpuProgramOutput& output)
{
    GpuProgramRequest* request = TOVAN_NEW(GpuProgramRequest, kMemTempJobAlloc)();
    request->programType = programType;
    request->sourceSize = sourceSize;
    if (sourceSize != 0)
    {
        request->source = static_cast<uint8_t*>(TOVAN_MALLOC(kMemDynamicArray, sourceSize));
        memcpy(request->source, source, sourceSize);
    }
    request->output = &output;
    EnqueueRequest(queue, request);
    return request;
}

void EnqueueGpuProgramDestruction(AtomicQueue& queue, GpuProgram* program)
{
    GpuProgramRequest* request = TOVAN_NEW(GpuProgramRequest, kMemTempJobAlloc)();
    request->result = program;
    request->destroy = true;
    EnqueueRequest(queue, request);
}

// Call it once per request: a successful wait frees the request and its source copy, so the result
// is read out first.
GpuProgram* WaitForGpuProgram(GpuProgramRequest* request)
{
    // The semaphore has logged the failure; the worker may still store into the request.
    if (!request->done.WaitForSignal())
        return nullptr;
    GpuProgram* result = request->result;
    TOVAN_FREE(kMemDynamicArray, request->source);
    TOVAN_DELETE(request, kMemTempJobAlloc);
    return result;
}

void ProcessGpuProgramRequests(AtomicQueue& queue, GfxDevice& device)
{
    // Asked between the polls of every wait for commands: an empty queue is told by one plain
    // load, where taking a node needs the 16-byte read of the head.
    if (queue.IsEmpty())
        return;
    while (AtomicNode* node = queue.Dequeue())
    {
        GpuProgramRequest* request = static_cast<GpuProgramRequest*>(node->data[0]);
        // The request pointer has been taken out of the node by now, so the node can go before the
        // slow device call.
        TOVAN_FREE(kMemThread, node);
        if (request->destroy)
        {
            device.DestroyGpuProgram(request->result);
            TOVAN_DELETE(request, kMemTempJobAlloc);
            continue;
        }
        request->result = device.CreateGpuProgram(request->programType, request->source, request->sourceSize, *request->output);
        // After this post the request belongs to its requester again.
        request->done.Signal();
    }
}

namespace
{
const int64_t kNoWaitRunning = -2;

struct StreamWaitTimer
{
    std::atomic<int64_t> start{kNoWaitRunning};
    std::atomic<uint64_t> accumulated{0};

    // Nonzero starts a wait and 0 ends it: a start at 1000 and an end at 1600 add 600 ns. The
    // exchange puts the marker back, so a second end in a row adds nothing.
    void Hook(int sleeping)
    {
        const int64_t now = static_cast<int64_t>(GfxStatsNowNanoseconds());
        if (sleeping != 0)
        {
            start.store(now, std::memory_order_relaxed);
            return;
        }
        const int64_t began = start.exchange(kNoWaitRunning, std::memory_order_relaxed);
        if (began != kNoWaitRunning && now > began)
            accumulated.fetch_add(static_cast<uint64_t>(now - began), std::memory_order_relaxed);
    }
};

StreamWaitTimer s_MainThreadWait;
StreamWaitTimer s_RenderThreadWait;
}

void MainThreadStreamWaitTimer(int sleeping) { s_MainThreadWait.Hook(sleeping); }
void RenderThreadStreamWaitTimer(int sleeping) { s_RenderThreadWait.Hook(sleeping); }
uint64_t GetMainThreadStreamWaitNanoseconds() { return s_MainThreadWait.accumulated.load(std::memory_order_relaxed); }
uint64_t GetRenderThreadStreamWaitNanoseconds() { return s_RenderThreadWait.accumulated.load(std::memory_order_relaxed); }
// Only the sum is cleared. A wait still running keeps its start and is later added in full,
// including the part before the reset.
void ResetMainThreadStreamWait() { s_MainThreadWait.accumulated.store(0, std::memory_order_relaxed); }
void ResetRenderThreadStreamWait() { s_RenderThreadWait.accumulated.store(0, std::memory_order_relaxed); }
