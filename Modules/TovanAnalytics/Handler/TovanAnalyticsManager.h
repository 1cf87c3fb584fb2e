#pragma once
// The global manager that owns the scripts' analytics handler. It carries no data of its own; it
// creates the handler when the analytics session first starts or when a script first asks for it,
// and releases its reference when the global managers go. Main thread only.
#include "Runtime/Objects/GameManager.h"

class TovanAnalyticsHandler;

class TovanAnalyticsManager final : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TovanAnalyticsManager, GlobalGameManager)
public:
    TovanAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TovanAnalyticsManager() override;

    // The handler, created and started on first use; the manager keeps the creation reference.
    TovanAnalyticsHandler* GetOrCreateHandler();
    TovanAnalyticsHandler* GetHandler() const { return m_Handler; }

    // Session-state changes: a start (state 1) creates the handler when there is none.
    static void OnSessionStateChanged(const void* manager, int32_t state, uint64_t sessionId, uint64_t elapsed);

private:
    TovanAnalyticsHandler* m_Handler = nullptr;
    bool m_Registered = false;
};

// The manager in its global slot, or null when the game's settings carry none.
TovanAnalyticsManager* GetTovanAnalyticsManager();
