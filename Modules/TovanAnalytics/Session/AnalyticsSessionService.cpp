/*
 * Drives the one analytics session from engine callbacks. Create subscribes to session-state
 * changes and installs the per-frame tick; each state change then stores the session id and stops,
 * pauses, or starts and resumes the session. A start takes its addresses and mode from the connect
 * settings and passes the project's ids to the base class. VR observers build small events that go
 * through the same QueueEvent gate as other events. Teardown takes the callbacks off before the
 * global pointer is cleared and the object destroyed.
 */
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include <new>
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/TovanAnalytics/Events/DeviceEvents.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Platform/Linux/DeviceIdentifier.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// Among the early stages: after the VR device's per-frame update, before the fixed-step loop.
const int32_t kSessionTickLoopSlot = 9;

// Tick receives no user data, so it finds the service through this pointer; it is null before
// Create and from Destroy on.
AnalyticsSessionService* s_Service = nullptr;
AnalyticsSessionService::ChannelFactory s_ChannelFactory = nullptr;

AnalyticsSessionService& ServiceOf(const void* userData)
{
    return *static_cast<AnalyticsSessionService*>(const_cast<void*>(userData));
}
} // namespace

AnalyticsSessionService* GetAnalyticsSessionService() { return s_Service; }

void AnalyticsSessionService::SetChannelFactory(ChannelFactory factory) { s_ChannelFactory = factory; }

// A second call is a no-op. The memory comes from an aligned allocation with placement new, so
// Destroy must run the destructor by hand and free under the same label, kMemDefault.
void AnalyticsSessionService::Create()
{
    if (s_Service != nullptr)
        return;
    void* memory = TOVAN_MALLOC_ALIGNED(kMemDefault, sizeof(AnalyticsSessionService), 16);
    s_Service = new (memory) AnalyticsSessionService();
    s_Service->RegisterCallbacks();
}

void AnalyticsSessionService::Destroy()
{
    if (s_Service == nullptr)
        return;
    AnalyticsSessionService* service = s_Service;
    service->UnregisterCallbacks();
    // Cleared before the destructor runs, so GetAnalyticsSessionService never hands out a
    // half-destroyed object.
    s_Service = nullptr;
    service->~AnalyticsSessionService();
    TOVAN_FREE(kMemDefault, service);
}

// The base is constructed before m_Values, so its constructor may bind the reference but must not
// read through it.
AnalyticsSessionService::AnalyticsSessionService() : ConnectSessionBase(m_Values)
{
    m_ServiceName = "analytics";
    m_EventVersion = 1;
    m_BaseVersion = 0;
}

// UnregisterCallbacks does nothing when Destroy has already called it. The VR step from Stop is
// repeated here because the qualified call runs only the base class's Stop.
AnalyticsSessionService::~AnalyticsSessionService()
{
    UnregisterCallbacks();
    if (m_VRCallbacksRegistered)
        UnregisterVRCallbacks();
    ConnectSessionBase::Stop();
}

void AnalyticsSessionService::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GetGlobalCallbacks().didChangePlayerSession.Register(&AnalyticsSessionService::OnSessionStateChanged, this);
    m_RemoteSettings.StartListening(GetRegistry());
    (void)INSTALL_PLAYER_LOOP_SLOT(kSessionTickLoopSlot, &AnalyticsSessionService::Tick, "TovanAnalytics");
}

void AnalyticsSessionService::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    // The slot is cleared only while it still holds this class's Tick, so a function installed
    // there later by other code stays in place.
    if (GetPlayerLoopCallbacks().slots[kSessionTickLoopSlot] == &AnalyticsSessionService::Tick)
        ClearPlayerLoopSlot(kSessionTickLoopSlot);
    GetGlobalCallbacks().didChangePlayerSession.Unregister(&AnalyticsSessionService::OnSessionStateChanged, this);
    m_RemoteSettings.StopListening(GetRegistry());
}

bool AnalyticsSessionService::Stop()
{
    if (m_VRCallbacksRegistered)
        UnregisterVRCallbacks();
    return ConnectSessionBase::Stop();
}

