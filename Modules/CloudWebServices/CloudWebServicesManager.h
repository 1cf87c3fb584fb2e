#pragma once
// The global manager of the cloud services: one service handler per service type, created on
// first request, and the per-frame update of the handlers that are initialised (the module's start
// fills the player-loop slot of the cloud services with it); it serializes nothing of its own.
// Threads: main thread only.
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/GameManager.h"

class CloudServiceHandler;

// The player-loop slot of the cloud services' step: early in the frame, before the web requests'
// update.
const int32_t kCloudWebServicesLoopSlot = 10;

class CloudWebServicesManager final : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(CloudWebServicesManager, GlobalGameManager)
public:
    CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    // The handler of the type (1 or 2), created on first request; null for every other type.
    // The caller takes its own reference.
    CloudServiceHandler* GetServiceHandler(int32_t type);
    void AddToProcessing(CloudServiceHandler* handler) { m_Processing.push_back(handler); }
    void RemoveFromProcessing(CloudServiceHandler* handler);
    void RemoveServiceHandler(CloudServiceHandler* handler);
    size_t GetProcessingCount() const { return m_Processing.size(); }

    static void ProcessFrame();

private:
    std::map<int32_t, CloudServiceHandler*> m_Handlers;
    dynamic_array<CloudServiceHandler*> m_Processing{kMemCloudService};
};

CloudWebServicesManager* GetCloudWebServicesManager();

// The module's start and shut-down: the cloud services' player-loop slot, whose step does nothing
// while no manager exists.
void StartCloudWebServicesModule();
void ShutdownCloudWebServicesModule();
