// The generation system's life, its worker loop, the queues and the per-update step.
#include "Modules/Substance/SubstanceSystem.h"
#include <pthread.h>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
SubstanceSystem* s_System = nullptr;
// ExecuteCommands compares this with the number of commands just run, not with the storage
// reserved.
constexpr size_t kKeptQueueCapacity = 32;
// Bounds the entries one update asks to have delivered: with 55 waiting, the first update asks for
// 40.
constexpr int32_t kMaxDeliveriesPerUpdate = 40;
const char kWorkerName[] = "TovanSubstanceThread";
// The worker went on without the lock because the system is shutting down.
thread_local bool t_LockSkippedForQuit = false;

// A semaphore that fails for another reason than an interrupt leaves the queues without a way to
// wake: nothing sound can go on.
void WaitOrDie(Semaphore& semaphore)
{
    if (!semaphore.WaitForSignal())
        LOW_LEVEL_FATAL("The procedural material worker cannot wait on its semaphore\n");
}
} // namespace

void CreateSubstanceSystem()
{
    if (s_System == nullptr)
        s_System = TOVAN_NEW_ALIGNED(SubstanceSystem, kMemSubstance, alignof(SubstanceSystem))();
}

void DestroySubstanceSystem()
{
    TOVAN_DELETE(s_System, kMemSubstance);
    s_System = nullptr;
}

SubstanceSystem* GetSubstanceSystem() { return s_System; }

// Does nothing before the system is created or after it is destroyed.
void UpdateProceduralMaterials()
{
    if (s_System != nullptr)
        s_System->Update(false);
}

SubstanceSystem::SubstanceSystem()
{
    // The worker links with this context, so it is made before the thread starts.
    CreateEngineContext();
    workerThread.SetName(kWorkerName);
    if (workerThread.Run(&SubstanceSystem::WorkerThreadMain, this, 0, -1))
    {
        // Thread names are limited to 15 characters; the start of the name is what tools show.
        char shortName[16] = {};
        // One byte is left for the terminator, so the 20-character name becomes TovanSubstanceT.
        for (size_t i = 0; i < sizeof(shortName) - 1 && kWorkerName[i]; ++i)
            shortName[i] = kWorkerName[i];
        pthread_setname_np(workerThread.GetPlatformThread().GetHandle(), shortName);
        workerThread.SetPriority(ThreadPriority::Low);
    }
}

SubstanceSystem::~SubstanceSystem()
{
    // A worker waiting for the main-queue lock or for a texture input sleeps on the reply
    // semaphore: it is woken too, and sees the quit flag.
    m_Quitting.store(true, std::memory_order_seq_cst);
    workerThread.SignalQuit();
    wakeSemaphore.Signal();
    replySemaphore.Signal();
    // The queues, the batch and the link list are touched below without a lock, which is allowed
    // only once the worker has ended.
    workerThread.WaitForExit(true);

    // Queued commands are dropped unexecuted, but what they carry is released.
    DiscardCommands(workerBatch);
    DiscardCommands(workerQueue);
    DiscardCommands(mainQueue);
    for (ProceduralMaterialData* block : linkList)
        ProceduralMaterialData::DestroyRequestBlock(block);
    linkList.clear();
    for (auto& entry : pendingDeliveries)
        for (SubstanceDelivery& delivery : entry.second.outputs)
            TOVAN_FREE(kMemSubstance, delivery.image.buffer);
    pendingDeliveries.clear();
    handleMaterials.clear();
    // Released after the commands, blocks and deliveries that were still queued have been
    // discarded.
    if (context != nullptr)
        GetSubstanceKitFunctions().contextRelease(context);
    context = nullptr;
    animatedMaterials.clear();
    currentOutputs.clear();
    workerQueue.clear_dealloc();
    workerBatch.clear_dealloc();
    mainQueue.clear_dealloc();
    outputsByUid.clear();
}

// Each wake runs at most one batch, which Update has swapped in. The quit flag is tested between
// wakes, so a batch already started runs to its end.
void* SubstanceSystem::WorkerThreadMain(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    while (!system.workerThread.IsQuitSignaled())
    {
        WaitOrDie(system.wakeSemaphore);
        if (!system.workerBatch.empty())
            system.ExecuteCommands(system.workerBatch);
        // Tells Update that workerBatch may be swapped again. The release store pairs with the
        // acquiring exchange there, so the main thread sees the emptied batch.
        system.workerBusy.store(0, std::memory_order_release);
    }
    return nullptr;
}

