// Graphics jobs on the Vulkan device. The main device ends its current recording inside the pass,
// hands every job a command buffer and a snapshot of its state, and lets the jobs record on worker
// devices in parallel; each job's secondary continues the main device's pass. The executor waits
// for the jobs' counter and replays the main device's buffer and then the jobs' in list order, so
// the GPU sees the draws in context order whatever order the jobs finished in. Afterwards the main
// device goes on in a fresh command buffer inside the same pass.
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include <algorithm>
#include <iterator>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
AtomicNode* MakeNode() { return TOVAN_NEW(AtomicNode, kMemGfxDevice)(); }
const int32_t kSpareWorkerNodes = 64;

thread_local VKGfxDeviceBase* t_JobWorker = nullptr;

void AddCounters(GfxDeviceCounters& to, const GfxDeviceCounters& from)
{
    to.drawCalls += from.drawCalls;
    to.batchedDrawCalls += from.batchedDrawCalls;
    to.batches += from.batches;
    to.triangles += from.triangles;
    to.vertices += from.vertices;
    to.batchedMeshes += from.batchedMeshes;
    to.batchNanoseconds += from.batchNanoseconds;
    to.setPassCalls += from.setPassCalls;
}

// A worker device's dynamic vertex buffer is the main device's: chunks filled before the jobs
// (by geometry jobs, say) are drawn inside them, and the main device's buffer finishes and draws
// each chunk on the device of the calling thread.
class WorkerDynamicVBO : public DynamicVBO
{
public:
    explicit WorkerDynamicVBO(DynamicVBO& main) : m_Main(main) {}
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override
    {
        return m_Main.GetChunk(vertexStride, maxVertices, maxIndices, mode, chunk);
    }
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override { m_Main.ReleaseChunk(chunk, vertexCount, indexCount); }
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) override
    {
        m_Main.DrawChunk(chunk, channelMask, channelLayout, vertexDeclaration);
    }
    void DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
        uint32_t partCount) override
    {
        m_Main.DrawChunkParts(chunk, channelMask, vertexDeclaration, parts, partCount);
    }
    bool IsChunkInUse() const override { return m_Main.IsChunkInUse(); }
    // The main device starts the frames of its buffer.
    void OnFrameBegin(uint32_t) override {}

private:
    DynamicVBO& m_Main;
};
}

VKGfxDeviceBase* GetCurrentVulkanDevice()
{
    return t_JobWorker != nullptr ? t_JobWorker : GetMainVulkanDevice();
}

GfxDevice* GetGraphicsJobWorkerDevice()
{
    return t_JobWorker;
}

DynamicVBO* VKGfxDeviceBase::CreateWorkerDynamicVBO()
{
    // The base device deletes its dynamic vertex buffer with delete.
    return new WorkerDynamicVBO(const_cast<VKGfxDeviceBase*>(m_JobMain)->GetDynamicVBO());
}

// ---------------------------------------------------------------------------------------------
// Worker devices.

VKGfxDeviceBase* VKGfxDevice::CreateWorkerDevice()
{
    VKGfxDeviceBase* worker = TOVAN_NEW(VKGfxDeviceBase, kMemGfxDevice)(m_VKContext, *m_Framebuffers, *m_Passes, m_States);
    Mutex::AutoLock lock(m_WorkerLock);
    m_Workers.push_back(worker);
    return worker;
}

void VKGfxDevice::CreateWorkerPool(int32_t workerCount)
{
    for (int32_t i = 0; i < kSpareWorkerNodes; ++i)
        m_FreeWorkerNodes.Push(MakeNode());
    for (int32_t i = 0; i < workerCount; ++i)
        ReturnWorkerDevice(CreateWorkerDevice());
}

uint32_t VKGfxDevice::GetWorkerDeviceCount()
{
    Mutex::AutoLock lock(m_WorkerLock);
    return uint32_t(m_Workers.size());
}