// The vote count is checked before the base class sees the event, so a dropped event never reaches
// the session queue.
bool AnalyticsSessionService::QueueEvent(AnalyticsEvent& event, bool immediate)
{
    if (m_EnabledClientCount == 0)
        return false;
    return ConnectSessionBase::QueueEvent(event, immediate);
}

void AnalyticsSessionService::AddEnabledClient(bool enable)
{
    // One vote is added or withdrawn per call, and the count stops at 0 instead of wrapping. With
    // device statistics on (1) and one enabled handler (2), switching the statistics off leaves 1
    // and events still pass.
    if (enable)
        ++m_EnabledClientCount;
    else if (m_EnabledClientCount > 0)
        --m_EnabledClientCount;
}

void AnalyticsSessionService::SetDeviceStatsEnabled(bool enabled)
{
    // Without this check, setting the same value twice would count one switch as two votes.
    if (enabled == m_DeviceStatsEnabled)
        return;
    m_DeviceStatsEnabled = enabled;
    AddEnabledClient(enabled);
}

core::string AnalyticsSessionService::GetReportDeviceId() const
{
    if (m_LimitUserTracking)
        return core::string("unknown", kMemString);
    return core::string(GetDeviceUniqueIdentifier(), kMemString);
}

void AnalyticsSessionService::SetLimitUserTracking(bool limit)
{
    m_LimitUserTracking = limit;
    // The header of the running session queue is the one it was started with; the next start of
    // the queue (resume, new session) carries the rewritten id.
    GetSessionHeader().deviceId = GetReportDeviceId();
}

SessionCloudChannel* AnalyticsSessionService::GetDispatcher()
{
    // A factory that is set decides alone: even a null result from it does not fall back to the
    // cloud services.
    if (s_ChannelFactory != nullptr)
        return s_ChannelFactory();
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    if (manager == nullptr)
        return nullptr;
    return CreateHandlerChannel(manager->GetServiceHandler(kCloudServiceAnalytics));
}

// The durations are cut to whole seconds, so 61999 is reported as 61. Without a tracker the
// elapsed time is 0.
void AnalyticsSessionService::SendAppRunning()
{
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    const uint64_t elapsed = tracker != nullptr ? tracker->GetElapsedTime() : 0u;
    BuildAppRunning(uint32_t(elapsed / 1000), uint32_t(m_FocusDuration / 1000), uint32_t(m_PlayDuration / 1000),
                    uint32_t(m_UserDuration / 1000));
}

void AnalyticsSessionService::PrepareSessionHeader()
{
    // Computed afresh at each preparation, so the header follows the current tracking limitation.
    GetSessionHeader().deviceId = GetReportDeviceId();
    GetSessionHeader().buildGuid = AnalyticsInfo::GetBuildGuidText();
    ConnectSessionBase::PrepareSessionHeader();
}

void AnalyticsSessionService::Tick()
{
    AnalyticsSessionService* service = s_Service;
    if (service == nullptr || !service->IsHeartbeatEnabled() || !service->IsInState(kConnectSessionRunning))
        return;
    const double now = GetTimeSinceStartup();
    // Converting a double outside int32_t's range is undefined, so a time that is not positive or
    // is too large becomes 0; 12.9 becomes 12.
    service->HeartbeatTick(now > 0.0 && now < 2147483647.0 ? int32_t(now) : 0);
}

void AnalyticsSessionService::OnSessionStateChanged(const void* userData, int32_t state, uint64_t sessionId, uint64_t)
{
    AnalyticsSessionService& service = ServiceOf(userData);
    AnalyticsSessionHeader& header = service.GetSessionHeader();
    // The comparison must come before the next line overwrites the stored id, or a change could
    // never be seen. Both steps run for every state, including those that the switch ignores.
    service.SetSessionChanged(header.sessionId != sessionId);
    header.sessionId = sessionId;
    switch (state)
    {
        case kAnalyticsSessionStopped: service.Stop(); return;
        case kAnalyticsSessionPaused: service.Pause(); return;
        case kAnalyticsSessionStarted:
        case kAnalyticsSessionResumed:
            break;
        default: return;
    }
    // Only an idle or stopped session needs a start; a paused one goes straight to Resume. When
    // the start is refused, Resume is skipped and a later start or resume state tries again.
    if ((service.IsInState(kConnectSessionIdle) || service.IsInState(kConnectSessionStopped)) && !service.StartSession())
        return;
    // The advertising identifier is never requested here: this platform has none to give.
    service.Resume();
}

