/*
 * Gathers start-up times, scene load times and frame statistics, and queues them as performance
 * events with the analytics session service. Global callbacks are registered for the manager's
 * whole life and note the milestones. Session state changes decide when it listens for scene
 * timings and remote settings. Start-up goes out once, after a scene has awoken; scene loads go
 * out as they are reported, and frame statistics when the session pauses.
 */
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"
#include "Modules/PerformanceReporting/PerformanceEvents.h"
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanConnect/ConfigReaders.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/LoadSceneOperation.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"

IMPLEMENT_OBJECT_CLASS(PerformanceReportingManager, {.persistentTypeID = 305})

namespace
{
const char kPerformanceSection[] = "performance";
const float kMinimumSnapshotSeconds = 1.0f;

// The callback arrays hand user data back as a const pointer. It must be the manager that was
// registered, since nothing here checks it.
PerformanceReportingManager& ManagerOf(const void* userData)
{
    return *static_cast<PerformanceReportingManager*>(const_cast<void*>(userData));
}

// Performance events travel in the "perf" envelope, version 1, past the session's client gate.
void QueuePerformanceEvent(AnalyticsEvent& event)
{
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        (void)service->CreateEventRecord(event, "perf", 1, false);
}
} // namespace

// Returns null while the slot is empty, which the callbacks without user data test for.
PerformanceReportingManager* GetPerformanceReportingManager()
{
    return static_cast<PerformanceReportingManager*>(GetManagerFromContext(kPerformanceReportingManagerSlot));
}

// The flag takes the result of AddListener, so a refused registration can be tried again and an
// accepted one is not repeated. The registry then holds a pointer to this object until Unregister.
void PerformanceConfig::Register(RemoteConfigRegistry& registry)
{
    if (!m_Registered)
        m_Registered = registry.AddListener(kPerformanceSection, &PerformanceConfig::OnRemoteSettings, this);
}

void PerformanceConfig::Unregister(RemoteConfigRegistry& registry)
{
    if (!m_Registered)
        return;
    registry.RemoveListener(kPerformanceSection, &PerformanceConfig::OnRemoteSettings, this);
    m_Registered = false;
}

void PerformanceConfig::OnRemoteSettings(void* userData, const core::string&, const JSONNode* root)
{
    // A section that is not an object finds no "enabled" and changes nothing.
    if (const JSONNode* enabled = FindConfigMember(FindConfigMember(root, kPerformanceSection), "enabled"))
        static_cast<PerformanceConfig*>(userData)->m_Enabled.store(ConfigValueToBool(enabled), std::memory_order_relaxed);
}

PerformanceReportingManager::PerformanceReportingManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The settings load before any script ran, so no target frame rate is set yet: the histogram
    // takes "none" as 60 frames per second.
    m_Histogram.Init(0);
    RegisterCallbacks();
    SetEnabled(true);
}

// The callbacks go first so that none can reach a manager that is being torn down. StopListening
// must also run before the members die, because the registry holds a pointer to the config member.
PerformanceReportingManager::~PerformanceReportingManager()
{
    UnregisterCallbacks();
    if (m_Listening)
        StopListening();
    SetEnabled(false);
}

void PerformanceReportingManager::SetEnabled(bool enabled)
{
    // Repeated values stop here, so the service hears of a client coming or going just once per
    // change.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        service->AddEnabledClient(enabled);
}

// Each recorder overwrites its time, so if a callback is raised again before the start-up event
// goes out, the later time is the one sent.
void PerformanceReportingManager::RecordGfxDone(const void* manager) { ManagerOf(manager).m_GfxDone = GetTimeSinceStartup(); }
void PerformanceReportingManager::RecordDomainDone(const void* manager) { ManagerOf(manager).m_DomainDone = GetTimeSinceStartup(); }
void PerformanceReportingManager::RecordAssembliesDone(const void* manager) { ManagerOf(manager).m_AssembliesDone = GetTimeSinceStartup(); }
void PerformanceReportingManager::RecordFirstScene(const void* manager) { ManagerOf(manager).m_FirstScene = GetTimeSinceStartup(); }
void PerformanceReportingManager::RecordSceneInit(const void* manager, int32_t, void*, int32_t)
{
    ManagerOf(manager).m_SceneInit = GetTimeSinceStartup();
}

// Each registration needs its counterpart in UnregisterCallbacks with the same function and
// object. One left behind would call into a destroyed manager.
void PerformanceReportingManager::RegisterCallbacks()
{
    m_CallbacksRegistered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.didChangePlayerSession.Register(&OnSessionStateChanged, this);
    (void)callbacks.didLoadGraphicsManagers.Register(&RecordGfxDone, this);
    // The script domain set up and its assemblies loaded: the two arrays the player raises then.
    (void)callbacks.didSetUpScriptDomain.Register(&RecordDomainDone, this);
    (void)callbacks.didReloadScriptDomain.Register(&RecordAssembliesDone, this);
    (void)callbacks.beforeFirstScene.Register(&RecordFirstScene, this);
    (void)callbacks.beforeLoadedSceneAwake.Register(&RecordSceneInit, this);
    (void)callbacks.afterLoadedSceneAwake.Register(&SendStartupTime, this);
}

