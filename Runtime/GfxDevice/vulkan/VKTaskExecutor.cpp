/*
 * Takes command buffers, submits and presents in the order asked for and carries them out either
 * on the calling thread or, in threaded mode, through a ring of records read by a submission
 * thread. Both routes end in the same private steps. Primary buffers add native handles to
 * m_SubmitList; others have their deferred streams replayed into m_Current, with barriers,
 * secondaries and render-pass begins held back until a later command needs them. SubmitNow records
 * what is still held, closes m_Current and hands the list to the queue. This pending state is
 * unlocked and belongs to the thread that carries out the commands, so callers need Flush before
 * they reuse buffers they passed in.
 */
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
// The ids are used just between the writers and CarryOutNextCommand, which skips an id it has no
// case for.
enum ExecutorCommand : uint32_t
{
    kExecutorWaitForSemaphore = 0,
    kExecutorSetPresentWait = 1,
    kExecutorSetCommandBuffer = 2,
    kExecutorClearCommandBuffer = 3,
    kExecutorSubmit = 4,
    kExecutorExecuteCommandBuffers = 5,
    kExecutorReleaseObject = 6,
    kExecutorSubmitAndPresent = 7,
    kExecutorFlush = 10,
    kExecutorShutdown = 11,
};

// Every command is one record; the command buffers of an execution follow it as an array.
struct ExecutorRecord
{
    uint32_t id;
    // An image index, or for an execution the number of pointers that follow.
    uint32_t value;
    // Pointers and Vulkan handles widened to 64 bits, 0 where the command has no use for them.
    uint64_t a;
    uint64_t b;
    uint64_t c;
};

// The largest piece of an execution takes 32 bytes of record and 512 * 8 bytes of pointers, 4128
// in all, so many fit at once.
const uint32_t kExecutorRingSize = 65536;
// Executions are written in pieces that fit the ring easily.
const uint32_t kMaxBuffersPerRecord = 512;
// The highest opcode ReplayStream knows; a new one above it must raise this, or replay stops
// there.
const uint32_t kLastReplayedOpcode = kVKCmdReadBackQueries;

