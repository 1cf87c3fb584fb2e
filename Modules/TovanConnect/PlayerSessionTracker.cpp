/*
 * Turns engine callbacks into session states and keeps the session's numbers in the player prefs.
 * Register hooks the tracker to the callbacks, and their handlers get it back as user data and
 * filter out changes that do not apply before calling ChangeState. ChangeState loads, continues,
 * renews or saves the session and ends in NotifyStateChanged. The cloud user id takes its own path
 * through GetCloudUserId and shares only the prefs with the session. The single tracker lives in
 * s_Tracker, which is null before CreatePlayerSessionTracker and after
 * DestroyPlayerSessionTracker.
 */
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/Linux/PlayerPrefsBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/BoundedFile.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace
{
const char* const kCloudUserIdKey = "tovan.cloud_userid";
const char* const kSessionIdKey = "tovan.player_sessionid";
const char* const kElapsedTimeKey = "tovan.player_session_elapsed_time";
const char* const kBackgroundTimeKey = "tovan.player_session_background_time";
const char* const kZeroUserId = "00000000000000000000000000000000";
constexpr uint64_t kSessionResumeTimeoutMs = 1800000;

PlayerSessionTracker* s_Tracker = nullptr;
SessionStateScriptObserver s_ScriptObserver = nullptr;

core::string Key(const char* key) { return core::string(key, kMemString); }

uint64_t NowMs()
{
    // The clock value is signed; a negative one cast directly would become a huge unsigned time,
    // so it is clamped to 0.
    const int64_t now = AnalyticsInfo::NowMilliseconds();
    return now > 0 ? uint64_t(now) : 0u;
}

// A clock that went back gives no negative stretch of play.
uint64_t Since(uint64_t now, uint64_t then) { return now > then ? now - then : 0u; }

PlayerSessionTracker& TrackerOf(const void* userData)
{
    // The callbacks carry user data as const, but Register passed a non-const this, so casting the
    // const away is valid.
    return *static_cast<PlayerSessionTracker*>(const_cast<void*>(userData));
}

void OnPauseChanged(const void* userData, bool paused)
{
    PlayerSessionTracker& tracker = TrackerOf(userData);
    const AnalyticsSessionState wanted = paused ? kAnalyticsSessionPaused : kAnalyticsSessionResumed;
    // A stopped tracker ignores pause changes. A repeated pause is dropped as well, because
    // ChangeState would add the same stretch of play again.
    if (tracker.GetState() != kAnalyticsSessionStopped && tracker.GetState() != wanted)
        tracker.ChangeState(wanted);
}

void OnSceneLoaded(const void* userData, int32_t scene, void* objects, int32_t loadMode)
{
    PlayerSessionTracker& tracker = TrackerOf(userData);
    // A tracker that is already started is left alone, so further scene loads do not reload its
    // values or move its resume time.
    if ((loadMode == 2 || loadMode == 4) && tracker.GetState() != kAnalyticsSessionStarted)
        tracker.ChangeState(kAnalyticsSessionStarted);
}

// Registered for three callbacks: the first to arrive saves the session, and later ones find the
// tracker stopped and do nothing.
void OnStop(const void* userData)
{
    PlayerSessionTracker& tracker = TrackerOf(userData);
    if (tracker.GetState() != kAnalyticsSessionStopped)
        tracker.ChangeState(kAnalyticsSessionStopped);
}

// Deleting every preference keeps the session and the user id: they are read before and
// written back after.
struct KeptSessionValues
{
    core::string userId{kMemString};
    uint64_t sessionId = 0;
    uint64_t elapsed = 0;
    uint64_t background = 0;
};
// Carries the values from the call before the deletion to the call after it, so the two calls must
// come as a pair.
KeptSessionValues s_Kept;

void OnDeleteAll(const void* userData, bool after)
{
    if (!after)
    {
        s_Kept.userId = AnalyticsInfo::GetPrefString(Key(kCloudUserIdKey), core::string(kMemString));
        s_Kept.sessionId = AnalyticsInfo::GetPrefUInt64(Key(kSessionIdKey), 0);
        s_Kept.elapsed = AnalyticsInfo::GetPrefUInt64(Key(kElapsedTimeKey), 0);
        s_Kept.background = AnalyticsInfo::GetPrefUInt64(Key(kBackgroundTimeKey), 0);
        return;
    }
    // Empty and zero values are not written back: the readers pass the same values as defaults, so
    // a missing key reads alike.
    if (!s_Kept.userId.empty())
        AnalyticsInfo::SetPrefString(Key(kCloudUserIdKey), s_Kept.userId);
    if (s_Kept.sessionId != 0)
        AnalyticsInfo::SetPrefUInt64(Key(kSessionIdKey), s_Kept.sessionId);
    if (s_Kept.elapsed != 0)
        AnalyticsInfo::SetPrefUInt64(Key(kElapsedTimeKey), s_Kept.elapsed);
    if (s_Kept.background != 0)
        AnalyticsInfo::SetPrefUInt64(Key(kBackgroundTimeKey), s_Kept.background);
}

// Letters, digits, '-' and '_' pass; '.', '/' and bytes outside ASCII fail, so a name such as
// "../x" cannot change the folder of a path built from it.
bool IsPlainName(const core::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

// Writes 16 GUID bytes as 32 lower-case hex digits, high half first: the byte 0xA7 becomes "a7".
core::string NewUserIdText()
{
    uint8_t bytes[16];
    GenerateGUID(bytes);
    static const char kHex[] = "0123456789abcdef";
    core::string text(kMemString);
    for (uint8_t byte : bytes)
    {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}
} // namespace

core::string ReadStoredAnalyticsUserId()
{
    const core::string project = AnalyticsInfo::GetCloudProjectId();
    const core::string base = GetPersistentDataPath();
    // With an empty base the path would start at "/Tovan", the root of the file system, so nothing
    // is read then.
    if (!IsPlainName(project) || base.empty())
        return core::string(kMemString);
    // The current folder first; a file that opens there is used even when empty.
    core::string content(kMemString);
    BoundedReadStatus read = ReadBoundedTextFile(FormatString("%s/Tovan/%s/Analytics/values", base.c_str(), project.c_str()).c_str(), kMaxStoredValuesBytes, content);
    // Only a missing file leads on to the older folder; one that is too large or fails to read
    // ends the search with an empty id.
    if (read == BoundedReadStatus::kMissing)
        read = ReadBoundedTextFile(FormatString("%s/Tovan/%s/Cloud/Analytics/values", base.c_str(), project.c_str()).c_str(), kMaxStoredValuesBytes, content);
    if (read == BoundedReadStatus::kTooLarge)
    {
        ErrorStringFormat("The stored analytics values are larger than %u bytes; they are ignored.", unsigned(kMaxStoredValuesBytes));
        return core::string(kMemString);
    }
    if (read != BoundedReadStatus::kRead)
        return core::string(kMemString);
    return FindStoredUserId(content);
}

core::string FindStoredUserId(const core::string& content)
{
    // A text search, not a parse: the key exactly as the service writes it, no spaces.
    static const char kPattern[] = "\"userid\":\"";
    // The terminating zero is not part of the pattern, which leaves 10 characters.
    const size_t patternLength = sizeof(kPattern) - 1;
    if (content.size() < patternLength)
        return core::string(kMemString);
    const char* begin = content.c_str();
    const char* end = begin + content.size();
    const char* found = std::search(begin, end, kPattern, kPattern + patternLength);
    if (found == end || found + patternLength == end)
        return core::string(kMemString);
    // In {"userid":"ab12"} the pattern is found at index 1, the value starts at 11 and the closing
    // quote is at 15, which gives ab12. Escapes are not decoded, so the first quote ends the
    // value, and a value without a closing quote gives empty.
    const char* value = found + patternLength;
    const char* quote = std::find(value, end, '"');
    if (quote == end)
        return core::string(kMemString);
    return core::string(value, size_t(quote - value), kMemString);
}

PlayerSessionTracker::~PlayerSessionTracker() = default;

// Applies the state without checking whether the change makes sense; RequestState and the callback
// handlers do that first. Prefs are written before anyone is notified.
void PlayerSessionTracker::ChangeState(AnalyticsSessionState state)
{
    const uint64_t now = NowMs();
    m_State = state;
    bool sessionChanged = false;
    // Only a start reads the prefs, to pick up what an earlier run left; a resume works with the
    // members that the pause set.
    if (state == kAnalyticsSessionStarted)
    {
        m_SessionId = AnalyticsInfo::GetPrefUInt64(Key(kSessionIdKey), 0);
        m_ElapsedTime = AnalyticsInfo::GetPrefUInt64(Key(kElapsedTimeKey), 0);
        m_BackgroundTime = AnalyticsInfo::GetPrefUInt64(Key(kBackgroundTimeKey), 0);
    }
    if (state == kAnalyticsSessionStarted || state == kAnalyticsSessionResumed)
    {
        m_ResumeTime = now;
        // The session continues only with an id, some recorded play time and an absence of at most
        // 1800000 ms. With a background time of 1000000, a return at 2800000 keeps the session and
        // one at 2800001 renews it. A clock that went back counts as no absence.
        if (m_SessionId == 0 || Since(now, m_BackgroundTime) > kSessionResumeTimeoutMs || m_ElapsedTime == 0)
        {
            m_ElapsedTime = 0;
            m_SessionId = AnalyticsInfo::NewRandomId();
            // Stored right away, so that a restart finds the new id. The elapsed time stored with
            // it is 0, so a run that ends before any pause or stop makes the next start begin
            // another session.
            AnalyticsInfo::SetPrefUInt64(Key(kSessionIdKey), m_SessionId);
            AnalyticsInfo::SetPrefUInt64(Key(kElapsedTimeKey), m_ElapsedTime);
            sessionChanged = true;
        }
    }
    else
    {
        // Pausing and stopping both record this moment; the next resume or start measures the
        // absence from it.
        m_BackgroundTime = now;
        if (m_ResumeTime != 0)
            m_ElapsedTime += Since(now, m_ResumeTime);
        AnalyticsInfo::SetPrefUInt64(Key(kElapsedTimeKey), m_ElapsedTime);
        AnalyticsInfo::SetPrefUInt64(Key(kBackgroundTimeKey), m_BackgroundTime);
    }
    if (state == kAnalyticsSessionStarted)
        LogStringFormat("Analytics session %llu started", (unsigned long long)m_SessionId);
    NotifyStateChanged(sessionChanged);
}

// The guarded way into ChangeState: a pause or resume asked of a stopped tracker is ignored, while
// a start is accepted from every state but started.
void PlayerSessionTracker::RequestState(AnalyticsSessionState state)
{
    if (state != m_State && (state == kAnalyticsSessionStarted || m_State != kAnalyticsSessionStopped))
        ChangeState(state);
}

// Engine callbacks run before the script observer, and only the observer learns whether the
// session id is new. Both get the elapsed time as of this change, with no running stretch to add.
void PlayerSessionTracker::NotifyStateChanged(bool sessionChanged)
{
    GetGlobalCallbacks().didChangePlayerSession.Invoke(int32_t(m_State), m_SessionId, m_ElapsedTime);
    if (s_ScriptObserver != nullptr)
        s_ScriptObserver(int32_t(m_State), m_SessionId, m_ElapsedTime, sessionChanged);
}

// Computes the running stretch on each call without storing it: with 5000 ms recorded, a resume at
// 10000 and the clock at 12500, the answer is 7500.
uint64_t PlayerSessionTracker::GetElapsedTime() const
{
    if ((m_State == kAnalyticsSessionStarted || m_State == kAnalyticsSessionResumed) && m_ResumeTime != 0)
        return m_ElapsedTime + Since(NowMs(), m_ResumeTime);
    return m_ElapsedTime;
}

// The id is looked up once and then answered from m_CloudUserId, so a later change of the pref is
// not seen by this tracker.
core::string PlayerSessionTracker::GetCloudUserId()
{
    if (m_CloudUserId.empty())
    {
        const core::string stored = AnalyticsInfo::GetPrefString(Key(kCloudUserIdKey), core::string(kMemString));
        // An id of 32 zeros counts as none, so it falls through to the files and then to a new id.
        if (!stored.empty() && stored != kZeroUserId)
            m_CloudUserId = stored;
    }
    if (m_CloudUserId.empty())
    {
        m_CloudUserId = ReadStoredAnalyticsUserId();
        if (!m_CloudUserId.empty())
            AnalyticsInfo::SetPrefString(Key(kCloudUserIdKey), m_CloudUserId);
        else
        {
            m_CloudUserId = NewUserIdText();
            AnalyticsInfo::SetPrefString(Key(kCloudUserIdKey), m_CloudUserId);
            // Only a newly made id is followed by a sync: one taken from the files could be found
            // there again, but a random one could not be made a second time.
            PlayerPrefs::Sync();
        }
    }
    return m_CloudUserId;
}

// The flag keeps a second call from registering the handlers twice. The callbacks hold this as a
// raw pointer, so the tracker must stay at its address until Unregister.
void PlayerSessionTracker::Register()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didChangePause.Register(&OnPauseChanged, this);
    callbacks.willQuit.Register(&OnStop, this);
    callbacks.unraised37.Register(&OnStop, this);
    callbacks.didReloadScriptDomain.Register(&OnStop, this);
    callbacks.beforeLoadedSceneAwake.Register(&OnSceneLoaded, this);
    GetPlayerPrefsDeleteAllCallbacks().Register(&OnDeleteAll, this);
}

// Must name the same pairs of function and user data as Register; a callback added there needs its
// counterpart here.
void PlayerSessionTracker::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didChangePause.Unregister(&OnPauseChanged, this);
    callbacks.willQuit.Unregister(&OnStop, this);
    callbacks.unraised37.Unregister(&OnStop, this);
    callbacks.didReloadScriptDomain.Unregister(&OnStop, this);
    callbacks.beforeLoadedSceneAwake.Unregister(&OnSceneLoaded, this);
    GetPlayerPrefsDeleteAllCallbacks().Unregister(&OnDeleteAll, this);
}

void CreatePlayerSessionTracker()
{
    if (s_Tracker != nullptr)
        return;
    s_Tracker = TOVAN_NEW(PlayerSessionTracker, kMemDefault)();
    s_Tracker->Register();
}

void DestroyPlayerSessionTracker()
{
    if (s_Tracker == nullptr)
        return;
    // The destructor does not unregister, so this comes first; otherwise the callbacks would keep
    // a pointer to a deleted tracker.
    s_Tracker->Unregister();
    TOVAN_DELETE(s_Tracker, kMemDefault);
    s_Tracker = nullptr;
}

PlayerSessionTracker* GetPlayerSessionTracker() { return s_Tracker; }

void SetSessionStateScriptObserver(SessionStateScriptObserver observer) { s_ScriptObserver = observer; }