VKGfxDeviceBase* VKGfxDevice::BorrowWorkerDevice()
{
    AtomicNode* node = m_IdleWorkers.Pop();
    // Every worker busy (more jobs than processors, or jobs of several executions at once): one
    // more worker rather than a job that waits for another to end.
    if (node == nullptr)
        return CreateWorkerDevice();
    VKGfxDeviceBase* worker = static_cast<VKGfxDeviceBase*>(node->data[0]);
    m_FreeWorkerNodes.Push(node);
    return worker;
}

void VKGfxDevice::ReturnWorkerDevice(VKGfxDeviceBase* worker)
{
    if (worker == nullptr)
        return;
    AtomicNode* node = m_FreeWorkerNodes.Pop();
    if (node == nullptr)
        node = MakeNode();
    node->SetPayload(0, worker);
    m_IdleWorkers.Push(node);
}

void VKGfxDevice::DestroyWorkerDevices()
{
    // No job runs now: every worker is idle and every node is in one of the two stacks.
    for (AtomicNode* stack : {m_IdleWorkers.PopAll(), m_FreeWorkerNodes.PopAll()})
        while (stack != nullptr)
        {
            AtomicNode* next = stack->next;
            TOVAN_DELETE(stack, kMemGfxDevice);
            stack = next;
        }
    for (VKGfxDeviceBase* worker : m_Workers)
    {
        worker->DeleteDynamicVBO();
        TOVAN_DELETE(worker, kMemGfxDevice);
    }
    m_Workers.clear();
    for (const Retired<VKJobCounter*>& retired : m_RetiredJobCounters)
        m_FreeJobCounters.push_back(retired.item);
    m_RetiredJobCounters.clear();
    for (VKJobCounter* counter : m_FreeJobCounters)
        TOVAN_DELETE(counter, kMemGfxDevice);
    m_FreeJobCounters.clear();
}

void VKGfxDeviceBase::BeginGraphicsJob(const VKGfxDeviceBase& main, VKUploadRing& uniformRing, uint32_t uniformAlignment, const VKGraphicsJobData& job)
{
    ResetDeviceState();
    m_JobMain = &main;
    // The job renders into the main device's targets: their queries answer as the main device's.
    m_BackBufferColor = main.m_BackBufferColor;
    m_BackBufferDepth = main.m_BackBufferDepth;
    std::copy(std::begin(main.m_ActiveColor), std::end(main.m_ActiveColor), std::begin(m_ActiveColor));
    m_ActiveDepth = main.m_ActiveDepth;
    m_ActiveColorCount = main.m_ActiveColorCount;
    m_Current = job.commandBuffer;
    m_ImageIndex = job.imageIndex;
    m_FenceValue = job.fenceValue;
    RestoreContextData(job.contextData);
    m_Viewport = job.viewport;
    m_Graphics->InitFromSnapshot(job.graphicsViewport, job.scissor, *job.renderState);
    // What the main device owns and shares; its own constant buffers over the shared ring.
    if (m_JobConstantBuffers == nullptr)
        m_JobConstantBuffers = TOVAN_NEW(VKConstantBufferSet, kMemGfxDevice)(uniformRing, uniformAlignment);
    m_ConstantBuffers = m_JobConstantBuffers;
    m_GeometryRing = main.m_GeometryRing;
    m_Declarations = main.m_Declarations;
    m_SharedImages = main.m_SharedImages;
    m_DefaultVertexBuffer = main.m_DefaultVertexBuffer;
    m_DefaultVertexOffset = main.m_DefaultVertexOffset;
    // A new command buffer: nothing is bound on it yet.
    m_Recorded->Reset();
    m_Graphics->GetRenderState().descriptors.InvalidateSets();
    m_RenderPassState->InitForJob(*job.renderPass, *m_Current, job.subpass);
    m_RecordingMode = job.renderPass->insidePass ? kVKRecordingInsidePass : kVKRecordingOutsidePass;
}

