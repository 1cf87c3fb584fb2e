#pragma once
// The session of one cloud service: its identity and session header, a six-state session state
// machine, the remote configuration cycle (stored "config" read, configuration request, apply),
// the persisted service values, the application events of the session's life and the hand-off of
// every event to the service's cloud channel. Events offered before the session runs wait in a
// bounded pending list and are delivered when it runs.
//
// States: 0 idle, 1 started, 2 waiting for configuration, 3 running, 4 paused, 5 stopped.
// Threads: the state machine, the handlers and ApplyConfig run on the main thread; OnFileRead
// runs on the cloud worker and only reads the configuration into the "connect" handler's fresh
// copy and posts the follow-up work to the main thread. The state is atomic, the pending list is
// guarded by its mutex, the reference count is atomic.
#include <atomic>
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsSessionHeader.h"
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/TovanAnalytics/Events/DeviceEvents.h"
#include "Modules/TovanAnalytics/Session/ServiceValues.h"
#include "Modules/TovanConnect/ConfigValue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class AnalyticsEvent;
class RemoteConfigRegistry;
class SessionCloudChannel;

enum ConnectSessionState : int32_t
{
    kConnectSessionIdle = 0,
    kConnectSessionStarted = 1,
    kConnectSessionWaitingForConfig = 2,
    kConnectSessionRunning = 3,
    kConnectSessionPaused = 4,
    kConnectSessionStopped = 5,
};

class ConnectSessionBase : public CloudServiceListener
{
public:
    // A configuration document or values file larger than this is refused.
    static constexpr size_t kMaxStoredFileBytes = 1u << 20;
    static constexpr uint32_t kDefaultHeartbeatInterval = 3600;

    explicit ConnectSessionBase(ServiceValues& values);
    ~ConnectSessionBase() override;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that drops the last reference stops the session and destroys it.
    void Release();

    void Reset();
    // Stores the identity and requests state 1 unless a transition is under way; always true.
    bool Start(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode);
    // False in state 0, without a channel or during a transition.
    virtual bool Stop();
    bool ProcessSessionEvent(ConnectSessionState requested);
    bool Resume() { return ProcessSessionEvent(kConnectSessionRunning); }
    bool Pause() { return ProcessSessionEvent(kConnectSessionPaused); }

    ConnectSessionState GetState() const { return ConnectSessionState(m_State.load(std::memory_order_acquire)); }
    bool IsInState(ConnectSessionState state) const { return GetState() == state; }

    // Builds the record of an event and sends it (immediately, or when the session runs).
    virtual bool QueueEvent(AnalyticsEvent& event, bool immediate);
    // The same in the envelope of another service's events ("prefix.name.vN"; prefix may be null),
    // without any gate of the derived session.
    bool CreateEventRecord(AnalyticsEvent& event, const char* prefix, uint32_t version, bool immediate);
    void HeartbeatTick(int32_t secondsSinceStartup);
    void BuildAppRunning(uint32_t duration, uint32_t focus, uint32_t play, uint32_t user);
    // When a configuration cycle finished since the last forced update: asks for a new one.
    void ForceConfigUpdate();

    // Main thread: the configuration as the last finished cycle handed it over.
    void ApplyConfig(const ConfigValue& config);

    // CloudServiceListener.
    void OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) override;
    void OnFileRead(const core::string& fileName, const core::string& content, bool success) override;

    // Overrides of the configuration and event addresses; a value that is neither https nor http
    // to a loopback address is refused with a logged warning and false.
    bool SetConfigAddressOverride(const core::string& url);
    bool SetEventAddressOverrides(const core::string& url);

    bool IsSessionChanged() const { return m_SessionChanged; }
    void SetSessionChanged(bool changed) { m_SessionChanged = changed; }
    bool IsEnabledByConfig() const { return m_EnabledByConfig; }
    bool IsConfigApplied() const { return m_ConfigApplied; }
    void SetHeartbeatEnabled(bool enabled) { m_HeartbeatEnabled = enabled; }
    bool IsHeartbeatEnabled() const { return m_HeartbeatEnabled; }
    uint32_t GetHeartbeatInterval() const { return m_HeartbeatInterval; }
    int32_t GetEventVersion() const { return m_EventVersion; }
    const core::string& GetAppId() const { return m_AppId; }
    AnalyticsSessionHeader& GetSessionHeader() { return m_Header; }
    const ConfigValue& GetConfig() const { return m_Config; }
    const DispatchConfig& GetDispatchConfig() const { return m_DispatchConfig; }
    RemoteConfigRegistry* GetRegistry() const { return m_Registry; }
    SessionCloudChannel* GetChannel() const { return m_Channel; }
    size_t GetPendingCount();
    uint32_t GetDroppedPendingEvents() const { return m_DroppedPending.load(std::memory_order_relaxed); }