// Commands, outputs and fences are counted apart because work passes from one to the next; looking
// at one count alone would report the end too early.
bool SubstanceSystem::IsProcessing() const
{
    return pendingCommands.load(std::memory_order_acquire) > 0 || pendingOutputs.load(std::memory_order_acquire) > 0
           || pendingFences.load(std::memory_order_acquire) > 0;
}

void SubstanceSystem::ExecuteCommands(dynamic_array<SubstanceCommand>& commands)
{
    for (size_t i = 0; i < commands.size(); ++i)
    {
        RunCommand(commands[i]);
        // Uncounted after the run, so that follow-up work is counted first. A single command that
        // posts another takes the count from 1 to 2 and back to 1, never through 0.
        pendingCommands.fetch_sub(1, std::memory_order_acq_rel);
    }
    // A list that grew past 32 records gives its storage back; smaller ones keep it for reuse.
    if (commands.size() > kKeptQueueCapacity)
        commands.clear_dealloc();
    else
        commands.resize_uninitialized(0);
}

// Takes no lock: the worker reads the swapped batch and not this queue. The command stays here
// until an Update finds the worker idle.
void SubstanceSystem::PushToWorker(const SubstanceCommand& command)
{
    pendingCommands.fetch_add(1, std::memory_order_acq_rel);
    workerQueue.push_back(command);
}

// Pass false only when the caller already holds the main-queue lock, as LinkPending does for its
// pairs of commands.
void SubstanceSystem::PushToMainThread(const SubstanceCommand& command, bool takeLock)
{
    if (takeLock)
        LockMainQueue();
    pendingCommands.fetch_add(1, std::memory_order_acq_rel);
    mainQueue.push_back(command);
    if (takeLock)
        UnlockMainQueue();
}

bool SubstanceSystem::WaitForReply()
{
    // Shutdown sets the flag before it posts once: a worker already asleep wakes, and every later
    // wait of the same batch (and the one that woke) sees the flag instead of sleeping for good.
    if (m_Quitting.load(std::memory_order_acquire))
        return false;
    WaitOrDie(replySemaphore);
    if (!m_Quitting.load(std::memory_order_acquire))
        return true;
    // Puts back the post this wait consumed, since shutdown posts only once.
    replySemaphore.Signal();
    return false;
}