void VKGfxDeviceBase::EndGraphicsJob()
{
    if (m_Current != nullptr && m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE)
        m_Current->End();
    m_Current = nullptr;
    m_RecordingMode = kVKRecordingNone;
}

// ---------------------------------------------------------------------------------------------
// The job body.

void RunVulkanGraphicsJob(void* jobData)
{
    VKGraphicsJobData& job = *static_cast<VKGraphicsJobData*>(jobData);
    VKGfxDevice& main = *job.main;
    GfxDevice* previous = GetGfxDeviceRaw();
    VKGfxDeviceBase* worker = main.BorrowWorkerDevice();
    job.worker = worker;
    SetThreadGfxDevice(worker);
    t_JobWorker = worker;
    main.PrepareWorkerForJob(*worker, job);
    job.context->device = worker;

    worker->BeginFrame();
    job.function(*job.context, job.userData);
    worker->EndFrame();
    worker->EndGraphicsJob();

    // The last job to finish, whichever was started last, lets the submission side go on.
    if (job.counter->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
        (void)job.counter->semaphore.Signal();
    job.context->device = nullptr;
    t_JobWorker = nullptr;
    SetThreadGfxDevice(previous);
    // Read before the worker goes back: the next job to borrow it resets its counters.
    const GfxDeviceCounters counters = worker->GetFrameStats().counters;
    main.ReturnWorkerDevice(worker);
    job.worker = nullptr;
    main.FinishGraphicsJob(counters);
}

// ---------------------------------------------------------------------------------------------
// The main device's side.

void VKGfxDevice::PrepareWorkerForJob(VKGfxDeviceBase& worker, const VKGraphicsJobData& job)
{
    worker.BeginGraphicsJob(*this, *m_UniformRing, m_UniformAlignment, job);
}

int VKGfxDevice::GetRenderJobCount(int itemCount)
{
    if (!m_GraphicsJobs || !JobSystemExists() || GetJobWorkerCount() == 0)
        return GfxDevice::GetRenderJobCount(itemCount);
    return int(GetJobWorkerCount());
}

VKJobCounter* VKGfxDevice::TakeJobCounter(int32_t count)
{
    VKJobCounter* counter = nullptr;
    if (!m_FreeJobCounters.empty())
    {
        counter = m_FreeJobCounters.back();
        m_FreeJobCounters.pop_back();
    }
    else
        counter = TOVAN_NEW(VKJobCounter, kMemGfxDevice)();
    // A fresh semaphore: no post of an earlier execution may end this one's wait.
    counter->semaphore.Destroy();
    counter->semaphore.Create();
    counter->remaining.store(count, std::memory_order_relaxed);
    return counter;
}

void VKGfxDevice::FinishGraphicsJob(const GfxDeviceCounters& jobCounters)
{
    Mutex::AutoLock lock(m_JobLock);
    // The job's draws count in the frame as if the main device had recorded them.
    AddCounters(GetFrameStats().counters, jobCounters);
    if (--m_JobsInFlight == 0 && m_JobWaiters > 0)
    {
        (void)m_JobsDone.Signal(m_JobWaiters);
        m_JobWaiters = 0;
    }
}

void VKGfxDevice::WaitForGraphicsJobs()
{
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_JobLock);
            if (m_JobsInFlight == 0)
                return;
            ++m_JobWaiters;
        }
        if (!m_JobsDone.WaitForSignal())
            return;
    }
}

