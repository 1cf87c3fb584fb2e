/*
 * Ties the scripts' analytics handler to the manager's lifetime. The constructor subscribes to
 * session-state changes, a session start or a direct request goes through the same
 * create-on-demand path, and the destructor unsubscribes before it gives up the handler.
 */
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsManager.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsHandler.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"

IMPLEMENT_OBJECT_CLASS(TovanAnalyticsManager, {.persistentTypeID = 303})

TovanAnalyticsManager* GetTovanAnalyticsManager()
{
    return static_cast<TovanAnalyticsManager*>(GetManagerFromContext(kTovanAnalyticsManagerSlot));
}

TovanAnalyticsManager::TovanAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Registered = GetGlobalCallbacks().didChangePlayerSession.Register(&TovanAnalyticsManager::OnSessionStateChanged, this);
}

TovanAnalyticsManager::~TovanAnalyticsManager()
{
    // The callback goes first, so that no session start can reach a manager whose handler is
    // already released.
    if (m_Registered)
    {
        GetGlobalCallbacks().didChangePlayerSession.Unregister(&TovanAnalyticsManager::OnSessionStateChanged, this);
        m_Registered = false;
    }
    if (m_Handler != nullptr)
    {
        // Drops the manager's reference only; a script object that still holds one keeps the
        // handler alive.
        m_Handler->Release();
        m_Handler = nullptr;
    }
}

TovanAnalyticsHandler* TovanAnalyticsManager::GetOrCreateHandler()
{
    if (m_Handler == nullptr)
    {
        // A new handler's count begins at 1, and that first reference is the manager's, so no
        // AddRef follows.
        m_Handler = TOVAN_NEW(TovanAnalyticsHandler, kMemCloudService)();
        m_Handler->Start();
    }
    return m_Handler;
}

void TovanAnalyticsManager::OnSessionStateChanged(const void* userData, int32_t state, uint64_t, uint64_t)
{
    const int32_t kSessionStarted = 1;
    if (state == kSessionStarted)
        static_cast<TovanAnalyticsManager*>(const_cast<void*>(userData))->GetOrCreateHandler();
}