// Reads a deferred stream: each argument at its natural alignment, as the command buffer wrote it.
class StreamReader
{
public:
    // The bytes are borrowed. Pointers handed out by Take and Array point into them and live no
    // longer than the stream.
    StreamReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    template <class T>
    const T* Take(size_t count = 1, size_t alignment = alignof(T))
    {
        // Rounds the offset up to the alignment, which must be a power of two: offset 5 at
        // alignment 8 becomes (5 + 7) & ~7 = 8. The offset is what gets aligned, counted from the
        // start of the stream.
        const size_t start = (m_Position + alignment - 1) & ~(alignment - 1);
        const size_t end = start + sizeof(T) * count;
        // The second test catches a sum that wrapped around. Moving to the end makes AtEnd true,
        // so a truncated stream ends the replay loop.
        if (end > m_Size || end < start)
        {
            m_Position = m_Size;
            return nullptr;
        }
        m_Position = end;
        return reinterpret_cast<const T*>(m_Data + start);
    }
    // Reads by copy and answers zeroes when the stream is too short, so callers get a defined
    // value without checking.
    template <class T>
    T Value(size_t alignment = alignof(T))
    {
        const T* place = Take<T>(1, alignment);
        T value;
        if (place != nullptr)
            std::memcpy(&value, place, sizeof(T));
        else
            std::memset(&value, 0, sizeof(T));
        return value;
    }
    // A count followed by that many elements.
    template <class T>
    const T* Array(uint32_t* count, size_t alignment = alignof(T))
    {
        *count = Value<uint32_t>();
        // An empty array takes no bytes beyond its count, not even alignment padding.
        if (*count == 0)
            return nullptr;
        const T* values = Take<T>(*count, alignment);
        // A count that runs past the stream becomes 0, so no caller passes a null pointer with a
        // positive count to Vulkan.
        if (values == nullptr)
            *count = 0;
        return values;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

void RecordBarrierBatch(VkCommandBuffer target, uint32_t sourceStages, uint32_t destinationStages, uint32_t bufferCount,
    const VkBufferMemoryBarrier* buffers, uint32_t imageCount, const VkImageMemoryBarrier* images)
{
    vkCmdPipelineBarrier(target, sourceStages, destinationStages, 0, 0, nullptr, bufferCount, buffers, imageCount, images);
}
}

// The ring, thread and flush semaphore exist in threaded mode alone, and the thread does not run
// until Start.
VKTaskExecutor::VKTaskExecutor(VKSwapChain* swapChain, const VKContext& context, VKTaskExecutorMode mode, VKMappedRangeFlushList* flushList)
    : m_SwapChain(swapChain), m_Context(context), m_Mode(mode), m_FlushList(flushList)
{
    if (mode == kVKExecutorThreaded)
    {
        m_Stream = TOVAN_NEW(ThreadedCommandStream, kMemGfxDevice)(ThreadedCommandStream::kModeThreaded, kExecutorRingSize, kMemGfxDevice);
        m_Thread = TOVAN_NEW(Thread, kMemGfxDevice)();
        m_Thread->SetName("Vulkan Submission Thread");
        m_FlushSemaphore = TOVAN_NEW(Semaphore, kMemGfxDevice)();
    }
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Signalled by the submit of a presented frame and waited on by its present.
    VK_REPORT_FAILURE(vkCreateSemaphore(m_Context.device, &info, nullptr, &m_FrameDone));
}

// The thread must have ended before the ring and semaphore it uses are deleted. The GPU must also
// be done with m_FrameDone.
VKTaskExecutor::~VKTaskExecutor()
{
    Shutdown();
    TOVAN_DELETE(m_FlushSemaphore, kMemGfxDevice);
    TOVAN_DELETE(m_Thread, kMemGfxDevice);
    TOVAN_DELETE(m_Stream, kMemGfxDevice);
    if (m_FrameDone != VK_NULL_HANDLE)
        vkDestroySemaphore(m_Context.device, m_FrameDone, nullptr);
}

// True also when there is nothing to start. Call it before the first command: after a failed start
// the mode becomes direct and nothing reads records already in the ring.
bool VKTaskExecutor::Start()
{
    if (m_Mode != kVKExecutorThreaded || m_Running)
        return true;
    m_Running = m_Thread->Run(&VKTaskExecutor::Run, this);
    if (!m_Running)
    {
        ErrorString("Vulkan: the submission thread could not be started; submitting on the recording thread");
        m_Mode = kVKExecutorDirect;
    }
    return m_Running;
}

// When the ring gives no space the command is dropped.
void VKTaskExecutor::WriteCommand(uint32_t id, uint64_t a, uint64_t b, uint64_t c, uint32_t value)
{
    ExecutorRecord* record = static_cast<ExecutorRecord*>(m_Stream->WriteReserve(sizeof(ExecutorRecord)));
    if (record == nullptr)
        return;
    *record = ExecutorRecord{id, value, a, b, c};
    // Publishes the record to the reader, so it has to be complete by now.
    m_Stream->WriteSubmit();
}

// In threaded mode the submission thread does the waiting and the caller goes on; the semaphore
// must stay alive until that wait is over.
void VKTaskExecutor::WaitForSemaphore(Semaphore* semaphore)
{
    if (Threaded())
        WriteCommand(kExecutorWaitForSemaphore, uint64_t(uintptr_t(semaphore)), 0, 0, 0);
    else
        DoWaitForSemaphore(semaphore);
}

// The semaphore is used up by the next submit, which waits on it and then clears it.
void VKTaskExecutor::SetPresentWait(int32_t imageIndex, VkSemaphore semaphore)
{
    if (Threaded())
    {
        WriteCommand(kExecutorSetPresentWait, uint64_t(semaphore), 0, 0, uint32_t(imageIndex));
        return;
    }
    m_ImageIndex = imageIndex;
    m_PresentWait = semaphore;
}

// Names the target that later executions are replayed into. The pointer is borrowed and must stay
// valid until it is cleared or replaced and the executor has caught up.
void VKTaskExecutor::SetCommandBuffer(VKCommandBuffer* commandBuffer)
{
    if (Threaded())
        WriteCommand(kExecutorSetCommandBuffer, uint64_t(uintptr_t(commandBuffer)), 0, 0, 0);
    else
        m_Current = commandBuffer;
}

void VKTaskExecutor::ClearCommandBuffer()
{
    if (Threaded())
        WriteCommand(kExecutorClearCommandBuffer, 0, 0, 0, 0);
    else
        m_Current = nullptr;
}

void VKTaskExecutor::Submit(VkFence fence)
{
    if (Threaded())
        WriteCommand(kExecutorSubmit, uint64_t(fence), 0, 0, 0);
    else
        DoSubmit(fence);
}

void VKTaskExecutor::ExecuteCommandBuffers(uint32_t count, VKCommandBuffer* const* commandBuffers)
{
    if (!Threaded())
    {
        DoExecuteCommandBuffers(count, commandBuffers);
        return;
    }
    // The first buffer's level decides for an execution, so each piece keeps the caller's order.
    for (uint32_t first = 0; first < count; first += kMaxBuffersPerRecord)
    {
        // 1200 buffers go out as pieces of 512, 512 and 176.
        const uint32_t piece = count - first < kMaxBuffersPerRecord ? count - first : kMaxBuffersPerRecord;
        // Record and pointers are reserved separately but published by one WriteSubmit, so the
        // reader does not see a record whose pointers are missing.
        ExecutorRecord* record = static_cast<ExecutorRecord*>(m_Stream->WriteReserve(sizeof(ExecutorRecord)));
        void* pointers = record != nullptr ? m_Stream->WriteReserve(piece * sizeof(VKCommandBuffer*)) : nullptr;
        if (pointers == nullptr)
            return;
        *record = ExecutorRecord{kExecutorExecuteCommandBuffers, piece, 0, 0, 0};
        // The pointers are copied, so the caller's array may go once this returns; the command
        // buffers themselves may not.
        std::memcpy(pointers, commandBuffers + first, piece * sizeof(VKCommandBuffer*));
        m_Stream->WriteSubmit();
    }
}

// In threaded mode the reference is dropped after the commands queued before it are carried out.
// That says nothing about the GPU having finished with the object.
void VKTaskExecutor::ReleaseObject(GfxRefCountedObject* object)
{
    if (Threaded())
        WriteCommand(kExecutorReleaseObject, uint64_t(uintptr_t(object)), 0, 0, 0);
    else if (object != nullptr)
        object->Release();
}

void VKTaskExecutor::SubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence)
{
    if (Threaded())
        WriteCommand(kExecutorSubmitAndPresent, uint64_t(uintptr_t(swapChain)), uint64_t(fence), 0, uint32_t(imageIndex));
    else
        DoSubmitAndPresent(imageIndex, fence);
}

