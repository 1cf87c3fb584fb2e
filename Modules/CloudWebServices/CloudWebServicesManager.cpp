/*
 * Keeps one handler per service type in a map and updates the handlers on the processing list once
 * per frame. The map owns the reference a handler is created with, and the destructor gives it
 * back. The processing list holds plain pointers without a reference, so a handler must leave it
 * before it is destroyed.
 */
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"

IMPLEMENT_OBJECT_CLASS(CloudWebServicesManager, {.persistentTypeID = 301})

CloudWebServicesManager* GetCloudWebServicesManager()
{
    return static_cast<CloudWebServicesManager*>(GetManagerFromContext(kCloudWebServicesManagerSlot));
}

CloudWebServicesManager::CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

CloudWebServicesManager::~CloudWebServicesManager()
{
    // Releasing erases map entries, so the walk goes over a copy.
    const std::map<int32_t, CloudServiceHandler*> handlers = m_Handlers;
    for (const auto& entry : handlers)
        entry.second->Release();
    // A handler that others still hold outlives the Release above, so leftover entries are dropped
    // without touching it.
    m_Processing.clear();
    m_Handlers.clear();
}

CloudServiceHandler* CloudWebServicesManager::GetServiceHandler(int32_t type)
{
    const auto found = m_Handlers.find(type);
    if (found != m_Handlers.end())
        return found->second;
    if (type != kCloudServiceAnalytics && type != kCloudServiceEditor)
        return nullptr;
    CloudServiceHandler* handler = TOVAN_NEW(CloudServiceHandler, kMemCloudService)();
    handler->SetServiceType(type);
    m_Handlers[type] = handler;
    return handler;
}

void CloudWebServicesManager::RemoveFromProcessing(CloudServiceHandler* handler)
{
    // Walks backwards so that an erase does not shift the entries still to be visited; a handler
    // added twice is removed twice.
    for (size_t i = m_Processing.size(); i-- > 0;)
    {
        if (m_Processing[i] == handler)
            m_Processing.erase(m_Processing.begin() + i);
    }
}

// The entry is found by service type and no reference is released here.
void CloudWebServicesManager::RemoveServiceHandler(CloudServiceHandler* handler) { m_Handlers.erase(handler->GetServiceType()); }

void CloudWebServicesManager::ProcessFrame()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    if (manager == nullptr)
        return;
    // The index advances only when nothing was erased. If entry 1 of three goes, the former entry
    // 2 moves to 1 and is still updated in this frame.
    for (size_t i = 0; i < manager->m_Processing.size();)
    {
        if (manager->m_Processing[i]->Update())
            manager->m_Processing.erase(manager->m_Processing.begin() + i);
        else
            ++i;
    }
}
