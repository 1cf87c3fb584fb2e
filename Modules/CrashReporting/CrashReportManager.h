#pragma once
// The global manager that owns the crash reporter: it makes one when the analytics session
// starts in a game whose connect settings switch crash reporting on, flushes it when the session
// pauses and drops it when the session stops. It carries no data of its own. Main thread only.
#include <cstdint>
#include "Runtime/Objects/GameManager.h"

class CrashReporter;

class CrashReportManager final : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(CrashReportManager, GlobalGameManager)
public:
    CrashReportManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CrashReportManager() override;

    CrashReporter* GetReporter() const { return m_Reporter; }

    // Session-state changes: 1 makes the reporter, 2 flushes it, 0 drops it.
    static void OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsed);

private:
    void CreateReporter(uint64_t sessionId);
    void DestroyReporter();

    CrashReporter* m_Reporter = nullptr;
    bool m_Registered = false;
};

// The manager in its global slot, or null when the game's settings carry none.
CrashReportManager* GetCrashReportManager();