void PerformanceReportingManager::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didChangePlayerSession.Unregister(&OnSessionStateChanged, this);
    callbacks.didLoadGraphicsManagers.Unregister(&RecordGfxDone, this);
    callbacks.didSetUpScriptDomain.Unregister(&RecordDomainDone, this);
    callbacks.didReloadScriptDomain.Unregister(&RecordAssembliesDone, this);
    callbacks.beforeFirstScene.Unregister(&RecordFirstScene, this);
    callbacks.beforeLoadedSceneAwake.Unregister(&RecordSceneInit, this);
    callbacks.afterLoadedSceneAwake.Unregister(&SendStartupTime, this);
}

void PerformanceReportingManager::StartListening()
{
    if (m_Listening)
        return;
    m_Listening = true;
    (void)RegisterSceneLoadTimingCallback(&OnSceneLoadTiming);
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    // Without a service or registry the manager still listens for scene timings, and the remote
    // switch keeps its present value.
    if (m_RemoteListeners == nullptr && service != nullptr && service->GetRegistry() != nullptr)
    {
        m_RemoteListeners = service->GetRegistry();
        // Holding a reference keeps the registry alive until StopListening, even if the service
        // lets go of it earlier.
        m_RemoteListeners->Retain();
        m_Config.Register(*m_RemoteListeners);
    }
}

void PerformanceReportingManager::StopListening()
{
    UnregisterSceneLoadTimingCallback(&OnSceneLoadTiming);
    if (m_RemoteListeners != nullptr)
    {
        // The listener must be removed before the release, which may give up the last reference to
        // the registry.
        m_Config.Unregister(*m_RemoteListeners);
        m_RemoteListeners->Release();
        m_RemoteListeners = nullptr;
    }
    m_Listening = false;
}

// Any state change starts listening if analytics or performance reporting is enabled, and further
// calls do nothing. The state is looked at afterwards: stopped ends the listening, while paused
// sends the frame statistics and leaves it running.
void PerformanceReportingManager::OnSessionStateChanged(const void* userData, int32_t state, uint64_t, uint64_t)
{
    PerformanceReportingManager& manager = ManagerOf(userData);
    Tovan::TovanConnectSettings* settings = Tovan::GetTovanConnectSettings();
    if (settings != nullptr && (settings->GetAnalytics().GetEnabled() || settings->GetPerformanceReporting().GetEnabled()))
        manager.StartListening();
    const int32_t kSessionStopped = 0;
    const int32_t kSessionPaused = 2;
    if (state == kSessionStopped && manager.m_Listening)
        manager.StopListening();
    else if (state == kSessionPaused && manager.IsActive())
        manager.SendRenderingInfo();
}

void PerformanceReportingManager::OnSceneLoadTiming(const SceneLoadTimings& timings, const char* sceneName)
{
    // The loader's observers carry no user data: the manager is the one in its slot.
    PerformanceReportingManager* manager = GetPerformanceReportingManager();
    // A negative build index sends nothing, so such scenes do not show up in the loading times.
    if (manager == nullptr || !manager->m_Listening || !manager->IsActive() || timings.buildIndex < 0)
        return;
    SceneLoadingTimeEvent event;
    event.SetValues(sceneName, timings);
    QueuePerformanceEvent(event);
}

void PerformanceReportingManager::SendStartupTime(const void* userData, int32_t, void*, int32_t)
{
    PerformanceReportingManager& manager = ManagerOf(userData);
    // Only the remote switch: the start-up happened whatever a script decides later.
    if (!manager.m_Listening || manager.m_StartupSent || !manager.m_Config.IsEnabled())
        return;
    // Later scene loads raise this callback again, and the flag keeps the event to one per
    // manager. It is set only past the checks above, so a manager that was not yet listening can
    // still send at a later load.
    manager.m_StartupSent = true;
    StartupTimeEvent event;
    event.SetGfxDone(manager.m_GfxDone);
    event.SetScriptsDone(manager.m_AssembliesDone, manager.m_DomainDone);
    // The current time serves as the end of the scene's start-up, because this runs right after
    // its objects have awoken.
    event.SetScenes(manager.m_FirstScene, manager.m_SceneInit, GetTimeSinceStartup());
    QueuePerformanceEvent(event);
}

void PerformanceReportingManager::SendRenderingInfo()
{
    RenderingInfoEvent event;
    // The histogram is only read here, so counting goes on from the same state after the pause.
    event.Fill(m_Histogram);
    QueuePerformanceEvent(event);
}

// Adds the current frame's duration to the histogram. No user data arrives, so the manager comes
// from its slot, and frames that pass while it is inactive are not counted.
void PerformanceReportingManager::SampleFrame()
{
    PerformanceReportingManager* manager = GetPerformanceReportingManager();
    if (manager != nullptr && manager->IsActive())
        manager->m_Histogram.AddSample(GetTimeManager().GetDeltaTime(), kMinimumSnapshotSeconds);
}