// A reply is a hint to try again and not a transfer of the lock, so the exchange is repeated after
// each wake.
void SubstanceSystem::LockMainQueue()
{
    t_LockSkippedForQuit = false;
    int32_t expected = 0;
    while (!mainQueueLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
    {
        // A failed exchange writes the value it found, 1, into expected. Without this reset the
        // next try would match a held lock and enter beside its owner.
        expected = 0;
        // Asks the next Update that obtains the lock to post a reply. If the lock was freed just
        // before this line, a later Update still sees the flag.
        mainQueueWaiter.exchange(1, std::memory_order_acq_rel);
        // At quit the main thread only joins the worker; the queue is the worker's alone.
        if (!WaitForReply())
        {
            t_LockSkippedForQuit = true;
            return;
        }
    }
}

void SubstanceSystem::UnlockMainQueue()
{
    // The lock was never taken in this case, so clearing it could release one held by somebody
    // else.
    if (t_LockSkippedForQuit)
    {
        t_LockSkippedForQuit = false;
        return;
    }
    mainQueueLock.exchange(0, std::memory_order_release);
}

void SubstanceSystem::Update(bool skipAnimatedMaterials)
{
    // Any number of requests since the last update become one command, because a single link pass
    // takes the whole list.
    if (linkRequests.exchange(0, std::memory_order_acq_rel) > 0)
        PushToWorker(SubstanceCommand{kCmdLinkPending});

    int32_t expected = 0;
    // A single try, so the frame does not stall while the worker holds the lock; the commands wait
    // for a later update.
    if (mainQueueLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
    {
        if (!mainQueue.empty())
            ExecuteCommands(mainQueue);
        mainQueueLock.exchange(0, std::memory_order_release);
        int32_t waiter = 1;
        // Posted after the lock is free, so the woken worker can take it. Resetting the flag in
        // the same step gives one post for each announced wait.
        if (mainQueueWaiter.compare_exchange_strong(waiter, 0, std::memory_order_acq_rel))
            replySemaphore.Signal();
    }

    int32_t idle = 0;
    // Comes after the main queue has run, so commands it produced for the worker can leave in this
    // update. The busy flag gives this thread sole use of workerBatch until the wake.
    if (!workerQueue.empty() && workerBusy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
    {
        workerQueue.swap(workerBatch);
        wakeSemaphore.Signal();
    }

    // Runs even while the worker is busy, because a worker waiting for a texture input is in the
    // middle of its batch and cannot go on without the reply.
    ServeTextureInputRequest();
    if (!waiting && !skipAnimatedMaterials && IsWorldPlaying())
        UpdateAnimatedMaterials();

    const int32_t entries = int32_t(pendingDeliveries.size());
    const int32_t count = entries < kMaxDeliveriesPerUpdate ? entries : kMaxDeliveriesPerUpdate;
    DeliverOutputs(count);
    // A fence is queued when this update had deliveries and no outputs remain. Its count is raised
    // first, so IsProcessing stays true until the fence is dealt with.
    if (count >= 1 && pendingOutputs.load(std::memory_order_acquire) == 0)
    {
        pendingFences.fetch_add(1, std::memory_order_acq_rel);
        GfxDevice* device = GetThreadOrMainGfxDevice();
        const uint32_t fence = device != nullptr ? device->InsertCpuFence() : 0;
        PushToWorker(SubstanceCommand{kCmdWaitFence, fence});
    }
}

void SubstanceSystem::UpdateAnimatedMaterials()
{
    // One reading of the time for every material; ids that no longer resolve leave the list.
    const TimeManager* timeManager = GetTimeManagerPtr();
    const float time = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    for (size_t i = 0; i < animatedMaterials.size();)
    {
        Object* object = DereferenceInstanceID(animatedMaterials[i]);
        // The index is not advanced after an erase, since the next id has moved into this place.
        if (object == nullptr || !object->Is<ProceduralMaterial>())
        {
            animatedMaterials.erase(animatedMaterials.begin() + std::ptrdiff_t(i));
            continue;
        }
        UpdateAnimationTime(*static_cast<ProceduralMaterial*>(object), time);
        ++i;
    }
}

// Keeps each id once, so that a material's animation time is not updated twice in a frame.
// RemoveAnimatedMaterial relies on this and stops at its first match.
void SubstanceSystem::AddAnimatedMaterial(const ProceduralMaterial& material)
{
    if ((material.GetData().m_Flags & kMaterialAnimated) == 0)
        return;
    for (int32_t id : animatedMaterials)
        if (id == material.GetInstanceID())
            return;
    animatedMaterials.push_back(material.GetInstanceID());
}

void SubstanceSystem::RemoveAnimatedMaterial(int32_t instanceId)
{
    for (size_t i = 0; i < animatedMaterials.size(); ++i)
    {
        if (animatedMaterials[i] == instanceId)
        {
            animatedMaterials.erase(animatedMaterials.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void SubstanceSystem::WaitForAll()
{
    // Keeps Update from advancing animated materials, which could add new work for as long as the
    // wait lasts.
    waiting = true;
    for (;;)
    {
        if (pendingCommands.load() <= 0 && pendingOutputs.load() <= 0 && pendingFences.load() <= 0)
            break;
        // Another thread merely polls the counts and depends on the main thread to keep updating.
        if (IsMainThread())
            Update(false);
        Thread::Sleep(0.001);
    }
    waiting = false;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    waiting = true;
    while (material.GetPendingRebuildCount() != 0)
    {
        if (IsMainThread())
            Update(false);
        // The count is read again because Update may just have finished the material. If no work
        // is left and the worker is idle, the count can no longer fall, so it is reset with a
        // warning instead of waiting forever.
        if (material.GetPendingRebuildCount() != 0 && !IsProcessing() && workerBusy.load(std::memory_order_acquire) == 0)
        {
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, material.GetInstanceID(),
                         "ProceduralMaterial %s still counted %u pending rebuilds with nothing left to generate", material.GetName(),
                         material.GetPendingRebuildCount());
            material.SetPendingRebuildCount(0);
            break;
        }
        Thread::Sleep(0.001);
    }
    waiting = false;
}

// Defers the destruction to the main thread's queue. The command carries the bare pointer, so the
// record must stay allocated until it runs.
void SubstanceSystem::PostEngineHandleDestruction(SubstanceEngineHandle* record)
{
    PushToMainThread(SubstanceCommand{kCmdDestroyHandleRecord, uint64_t(uintptr_t(record))}, true);
}