bool AnalyticsSessionService::StartSession()
{
    Tovan::TovanConnectSettings* settings = Tovan::GetTovanConnectSettings();
    if (settings == nullptr)
        return false;
    RegisterVRCallbacks();
    const Tovan::TovanAnalyticsSettings& analytics = settings->GetAnalytics();
    core::string configUrl(kMemString);
    core::string eventUrl(kMemString);
    int32_t initMode = 0;
    // Test mode takes its own addresses and skips the checks for a human at the controls and for
    // the platform, which otherwise can refuse the start.
    if (analytics.m_TestMode)
    {
        configUrl = analytics.m_TestConfigUrl;
        eventUrl = analytics.m_TestEventUrl;
        // Only modes 0 to 2 are accepted: 2 stays 2, while 3 or -1 falls back to 0.
        initMode = settings->GetTestInitMode() >= 0 && settings->GetTestInitMode() < 3 ? settings->GetTestInitMode() : 0;
    }
    else if (!IsHumanControllingUs() || !AnalyticsInfo::PlatformAllowsStart())
        return false;
    // An empty address sets no override, which is also the case outside test mode.
    if (!configUrl.empty())
        SetConfigAddressOverride(configUrl);
    if (!eventUrl.empty())
        SetEventAddressOverrides(eventUrl);
    return Start(AnalyticsInfo::GetCloudProjectId(), AnalyticsInfo::GetProductGuidText(), initMode);
}

void AnalyticsSessionService::RegisterVRCallbacks()
{
    VRDeviceInterface* device = GetVRDeviceInterface();
    if (device == nullptr)
        return;
    // A full observer list logs the refusal itself.
    (void)device->GetUserPresenceObservers().RegisterOnce(&OnUserPresenceChanged, this);
    (void)device->GetAspectObservers().RegisterOnce(&OnAspectRatioChanged, this);
    // The tracking observer depends on the device having tracking nodes, so its registration has a
    // flag of its own that UnregisterVRCallbacks checks.
    m_TrackingObserverRegistered = device->HasTrackingNodes() && device->GetTrackingObservers().RegisterOnce(&OnActiveControllersChanged, this);
    m_VRCallbacksRegistered = true;
}

void AnalyticsSessionService::UnregisterVRCallbacks()
{
    VRDeviceInterface* device = GetVRDeviceInterface();
    if (device == nullptr)
        return;
    device->GetUserPresenceObservers().Unregister(&OnUserPresenceChanged, this);
    device->GetAspectObservers().Unregister(&OnAspectRatioChanged, this);
    if (m_TrackingObserverRegistered)
        device->GetTrackingObservers().Unregister(&OnActiveControllersChanged, this);
    m_TrackingObserverRegistered = false;
    m_VRCallbacksRegistered = false;
}

void AnalyticsSessionService::OnUserPresenceChanged(const void* userData, int32_t presence)
{
    DeviceStatusEvent event;
    event.AddUserPresence(presence);
    ServiceOf(userData).QueueEvent(event, false);
}

void AnalyticsSessionService::OnAspectRatioChanged(const void* userData, float aspect)
{
    DeviceStatusEvent event;
    event.AddAspectRatio(aspect);
    ServiceOf(userData).QueueEvent(event, false);
}

void AnalyticsSessionService::OnActiveControllersChanged(const void* userData, const dynamic_array<core::string, 16>& controllers)
{
    // The observer's array has a different template type from the one built for the event, so the
    // names are copied one by one.
    dynamic_array<core::string> names(kMemString);
    for (const core::string& name : controllers)
        names.push_back(name);
    DeviceStatusEvent event;
    event.AddActiveControllers(names);
    ServiceOf(userData).QueueEvent(event, false);
}