// On return the commands written before it have been carried out, submits included; the GPU may
// still be working on them.
void VKTaskExecutor::Flush()
{
    if (!Threaded() || !m_Running)
        return;
    // Fresh, so that no stale post lets the wait end early.
    m_FlushSemaphore->Destroy();
    m_FlushSemaphore->Create();
    WriteCommand(kExecutorFlush, 0, 0, 0, 0);
    // Going on before the consumer is done would let the caller reset command buffers it still reads.
    if (!m_FlushSemaphore->WaitForSignal())
        LOW_LEVEL_FATAL("Vulkan: waiting for the submission thread failed");
}

// The shutdown record queues behind earlier commands, so these are still carried out. Clearing
// m_Running makes a second call, such as the destructor's, do nothing.
void VKTaskExecutor::Shutdown()
{
    if (!Threaded() || !m_Running)
        return;
    WriteCommand(kExecutorShutdown, 0, 0, 0, 0);
    m_Thread->WaitForExit(true);
    m_Running = false;
}

// Entry point of the submission thread; it ends when a shutdown record is read or the ring yields
// no record.
void* VKTaskExecutor::Run(void* executor)
{
    VKTaskExecutor* self = static_cast<VKTaskExecutor*>(executor);
    while (self->CarryOutNextCommand())
    {
    }
    return nullptr;
}