protected:
    // The channel to use; the base adopts the reference it answers with.
    virtual SessionCloudChannel* GetDispatcher() = 0;
    virtual void SendAppRunning() = 0;
    virtual void PrepareSessionHeader();
    virtual void OnWaitingForConfig();
    virtual void OnRunning();
    virtual void Flush();
    virtual void OnPaused();
    virtual void OnStopped();
    // Whether the service keeps a folder for its files (else the values go to the player prefs).
    virtual bool HasPersistentFolder() const;
    virtual bool LimitsUserTracking() const { return false; }

    bool SendEvent(QueuedEvent* record, bool immediate);
    void RequestRemoteConfig();
    void UpdateDispatcherHeader();
    void ConfigureDispatcher();
    void CheckDeviceInfo(bool installed);
    void SaveValues();
    void LoadValues();

    const char* m_ServiceName = "";
    int32_t m_BaseVersion = 0;
    int32_t m_EventVersion = 0;
    uint64_t m_FocusDuration = 0;
    uint64_t m_PlayDuration = 0;
    uint64_t m_UserDuration = 0;

private:
    static void ApplyJobFunction(void* session);
    static void FirstReadFollowUpJob(void* session);
    static void RequestConfigJob(void* session);
    bool RunHandler(ConnectSessionState state);
    ConnectSessionState ResolveTransition(ConnectSessionState requested) const;
    void ReleaseChannel();
    void OpenSessionQueue();
    // In order, to the queue; the list is emptied.
    void DeliverPending();
    void KeepPendingForLaterRun();
    void DropPending();

    std::atomic<int32_t> m_State{kConnectSessionIdle};
    core::string m_AppId{kMemString};
    core::string m_CloudProjectId{kMemString};
    core::string m_LocalProjectId{kMemString};
    int32_t m_LastReportTime = 0;
    uint32_t m_IntervalIndex = 0;
    uint32_t m_HeartbeatInterval = kDefaultHeartbeatInterval;
    bool m_HeartbeatEnabled = false;
    bool m_SessionChanged = false;
    std::atomic<bool> m_UpdatePending{false};
    bool m_PersistentFolderPresent = false;
    bool m_ConfigApplied = false;
    std::atomic<bool> m_ConfigRequested{false};
    bool m_EnabledByConfig = true;
    bool m_InTransition = false;
    core::string m_ConfigAddressOverride{kMemString};
    core::string m_EventAddressOverride{kMemString};
    core::string m_SecondEventAddressOverride{kMemString};
    DispatchConfig m_DispatchConfig;
    SessionCloudChannel* m_Channel = nullptr;
    std::atomic<int32_t> m_ReferenceCount{1};
    int32_t m_InitMode = 0;
    DeviceInfoComparison m_DeviceInfo;
    AnalyticsSessionHeader m_Header;
    RemoteConfigRegistry* m_Registry = nullptr;
    // Read by the worker, applied on the main thread into m_Config.
    ConnectConfigHandler m_ConnectHandler;
    ConfigValue m_Config;
    // The worker's latest snapshot waiting for the main thread. It lives here rather than in the
    // posted job: a job still queued when the player quits is dropped, and would take it along.
    Mutex m_ApplyMutex;
    ConfigValue m_PendingApply;
    ServiceValues& m_Values;
    Mutex m_PendingMutex;
    dynamic_array<QueuedEvent*> m_Pending{kMemCloudService};
    std::atomic<uint32_t> m_DroppedPending{0};
};
