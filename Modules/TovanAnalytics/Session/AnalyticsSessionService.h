#pragma once
// The analytics service's session: the one process-wide connect session named "analytics". It
// follows the player session tracker's states, takes its start configuration from the connect
// settings, runs the heartbeat from the player loop, gates events on the enabled-client votes,
// keeps the user-tracking limitation and the remote settings store, and reports VR changes as
// device-status events. Created after engine initialisation, destroyed at clean-up; main thread,
// except the remote settings store's filling on the cloud worker.
#include <cstdint>
#include "Modules/TovanAnalytics/Session/ConnectSessionBase.h"
#include "Modules/TovanAnalytics/Session/ServiceValues.h"
#include "Modules/TovanConnect/RemoteSettingsStore.h"

class AnalyticsSessionService final : public ConnectSessionBase
{
public:
    static void Create();
    static void Destroy();

    AnalyticsSessionService();
    ~AnalyticsSessionService() override;

    bool Stop() override;
    // Dropped (false) while no client has enabled sending.
    bool QueueEvent(AnalyticsEvent& event, bool immediate) override;

    void AddEnabledClient(bool enable);
    uint32_t GetEnabledClientCount() const { return m_EnabledClientCount; }
    void SetDeviceStatsEnabled(bool enabled);
    bool GetDeviceStatsEnabled() const { return m_DeviceStatsEnabled; }
    // Takes effect at once for the header and the report device id.
    void SetLimitUserTracking(bool limit);
    bool GetLimitUserTracking() const { return m_LimitUserTracking; }
    // "unknown" while tracking is limited, else the device's identifier.
    core::string GetReportDeviceId() const;

    RemoteSettingsStore& GetRemoteSettings() { return m_RemoteSettings; }
    AnalyticsValues& GetValues() { return m_Values; }

    // The tracker's state changes (global callback array 28).
    static void OnSessionStateChanged(const void* service, int32_t state, uint64_t sessionId, uint64_t elapsed);
    // Per frame (player loop).
    static void Tick();

    void RegisterCallbacks();
    void UnregisterCallbacks();

    // The cloud channel a test puts in place of the cloud services' analytics handler.
    typedef SessionCloudChannel* (*ChannelFactory)();
    static void SetChannelFactory(ChannelFactory factory);

protected:
    SessionCloudChannel* GetDispatcher() override;
    void SendAppRunning() override;
    void PrepareSessionHeader() override;
    bool LimitsUserTracking() const override { return m_LimitUserTracking; }

private:
    bool StartSession();
    void RegisterVRCallbacks();
    void UnregisterVRCallbacks();
    static void OnUserPresenceChanged(const void* service, int32_t presence);
    static void OnAspectRatioChanged(const void* service, float aspect);
    static void OnActiveControllersChanged(const void* service, const dynamic_array<core::string, 16>& controllers);

    AnalyticsValues m_Values;
    RemoteSettingsStore m_RemoteSettings;
    bool m_CallbacksRegistered = false;
    bool m_LimitUserTracking = false;
    bool m_DeviceStatsEnabled = true;
    bool m_VRCallbacksRegistered = false;
    bool m_TrackingObserverRegistered = false;
    // The device-statistics switch starts on and counts as the first vote.
    uint32_t m_EnabledClientCount = 1;
};

AnalyticsSessionService* GetAnalyticsSessionService();