bool VKTaskExecutor::CarryOutNextCommand()
{
    const ExecutorRecord* place = static_cast<const ExecutorRecord*>(m_Stream->ReadReserve(sizeof(ExecutorRecord)));
    if (place == nullptr)
        return false;
    // Copied because ReadRelease gives the space back to the writer, which may overwrite it at
    // once.
    const ExecutorRecord record = *place;
    if (record.id == kExecutorExecuteCommandBuffers)
    {
        // The pointers stay in the ring while the buffers are processed.
        VKCommandBuffer* const* buffers = static_cast<VKCommandBuffer* const*>(m_Stream->ReadReserve(record.value * sizeof(VKCommandBuffer*)));
        if (buffers != nullptr)
            DoExecuteCommandBuffers(record.value, buffers);
        // Released even when the pointers could not be read, and not before the buffers are
        // processed, since they are read in place.
        m_Stream->ReadRelease();
        return true;
    }
    // Released before the command is carried out, so that a long wait or submit does not hold ring
    // space.
    m_Stream->ReadRelease();
    switch (record.id)
    {
        case kExecutorWaitForSemaphore: DoWaitForSemaphore(reinterpret_cast<Semaphore*>(uintptr_t(record.a))); break;
        case kExecutorSetPresentWait:
            m_ImageIndex = int32_t(record.value);
            m_PresentWait = VkSemaphore(record.a);
            break;
        case kExecutorSetCommandBuffer: m_Current = reinterpret_cast<VKCommandBuffer*>(uintptr_t(record.a)); break;
        case kExecutorClearCommandBuffer: m_Current = nullptr; break;
        case kExecutorSubmit: DoSubmit(VkFence(record.a)); break;
        case kExecutorReleaseObject:
            if (record.a != 0)
                reinterpret_cast<GfxRefCountedObject*>(uintptr_t(record.a))->Release();
            break;
        case kExecutorSubmitAndPresent: DoSubmitAndPresent(int32_t(record.value), VkFence(record.b)); break;
        // Records are read in order, so reaching this one means the earlier ones are done.
        case kExecutorFlush: m_FlushSemaphore->Signal(); break;
        case kExecutorShutdown: return false;
        default: break;
    }
    return true;
}

void VKTaskExecutor::DoWaitForSemaphore(Semaphore* semaphore)
{
    // The jobs' command buffers are executed after this: going on without them would submit
    // buffers that are still being recorded.
    if (semaphore != nullptr && !semaphore->WaitForSignal())
        LOW_LEVEL_FATAL("Vulkan: waiting for the graphics jobs failed");
}

// Closes the current buffer ahead of SubmitNow, which records any held barriers and secondaries
// afterwards and so keeps them behind the work already recorded.
void VKTaskExecutor::DoSubmit(VkFence fence)
{
    if (m_Current != nullptr && m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE)
        m_SubmitList.push_back(m_Current->End());
    SubmitNow(fence, VK_NULL_HANDLE);
}

// m_FrameDone makes the present wait for the rendering. With a negative index or no swap chain the
// work is submitted but not presented.
void VKTaskExecutor::DoSubmitAndPresent(int32_t imageIndex, VkFence fence)
{
    SubmitNow(fence, m_FrameDone);
    if (m_SwapChain != nullptr && imageIndex >= 0)
        m_SwapChain->Present(m_FrameDone, uint32_t(imageIndex));
}

