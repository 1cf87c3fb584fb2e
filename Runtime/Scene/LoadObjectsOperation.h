#pragma once
// Reads a list of objects on the preload thread and makes them usable on the main thread a few
// at a time while reading goes on. Two queues carry the work across: instance ids, and textures
// waiting for their asynchronous upload.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Scene/IntegrationQueue.h"
#include "Runtime/Scene/PreloadManagerOperation.h"

class Object;

struct PendingUploadEntry
{
    void* uploadCommand;
    uint32_t uploadFence;
    InstanceID instanceID;
};
static_assert(sizeof(PendingUploadEntry) == 16 || sizeof(PendingUploadEntry) == 24, "upload entries are small records");

class LoadObjectsOperation : public PreloadManagerOperation
{
public:
    explicit LoadObjectsOperation(MemLabelIdentifier label);
    ~LoadObjectsOperation() override;

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override { return DrainIntegrationQueues(budgetMs); }
    void IntegrateMainThread() override;

    // Per object just read, on the preload thread.
    static void OnObjectLoaded(Object* object, void* operation);
    // True when both queues are empty and no procedural texture is being generated.
    bool DrainIntegrationQueues(int32_t budgetMs);

    dynamic_array<InstanceID>& GetIdsToLoad() { return m_IdsToLoad; }
    IntegrationQueue& GetIdQueue() { return m_IdQueue; }
    IntegrationQueue& GetUploadQueue() { return m_UploadQueue; }
    // Hands every object read on the preload thread and not yet integrated to the id queue.
    void QueueReadObjects();

protected:
    static constexpr float kReadProgressScale = 0.9f;
    void FreeIntegrationQueues();
    // Progress of reading, on the preload thread: each object read moves it towards 0.9.
    void BeginReadProgress(size_t total);
    void StepReadProgress();

private:
    dynamic_array<InstanceID> m_IdsToLoad;
    IntegrationQueue m_IdQueue;
    IntegrationQueue m_UploadQueue;
    size_t m_ReadTotal = 0;
    size_t m_ReadDone = 0;
};

// Whether the object's class is one the loaders integrate as soon as it is read (animation
// clips, textures, audio clips, meshes); looked up by class name, as those classes live above.
bool IsEarlyIntegratedAsset(const Object& object);