void VKGfxDevice::ExecuteAsync(int count, GfxAsyncJobFunc function, GfxDeviceAsyncContext** contexts, void* userData, const JobFence& dependency)
{
    if (!m_GraphicsJobs || !JobSystemExists() || GetJobQueue() == nullptr)
        return GfxDevice::ExecuteAsync(count, function, contexts, userData, dependency);
    if (count < 0)
        count = 0;

    // A chunk the jobs draw may be the open geometry batch's: its filling jobs are waited for and
    // it is released here, on this thread, since the jobs finish only their own devices' batches.
    FinishGeometryBatchBeforeNewChunk();
    // End the current recording inside the pass (beginning a pass that waits for its first draw).
    AcquireWhenDue();
    EnterRecordingMode(kVKRecordingInsidePass);
    if (m_Current == nullptr)
        return GfxDevice::ExecuteAsync(count, function, contexts, userData, dependency);
    if (m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE)
        m_Current->End();
    dynamic_array<VKCommandBuffer*> buffers(kMemTempJobAlloc);
    buffers.resize_uninitialized(size_t(count) + 1);
    buffers[0] = m_Current;
    m_Current = nullptr;
    VKRenderPassSnapshot snapshot;
    m_RenderPassState->Snapshot(snapshot);
    const uint32_t subpass = m_Graphics->GetKey().modeBits & kVKModeSubpassMask;
    VKJobCounter* counter = TakeJobCounter(count);

    dynamic_array<VKGraphicsJobData*> jobs(kMemTempJobAlloc);
    jobs.resize_uninitialized(size_t(count));
    dynamic_array<JobFence> fences(kMemTempJobAlloc);
    fences.resize_initialized(size_t(count), JobFence());
    {
        Mutex::AutoLock lock(m_JobLock);
        m_JobsInFlight += count;
    }
    {
        JobBatch batch(0, -1);
        for (int i = 0; i < count; ++i)
        {
            VKGraphicsJobData* job = TOVAN_NEW(VKGraphicsJobData, kMemTempJobAlloc)();
            job->function = function;
            job->context = contexts[i];
            job->userData = userData;
            job->main = this;
            job->commandBuffer = TakeCommandBufferForRecording();
            job->counter = counter;
            job->renderPass = &snapshot;
            job->subpass = subpass;
            job->fenceValue = m_FenceValue;
            job->imageIndex = m_ImageIndex;
            job->viewport = m_Viewport;
            job->graphicsViewport = m_Graphics->GetViewport();
            job->scissor = m_Graphics->GetScissor();
            // The main device's render state does not change until every job has finished.
            job->renderState = &m_Graphics->GetRenderState();
            SaveContextData(job->contextData);
            contexts[i]->device = nullptr;
            buffers[size_t(i) + 1] = job->commandBuffer;
            jobs[size_t(i)] = job;
            batch.ScheduleJob(fences[size_t(i)], &RunVulkanGraphicsJob, job, dependency);
        }
    }
    // The caller's contexts and user data live only until this returns.
    for (JobFence& fence : fences)
        SyncJobFence(fence);
    for (VKGraphicsJobData* job : jobs)
        TOVAN_DELETE(job, kMemTempJobAlloc);

    // With no job, nothing would ever post the counter: the submission side does not wait on it.
    if (count > 0)
        m_Executor->WaitForSemaphore(&counter->semaphore);
    m_Executor->ExecuteCommandBuffers(uint32_t(buffers.size()), buffers.data());
    m_RetiredJobCounters.push_back(Retired<VKJobCounter*>{m_FenceValue, counter});
    m_JobBufferLock.Lock();
    for (VKCommandBuffer* buffer : buffers)
        m_RetiredJobBuffers.push_back(Retired<VKCommandBuffer*>{m_FenceValue, buffer});
    m_JobBufferLock.Unlock();

    // Go on inside the same pass in a fresh command buffer, with nothing bound on it yet.
    m_Current = TakeCommandBufferForRecording();
    m_RenderPassState->ContinueAfterJobs(snapshot, *m_Current, subpass);
    m_RecordingMode = snapshot.insidePass ? kVKRecordingInsidePass : kVKRecordingOutsidePass;
    m_Recorded->Reset();
    m_Graphics->GetRenderState().descriptors.InvalidateSets();
}

void WaitForVulkanGraphicsJobs()
{
    if (VKGfxDevice* device = GetMainVulkanDevice())
        device->WaitForGraphicsJobs();
}