// Opening the target late means that a current buffer nobody recorded into adds nothing to the
// submit.
void VKTaskExecutor::BeginCurrentIfNeeded()
{
    if (m_Current != nullptr && m_Current->GetOpenCommandBuffer() == VK_NULL_HANDLE)
        m_Current->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

// One pipeline barrier call per batch, in recorded order. Batches point into the deferred streams,
// so a stream must stay intact until its barriers are flushed, which may be as late as SubmitNow.
void VKTaskExecutor::FlushBarriers(VkCommandBuffer target)
{
    for (const BarrierBatch& batch : m_BarrierBatches)
        RecordBarrierBatch(target, batch.sourceStages, batch.destinationStages, batch.bufferBarrierCount, batch.bufferBarriers,
            batch.imageBarrierCount, batch.imageBarriers);
    m_BarrierBatches.clear();
}

// Hands over the whole queue in one call, in the order it was recorded. Inside a render pass the
// pass must have been begun on target first.
void VKTaskExecutor::ExecuteQueuedSecondaries(VkCommandBuffer target)
{
    if (!m_QueuedSecondaries.empty())
        vkCmdExecuteCommands(target, uint32_t(m_QueuedSecondaries.size()), m_QueuedSecondaries.data());
    m_QueuedSecondaries.clear();
}

void VKTaskExecutor::SubmitNow(VkFence fence, VkSemaphore signal)
{
    // Streams may end with barriers or secondaries that no later command flushed. Without a
    // current buffer there is nowhere to record them, and they stay for a later submit.
    if (!m_BarrierBatches.empty() || !m_QueuedSecondaries.empty())
    {
        BeginCurrentIfNeeded();
        if (m_Current != nullptr)
        {
            // Barriers go first, so that the secondaries see the layouts and data they set up.
            FlushBarriers(m_Current->GetOpenCommandBuffer());
            ExecuteQueuedSecondaries(m_Current->GetOpenCommandBuffer());
        }
    }
    if (m_Current != nullptr && m_Current->GetOpenCommandBuffer() != VK_NULL_HANDLE)
        m_SubmitList.push_back(m_Current->End());
    // Writes through mapped memory that is not host coherent must be flushed before the submit
    // that reads them.
    if (m_FlushList != nullptr)
        m_FlushList->FlushAll();

    // Stages before colour output may run while the image is still being acquired. The barrier in
    // PrepareImageForPresent starts from the same stage to chain onto this wait.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // With a count of 0 Vulkan ignores the pointer, so the address of a null handle does no harm.
    info.waitSemaphoreCount = m_PresentWait != VK_NULL_HANDLE ? 1 : 0;
    info.pWaitSemaphores = &m_PresentWait;
    info.pWaitDstStageMask = &waitStage;
    info.commandBufferCount = uint32_t(m_SubmitList.size());
    info.pCommandBuffers = m_SubmitList.data();
    info.signalSemaphoreCount = signal != VK_NULL_HANDLE ? 1 : 0;
    info.pSignalSemaphores = &signal;
    // Submitted even when the list is empty, since the fence and the semaphores still have to be
    // signalled or waited on.
    VK_REPORT_FAILURE(vkQueueSubmit(m_Context.graphicsQueue, 1, &info, fence));
    // A binary semaphore allows one wait per signal, so the next submit must not wait on it again.
    m_PresentWait = VK_NULL_HANDLE;
    m_SubmitList.clear();
    // The first pass of the next submit is then begun with its first-use render pass.
    m_LastFramebuffer = VK_NULL_HANDLE;
}

// The first buffer's mode is taken for the whole array, so a call must not mix primary buffers
// with others.
void VKTaskExecutor::DoExecuteCommandBuffers(uint32_t count, VKCommandBuffer* const* commandBuffers)
{
    if (count == 0)
        return;
    if (commandBuffers[0]->GetMode() == kVKModePrimary)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            VKCommandBuffer& buffer = *commandBuffers[i];
            // A native buffer has to be ended before it may be submitted.
            if (buffer.GetOpenCommandBuffer() != VK_NULL_HANDLE)
                buffer.End();
            StreamReader reader(buffer.GetStreamData(), buffer.GetStreamSize());
            // A primary stream is read as a run of execute commands naming native buffers; the
            // first other opcode ends the reading.
            while (!reader.AtEnd() && reader.Value<uint32_t>() == kVKCmdExecuteCommands)
                m_SubmitList.push_back(reader.Value<VkCommandBuffer>());
        }
        return;
    }
    // Replay needs an open target; without a current command buffer the call ends here and the
    // streams are not replayed.
    BeginCurrentIfNeeded();
    if (m_Current == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        ReplayStream(*commandBuffers[i]);
}

