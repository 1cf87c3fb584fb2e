#pragma once
// What one session of the running game is, for every cloud service: a session id, the time
// played in it and when the game last went to the background, kept in the player prefs so that
// they survive a restart. A game back within 30 minutes continues its session; a longer absence
// or a first start begins a new one. Every state change is told to the session-changed callbacks
// and to scripts. The tracker also owns the cloud user id. One per player; main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

enum AnalyticsSessionState : int32_t
{
    kAnalyticsSessionStopped = 0,
    kAnalyticsSessionStarted = 1,
    kAnalyticsSessionPaused = 2,
    kAnalyticsSessionResumed = 3,
};

class PlayerSessionTracker
{
public:
    virtual ~PlayerSessionTracker();

    void ChangeState(AnalyticsSessionState state);
    // A stopped tracker can only be started; asking for the current state does nothing.
    void RequestState(AnalyticsSessionState state);
    void NotifyStateChanged(bool sessionChanged);

    AnalyticsSessionState GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    // Played milliseconds, counting the running stretch while started or resumed.
    uint64_t GetElapsedTime() const;
    // The stored id, else the older analytics files' id, else a new one stored at once.
    core::string GetCloudUserId();

    void Register();
    void Unregister();

private:
    bool m_Registered = false;
    AnalyticsSessionState m_State = kAnalyticsSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_ElapsedTime = 0;
    uint64_t m_ResumeTime = 0;
    uint64_t m_BackgroundTime = 0;
    core::string m_CloudUserId{kMemString};
};

void CreatePlayerSessionTracker();
void DestroyPlayerSessionTracker();
PlayerSessionTracker* GetPlayerSessionTracker();

// The script side of a state change. Scripts get it once the connect module's assembly carries
// its session class; until then (and in tests) the observer, when set, is told instead.
typedef void (*SessionStateScriptObserver)(int32_t state, uint64_t sessionId, uint64_t elapsed, bool sessionChanged);
void SetSessionStateScriptObserver(SessionStateScriptObserver observer);

// The user id an earlier run left in "<persistent data>/Tovan/<cloud project id>/Analytics/values",
// else in the older ".../Cloud/Analytics/values", found by text search; empty when none. A cloud
// project id that is not a plain name (letters, digits, '-', '_') gives empty: it must not lead
// the read out of the data folder. A file over kMaxStoredValuesBytes is refused.
core::string ReadStoredAnalyticsUserId();
constexpr size_t kMaxStoredValuesBytes = 1u << 20;
// The search itself, on a file's content.
core::string FindStoredUserId(const core::string& content);
