/*
 * Loads a list of objects in two stages: Perform reads them through the persistent manager, and
 * DrainIntegrationQueues integrates them in slices of limited time. Two queues connect the stages.
 * While reading runs, OnObjectLoaded queues objects with a pending upload and certain asset
 * classes early; once it ends, QueueReadObjects adds the objects the manager lists, in awake
 * order. Draining is repeated until it answers true, and FreeIntegrationQueues then gives back the
 * queue memory.
 */
#include "Runtime/Scene/LoadObjectsOperation.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/ProceduralMaterials.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
const size_t kIdQueueFirstBlock = 4096;
const size_t kUploadQueueFirstBlock = 0x6000;

bool IsDerivedFrom(const RTTI* type, const RTTI* base)
{
    // A class name that was not found gives a null base, which simply matches nothing.
    return base != nullptr && type != nullptr && type->IsDerivedFrom(base);
}

// The classes live in modules above this layer: looked up once, by name.
struct EarlyIntegratedClasses
{
    const RTTI* animationClip = FindTypeByName("AnimationClip");
    const RTTI* texture = FindTypeByName("Texture");
    const RTTI* audioClip = FindTypeByName("AudioClip");
    const RTTI* mesh = FindTypeByName("Mesh");
};

int32_t ElapsedWholeMilliseconds(uint64_t startNs)
{
    // Integer division rounds down: 1,999,999 ns counts as 1 ms.
    return int32_t((GetPreloadClockNanoseconds() - startNs) / 1000000ull);
}

// Tries the integration lock without waiting, so the main thread never blocks on the reader.
bool IntegrateOne(InstanceID id)
{
    PersistentManager& manager = GetPersistentManager();
    if (!manager.GetThreadedLoadLock().TryLock())
        return false;
    manager.IntegrateThreadedObject(id);
    return true;
}
}

bool IsEarlyIntegratedAsset(const Object& object)
{
    // Built on the first call, so the classes must be registered by then; the lookups are not
    // repeated.
    static const EarlyIntegratedClasses s_Classes;
    const RTTI* type = object.GetType();
    return IsDerivedFrom(type, s_Classes.animationClip) || IsDerivedFrom(type, s_Classes.texture)
        || IsDerivedFrom(type, s_Classes.audioClip) || IsDerivedFrom(type, s_Classes.mesh);
}

LoadObjectsOperation::LoadObjectsOperation(MemLabelIdentifier label)
    : PreloadManagerOperation(label)
    , m_IdsToLoad(label)
    , m_IdQueue(sizeof(InstanceID), kIdQueueFirstBlock, kMemSerialization)
    , m_UploadQueue(sizeof(PendingUploadEntry), kUploadQueueFirstBlock, kMemSerialization)
{
}

LoadObjectsOperation::~LoadObjectsOperation() = default;

void LoadObjectsOperation::Perform()
{
    GetProceduralMaterials().StampLoad();
    // Must come before the read starts, since each loaded object steps these counters.
    BeginReadProgress(m_IdsToLoad.size());
    LoadProgress progress;
    progress.callbacks.push_back({&OnObjectLoaded, this});
    GetPersistentManager().LoadObjectsThreaded(m_IdsToLoad.data(), int32_t(m_IdsToLoad.size()), progress, false);
    // Needs the finished read: the awake order is asked for once all the ids have been processed.
    QueueReadObjects();
    m_IdsToLoad.clear_dealloc();
    SetProgress(1.0f);
}

void LoadObjectsOperation::QueueReadObjects()
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    GetPersistentManager().WriteThreadedObjectsInAwakeOrder(ids);
    for (InstanceID id : ids)
        m_IdQueue.Push(&id);
}

void LoadObjectsOperation::OnObjectLoaded(Object* object, void* userData)
{
    LoadObjectsOperation& self = *static_cast<LoadObjectsOperation*>(userData);
    // Counted before the null test, so an object that failed to load still moves the progress on.
    self.StepReadProgress();
    if (object == nullptr)
        return;
    SceneLoadingServices& services = GetSceneLoadingServices();
    // A fence of 0 means no pending upload, which is also the result when no upload service is
    // installed.
    PendingUploadEntry entry = {nullptr, 0, object->GetInstanceID()};
    if (services.uploadGetPending != nullptr)
        entry.uploadFence = services.uploadGetPending(*object, &entry.uploadCommand);
    if (entry.uploadFence != 0)
        self.m_UploadQueue.Push(&entry);
    else if (IsEarlyIntegratedAsset(*object))
        self.m_IdQueue.Push(&entry.instanceID);
}

// Answers true when both queues are empty and no procedural material is being generated; false
// asks for another call. An entry is popped only after it was integrated, so one that could not be
// handled now is met again next time.
bool LoadObjectsOperation::DrainIntegrationQueues(int32_t budgetMs)
{
    if (!m_IdQueue.IsEmpty() || !m_UploadQueue.IsEmpty())
    {
        SceneLoadingServices& services = GetSceneLoadingServices();
        uint64_t start = GetPreloadClockNanoseconds();
        PendingUploadEntry upload;
        // The budget is checked between objects, not within one. With a budget of 2 ms, another
        // object may still start at 1.9 ms and run over; a budget of 0 integrates nothing.
        while (ElapsedWholeMilliseconds(start) < budgetMs && m_UploadQueue.Peek(&upload))
        {
            // An unfinished upload at the head ends the whole call, so the id queue also waits and
            // uploads keep their order.
            if (services.uploadIsDone != nullptr && !services.uploadIsDone(upload.uploadCommand, upload.uploadFence))
                return false;
            if (!IntegrateOne(upload.instanceID))
                return false;
            m_UploadQueue.Pop();
        }
        InstanceID id;
        while (ElapsedWholeMilliseconds(start) < budgetMs && m_IdQueue.Peek(&id))
        {
            if (!IntegrateOne(id))
                return false;
            m_IdQueue.Pop();
        }
        if (!m_IdQueue.IsEmpty() || !m_UploadQueue.IsEmpty())
            return false;
    }
    return !GetProceduralMaterials().IsGenerating();
}

void LoadObjectsOperation::BeginReadProgress(size_t total)
{
    m_ReadTotal = total;
    m_ReadDone = 0;
}

void LoadObjectsOperation::StepReadProgress()
{
    // Reading brings the progress to 0.9 at most; integration does the rest.
    if (m_ReadDone < m_ReadTotal)
        ++m_ReadDone;
    // With 5 of 10 objects read this gives 0.9 * 5 / 10 = 0.45. The test for zero avoids a
    // division by zero for an empty list.
    SetProgress(m_ReadTotal == 0 ? kReadProgressScale : kReadProgressScale * float(m_ReadDone) / float(m_ReadTotal));
}

void LoadObjectsOperation::FreeIntegrationQueues()
{
    m_IdQueue.FreeBlocks();
    m_UploadQueue.FreeBlocks();
}

void LoadObjectsOperation::IntegrateMainThread()
{
    // Expects the queues to have been drained already, as it gives back their blocks without
    // looking at what they hold.
    FreeIntegrationQueues();
}