// Records the held-back begin, if there is one. With choose set, a pass on the same framebuffer as
// the one before uses continuedUse, any other firstUse: framebuffers A, A, B, A give first,
// continued, first, first. Null handles leave the recorded render pass in place.
void VKTaskExecutor::BeginPendingPass(VkCommandBuffer target, VkRenderPass firstUse, VkRenderPass continuedUse, bool choose)
{
    if (!m_HasPendingBegin)
    {
        // A pass end or subpass step with no begin waiting breaks the run, so the next pass counts
        // as a first use.
        m_LastFramebuffer = VK_NULL_HANDLE;
        return;
    }
    if (choose && firstUse != VK_NULL_HANDLE && continuedUse != VK_NULL_HANDLE)
        m_PendingBegin.renderPass = m_PendingBegin.framebuffer == m_LastFramebuffer ? continuedUse : firstUse;
    m_LastFramebuffer = m_PendingBegin.framebuffer;
    // This contents mode allows just secondary buffers inside the subpass, which is why draws
    // arrive through m_QueuedSecondaries.
    vkCmdBeginRenderPass(target, &m_PendingBegin, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    m_HasPendingBegin = false;
    m_PassOpen = true;
}

// Decodes one stream into the open native buffer of m_Current. The argument order in each case
// must match what the command buffer wrote. Pending begins, batches and queued secondaries are
// members, so they carry over into the next stream.
void VKTaskExecutor::ReplayStream(const VKCommandBuffer& commandBuffer)
{
    const VkCommandBuffer target = m_Current->GetOpenCommandBuffer();
    StreamReader reader(commandBuffer.GetStreamData(), commandBuffer.GetStreamSize());
    while (!reader.AtEnd())
    {
        const uint32_t opcode = reader.Value<uint32_t>();
        // Arguments carry no length, so nothing after an unknown opcode can be located.
        if (opcode > kLastReplayedOpcode)
            return;
        // Barriers wait in batches for the next command that needs them; timestamps and query
        // reads do not.
        if (opcode != kVKCmdImageBarrier && opcode != kVKCmdBufferBarrier && opcode != kVKCmdWriteTimestamp &&
            opcode != kVKCmdReadBackQueries && opcode != kVKCmdNoOp && opcode != kVKCmdNoOpWithPayload)
            FlushBarriers(target);
        switch (opcode)
        {
            case kVKCmdExecuteCommands:
            {
                const VkCommandBuffer secondary = reader.Value<VkCommandBuffer>();
                // The pass is not begun yet, so a secondary meant for it waits until
                // BeginPendingPass has run.
                if (m_HasPendingBegin)
                    m_QueuedSecondaries.push_back(secondary);
                else
                    vkCmdExecuteCommands(target, 1, &secondary);
                break;
            }
            case kVKCmdBeginRenderPass:
            {
                // A begin that was never followed by its end is dropped.
                m_PendingBegin = reader.Value<VkRenderPassBeginInfo>();
                // The pointer stored in the recorded struct is replaced by the place of the clear
                // values that follow it in the stream.
                m_PendingBegin.pClearValues = m_PendingBegin.clearValueCount > 0 ? reader.Take<VkClearValue>(m_PendingBegin.clearValueCount, 4) : nullptr;
                if (m_PendingBegin.pClearValues == nullptr)
                    m_PendingBegin.clearValueCount = 0;
                // The begin is held until the end or next subpass. Barriers recorded in between
                // are therefore flushed ahead of vkCmdBeginRenderPass.
                m_HasPendingBegin = true;
                break;
            }
            case kVKCmdEndRenderPass:
            {
                // Both handles are read even when no pass is waiting, to leave the reader at the
                // next opcode.
                const VkRenderPass firstUse = reader.Value<VkRenderPass>();
                const VkRenderPass continuedUse = reader.Value<VkRenderPass>();
                BeginPendingPass(target, firstUse, continuedUse, true);
                ExecuteQueuedSecondaries(target);
                // A stream that ends a pass it never began has nothing open to end here.
                if (m_PassOpen)
                    vkCmdEndRenderPass(target);
                m_PassOpen = false;
                break;
            }
            case kVKCmdNextSubpass:
                // The choice of render pass comes with the end command, so a pass with several
                // subpasses begins with the one it was recorded with.
                BeginPendingPass(target, VK_NULL_HANDLE, VK_NULL_HANDLE, false);
                ExecuteQueuedSecondaries(target);
                if (m_PassOpen)
                    vkCmdNextSubpass(target, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
                break;
            case kVKCmdImageBarrier:
            case kVKCmdBufferBarrier:
            {
                // One of the two arrays is filled; the other keeps a count of 0 from the
                // initialiser.
                BarrierBatch batch = {};
                batch.sourceStages = reader.Value<uint32_t>();
                batch.destinationStages = reader.Value<uint32_t>();
                if (opcode == kVKCmdImageBarrier)
                    batch.imageBarriers = reader.Array<VkImageMemoryBarrier>(&batch.imageBarrierCount);
                else
                    batch.bufferBarriers = reader.Array<VkBufferMemoryBarrier>(&batch.bufferBarrierCount);
                m_BarrierBatches.push_back(batch);
                break;
            }
            case kVKCmdClearDepthStencil:
            {
                const VkImage image = reader.Value<VkImage>();
                const uint32_t layout = reader.Value<uint32_t>();
                const VkClearDepthStencilValue value = reader.Value<VkClearDepthStencilValue>(4);
                uint32_t count = 0;
                const VkImageSubresourceRange* ranges = reader.Array<VkImageSubresourceRange>(&count);
                vkCmdClearDepthStencilImage(target, image, VkImageLayout(layout), &value, count, ranges);
                break;
            }
            case kVKCmdClearColor:
            {
                const VkImage image = reader.Value<VkImage>();
                const uint32_t layout = reader.Value<uint32_t>();
                const VkClearColorValue value = reader.Value<VkClearColorValue>(4);
                uint32_t count = 0;
                const VkImageSubresourceRange* ranges = reader.Array<VkImageSubresourceRange>(&count);
                vkCmdClearColorImage(target, image, VkImageLayout(layout), &value, count, ranges);
                break;
            }
            case kVKCmdCopyBuffer:
            {
                const VkBuffer source = reader.Value<VkBuffer>();
                const VkBuffer destination = reader.Value<VkBuffer>();
                uint32_t count = 0;
                const VkBufferCopy* regions = reader.Array<VkBufferCopy>(&count);
                vkCmdCopyBuffer(target, source, destination, count, regions);
                break;
            }
            case kVKCmdCopyImage:
            case kVKCmdResolveImage:
            case kVKCmdBlitImage:
            {
                // The three commands share this header and differ in the region type; a blit adds
                // its filter.
                const VkImage source = reader.Value<VkImage>();
                const uint32_t sourceLayout = reader.Value<uint32_t>();
                const VkImage destination = reader.Value<VkImage>();
                const uint32_t destinationLayout = reader.Value<uint32_t>();
                uint32_t count = 0;
                if (opcode == kVKCmdCopyImage)
                {
                    const VkImageCopy* regions = reader.Array<VkImageCopy>(&count);
                    vkCmdCopyImage(target, source, VkImageLayout(sourceLayout), destination, VkImageLayout(destinationLayout), count, regions);
                }
                else if (opcode == kVKCmdResolveImage)
                {
                    const VkImageResolve* regions = reader.Array<VkImageResolve>(&count);
                    vkCmdResolveImage(target, source, VkImageLayout(sourceLayout), destination, VkImageLayout(destinationLayout), count, regions);
                }
                else
                {
                    const VkImageBlit* regions = reader.Array<VkImageBlit>(&count);
                    // Stored behind the regions, so it can be read only once the array has been
                    // passed.
                    const uint32_t filter = reader.Value<uint32_t>();
                    vkCmdBlitImage(target, source, VkImageLayout(sourceLayout), destination, VkImageLayout(destinationLayout), count, regions, VkFilter(filter));
                }
                break;
            }
            case kVKCmdCopyBufferToImage:
            {
                const VkBuffer source = reader.Value<VkBuffer>();
                const VkImage destination = reader.Value<VkImage>();
                const uint32_t layout = reader.Value<uint32_t>();
                uint32_t count = 0;
                const VkBufferImageCopy* regions = reader.Array<VkBufferImageCopy>(&count);
                vkCmdCopyBufferToImage(target, source, destination, VkImageLayout(layout), count, regions);
                break;
            }
            case kVKCmdCopyImageToBuffer:
            {
                const VkImage source = reader.Value<VkImage>();
                // The layout follows the image here, ahead of the buffer, unlike in the copy from
                // buffer to image.
                const uint32_t layout = reader.Value<uint32_t>();
                const VkBuffer destination = reader.Value<VkBuffer>();
                uint32_t count = 0;
                const VkBufferImageCopy* regions = reader.Array<VkBufferImageCopy>(&count);
                vkCmdCopyImageToBuffer(target, source, VkImageLayout(layout), destination, count, regions);
                break;
            }
            // Steps over a payload of 40 bytes aligned at 8, which would otherwise be read as
            // opcodes.
            case kVKCmdNoOpWithPayload: reader.Take<uint8_t>(40, 8); break;
            case kVKCmdNoOp: break;
            case kVKCmdWriteTimestamp:
            {
                const uint32_t stage = reader.Value<uint32_t>();
                const VkQueryPool pool = reader.Value<VkQueryPool>();
                const uint32_t query = reader.Value<uint32_t>();
                vkCmdWriteTimestamp(target, VkPipelineStageFlagBits(stage), pool, query);
                break;
            }
            case kVKCmdReadBackQueries:
            {
                const VkQueryPool pool = reader.Value<VkQueryPool>();
                const uint32_t count = reader.Value<uint32_t>();
                const VkBuffer destination = reader.Value<VkBuffer>();
                CopyAndResetQueryResults(target, pool, count, destination);
                break;
            }
            // As with opcodes out of range, the argument size is unknown and replay stops, though
            // waiting barriers have been flushed by now.
            default: return;
        }
    }
}
