#include "Modules/TovanAnalytics/Session/ConnectSessionBase.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/TovanAnalytics/Events/ApplicationEvents.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Platform/Linux/ApplicationInfo.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char* const kConfigFileName = "config";
const char* const kValuesFileName = "values";
const char* const kValuesPrefsKey = "tovan.analytics_values";

core::string Text(const char* text) { return core::string(text, kMemString); }

uint32_t NonNegative(int32_t value) { return value > 0 ? uint32_t(value) : 0u; }

CloudRequestHeader Header(const char* name, const char* value)
{
    CloudRequestHeader header;
    header.name = name;
    header.value = value;
    return header;
}
} // namespace

ConnectSessionBase::ConnectSessionBase(ServiceValues& values) : m_Values(values) { Reset(); }

ConnectSessionBase::~ConnectSessionBase()
{
    ReleaseChannel();
    DropPending();
    if (m_Registry != nullptr)
        m_Registry->Release();
}

void ConnectSessionBase::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Stop();
    this->~ConnectSessionBase();
    TOVAN_FREE(kMemCloudService, this);
}

void ConnectSessionBase::Reset()
{
    m_State.store(kConnectSessionIdle, std::memory_order_release);
    m_EnabledByConfig = true;
    m_ConfigApplied = false;
    m_ConfigRequested.store(false);
    m_PersistentFolderPresent = false;
    m_UpdatePending.store(false);
    m_SessionChanged = false;
    m_InTransition = false;
    m_FocusDuration = m_PlayDuration = m_UserDuration = 0;
    m_LastReportTime = 0;
    m_IntervalIndex = 0;
    m_HeartbeatInterval = kDefaultHeartbeatInterval;
    m_HeartbeatEnabled = false;
    m_InitMode = 0;
    if (m_Registry != nullptr)
        m_Registry->Release();
    m_Registry = RemoteConfigRegistry::Create();
}

bool ConnectSessionBase::Start(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode)
{
    m_AppId = cloudProjectId.empty() ? FormatString("local.%s", localProjectId.c_str()) : cloudProjectId;
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_InitMode = initMode;
    if (!m_InTransition)
        ProcessSessionEvent(kConnectSessionStarted);
    return true;
}

// -1: refused.
ConnectSessionState ConnectSessionBase::ResolveTransition(ConnectSessionState requested) const
{
    const ConnectSessionState current = GetState();
    const ConnectSessionState refused = ConnectSessionState(-1);
    const bool fromRest = current == kConnectSessionIdle || current == kConnectSessionStopped;
    if (requested == current)
        return refused;
    if (requested == kConnectSessionStarted || fromRest)
        return requested == kConnectSessionStarted && fromRest ? kConnectSessionStarted : refused;
    if (current == kConnectSessionStarted)
    {
        if (requested == kConnectSessionPaused)
            return refused;
        return requested == kConnectSessionRunning ? kConnectSessionWaitingForConfig : requested;
    }
    if (current == kConnectSessionWaitingForConfig && requested == kConnectSessionRunning)
        return m_EnabledByConfig ? kConnectSessionRunning : kConnectSessionPaused;
    if (current == kConnectSessionPaused && requested == kConnectSessionRunning)
        return m_ConfigApplied && !m_SessionChanged ? kConnectSessionRunning : kConnectSessionWaitingForConfig;
    return requested;
}

bool ConnectSessionBase::ProcessSessionEvent(ConnectSessionState requested)
{
    if (m_InTransition)
        return false;
    m_InTransition = true;
    const bool ran = RunHandler(ResolveTransition(requested));
    m_InTransition = false;
    return ran;
}

bool ConnectSessionBase::RunHandler(ConnectSessionState state)
{
    switch (state)
    {
        case kConnectSessionStarted: PrepareSessionHeader(); return true;
        case kConnectSessionWaitingForConfig: OnWaitingForConfig(); return true;
        case kConnectSessionRunning: OnRunning(); return true;
        case kConnectSessionPaused: OnPaused(); return true;
        case kConnectSessionStopped: OnStopped(); return true;
        default: return false;
    }
}

bool ConnectSessionBase::Stop()
{
    if (IsInState(kConnectSessionIdle) || m_Channel == nullptr || m_InTransition)
        return false;
    m_InTransition = true;
    RunHandler(ResolveTransition(kConnectSessionStopped));
    m_InTransition = false;
    m_ConnectHandler.Unsubscribe(*m_Registry);
    ReleaseChannel();
    return true;
}

void ConnectSessionBase::ReleaseChannel()
{
    if (m_Channel == nullptr)
        return;
    m_Channel->Release();
    m_Channel = nullptr;
}

bool ConnectSessionBase::HasPersistentFolder() const { return !GetPersistentDataPath().empty(); }

void ConnectSessionBase::PrepareSessionHeader()
{
    m_State.exchange(kConnectSessionStarted);
    m_ConfigApplied = false;
    m_Header.appId = m_AppId;
    m_Header.sdkVersion = FormatString("t%s", AnalyticsInfo::GetEngineVersion());
    m_Header.platform = AnalyticsInfo::GetDeviceMake();
    m_Header.platformId = uint32_t(AnalyticsInfo::GetPlatformId());
    m_Header.debugDevice = AnalyticsInfo::IsDebugBuild();
    m_Header.localProjectId = m_LocalProjectId;
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    m_Header.userId = tracker != nullptr ? tracker->GetCloudUserId() : core::string(kMemString);
    m_PersistentFolderPresent = HasPersistentFolder();
    if (m_Channel == nullptr)
        m_Channel = GetDispatcher();
    m_ConnectHandler.Subscribe(*m_Registry);
    if (m_Channel == nullptr)
        return;
    m_Channel->Init(m_AppId, uint32_t(m_InitMode));
    m_Channel->SetListener(this);
}

void ConnectSessionBase::OnWaitingForConfig()
{
    const int32_t previous = m_State.exchange(kConnectSessionWaitingForConfig);
    if (previous == kConnectSessionPaused && !m_ConfigApplied)
        return;
    m_ConfigApplied = false;
    if (m_ConfigRequested.load())
        RequestRemoteConfig();
    else if (m_Channel != nullptr)
        m_Channel->ReadFileAsync(Text(kConfigFileName));
}

void ConnectSessionBase::OnRunning()
{
    m_State.exchange(kConnectSessionRunning);
    OpenSessionQueue();
    ConfigureDispatcher();
    const bool installed = m_Values.appInstalled;
    if (m_SessionChanged)
    {
        AppStartEvent start;
        QueueEvent(start, true);
        if (!installed)
        {
            AppInstallEvent install;
            install.engineVersion = AnalyticsInfo::GetEngineVersion();
            install.appVersion = AnalyticsInfo::GetAppVersion();
            QueueEvent(install, true);
            m_Values.appInstalled = true;
        }
    }
    CheckDeviceInfo(installed);
    SaveValues();
    DeliverPending();
    m_SessionChanged = false;
}

void ConnectSessionBase::OpenSessionQueue()
{
    // A new session closes the previous session's record; the queue restarts with the new header.
    if (m_SessionChanged && m_Channel != nullptr)
        m_Channel->StopSessionQueue();
    UpdateDispatcherHeader();
}

void ConnectSessionBase::DeliverPending()
{
    Mutex::AutoLock lock(m_PendingMutex);
    for (QueuedEvent* record : m_Pending)
    {
        if (m_Channel != nullptr)
            m_Channel->QueueEvent(record);
        record->Release();
    }
    m_Pending.clear();
}

// A quit before the configuration arrived, or during a pause, would take the held events with the
// process: they go to the queue, whose record is saved in the service folder and sent by a later
// run. A service that its configuration disables delivers nothing, so they are dropped then.
void ConnectSessionBase::KeepPendingForLaterRun()
{
    if (m_Channel == nullptr || GetPendingCount() == 0)
        return;
    if (!m_EnabledByConfig)
    {
        DropPending();
        return;
    }
    // A paused queue still takes events; one that never ran this session has no header yet.
    if (!IsInState(kConnectSessionPaused))
        OpenSessionQueue();
    DeliverPending();
}

void ConnectSessionBase::Flush()
{
    SendAppRunning();
    SaveValues();
}

void ConnectSessionBase::OnPaused()
{
    Flush();
    m_State.exchange(kConnectSessionPaused);
    if (m_Channel == nullptr)
        return;
    m_Channel->Flush();
    m_Channel->PauseSessionQueue(true);
}

void ConnectSessionBase::OnStopped()
{
    if (IsInState(kConnectSessionRunning))
        Flush();
    KeepPendingForLaterRun();
    AppStopEvent stop;
    QueueEvent(stop, true);
    if (m_Channel != nullptr)
        m_Channel->Flush();
    m_State.exchange(kConnectSessionStopped);
    if (m_Channel == nullptr)
        return;
    m_Channel->StopSessionQueue();
    m_Channel->StopDispatcher();
}

bool ConnectSessionBase::QueueEvent(AnalyticsEvent& event, bool immediate)
{
    return CreateEventRecord(event, nullptr, NonNegative(m_EventVersion), immediate);
}

bool ConnectSessionBase::CreateEventRecord(AnalyticsEvent& event, const char* prefix, uint32_t version, bool immediate)
{
    QueuedEvent* record = QueuedEvent::Create();
    const int64_t now = AnalyticsInfo::NowMilliseconds();
    event.SetTimestamp(now > 0 ? uint64_t(now) : 0u);
    event.ToJson(record->text, version, prefix);
    record->eventFlags = uint32_t(event.GetFlags());
    if (int64_t(version) != int64_t(m_BaseVersion))
        record->groupKind = version != 0 ? 2 : 1;
    return SendEvent(record, immediate);
}

bool ConnectSessionBase::SendEvent(QueuedEvent* record, bool immediate)
{
    if (m_Channel != nullptr && (immediate || IsInState(kConnectSessionRunning)))
    {
        const bool queued = m_Channel->QueueEvent(record);
        record->Release();
        return queued;
    }
    Mutex::AutoLock lock(m_PendingMutex);
    // Bounded like the queue it waits for: the oldest event gives way and is counted.
    const int32_t limit = m_Config.session.grouping.maxNumInQueue;
    const size_t capacity = limit > 0 ? size_t(limit) : 1u;
    while (m_Pending.size() >= capacity)
    {
        m_Pending.front()->Release();
        m_Pending.erase(m_Pending.begin());
        m_DroppedPending.fetch_add(1, std::memory_order_relaxed);
    }
    m_Pending.push_back(record);
    return true;
}

size_t ConnectSessionBase::GetPendingCount()
{
    Mutex::AutoLock lock(m_PendingMutex);
    return m_Pending.size();
}

void ConnectSessionBase::DropPending()
{
    Mutex::AutoLock lock(m_PendingMutex);
    for (QueuedEvent* record : m_Pending)
        record->Release();
    m_Pending.clear();
}

void ConnectSessionBase::HeartbeatTick(int32_t now)
{
    if (m_LastReportTime == 0)
    {
        m_LastReportTime = now;
        return;
    }
    if (int64_t(now) - int64_t(m_LastReportTime) < int64_t(m_HeartbeatInterval))
        return;
    const dynamic_array<int32_t>& schedule = m_Config.appRunningTimeoutInSec;
    if (schedule.empty())
        m_HeartbeatInterval = kDefaultHeartbeatInterval;
    else
    {
        if (m_IntervalIndex + 1 < schedule.size())
            ++m_IntervalIndex;
        // A remote schedule entry below one second would send the event every frame.
        m_HeartbeatInterval = schedule[m_IntervalIndex] > 0 ? uint32_t(schedule[m_IntervalIndex]) : 1u;
    }
    m_LastReportTime = now;
    SendAppRunning();
}

void ConnectSessionBase::BuildAppRunning(uint32_t duration, uint32_t focus, uint32_t play, uint32_t user)
{
    AppRunningEvent event(duration, focus, play, user);
    event.localTimeOffset = AnalyticsInfo::LocalTimeOffset();
    QueueEvent(event, false);
}

bool ConnectSessionBase::SetConfigAddressOverride(const core::string& url)
{
    if (!IsAcceptedEventAddress(url))
    {
        WarningString("The analytics configuration address must be https (or http to 127.0.0.1 or ::1); it is ignored.");
        return false;
    }
    m_ConfigAddressOverride = url;
    return true;
}

bool ConnectSessionBase::SetEventAddressOverrides(const core::string& url)
{
    if (!IsAcceptedEventAddress(url))
    {
        WarningString("The analytics event address must be https (or http to 127.0.0.1 or ::1); it is ignored.");
        return false;
    }
    m_EventAddressOverride = url;
    m_SecondEventAddressOverride = url;
    return true;
}

// ---- The configuration cycle ----

void ConnectSessionBase::OnFileRead(const core::string& fileName, const core::string& content, bool success)
{
    if (IsInState(kConnectSessionStopped) || fileName != kConfigFileName)
        return;
    if (success && content.size() > kMaxStoredFileBytes)
        ErrorStringFormat("The stored analytics configuration is larger than %u bytes; it is ignored.", unsigned(kMaxStoredFileBytes));
    else if (success)
        m_Registry->Dispatch(content.c_str(), content.size());
    AddReference();
    if (!m_ConfigRequested.exchange(true))
    {
        // Loading the values and sending the request are main-thread work: the running handler
        // reads the same record, and the handler's downloads belong to the main thread.
        PostToMainThread(&ConnectSessionBase::FirstReadFollowUpJob, this);
        return;
    }
    m_UpdatePending.store(true);
    if (!IsInState(kConnectSessionWaitingForConfig))
    {
        Release();
        return;
    }
    {
        Mutex::AutoLock lock(m_ApplyMutex);
        m_PendingApply = m_ConnectHandler.Snapshot();
    }
    PostToMainThread(&ConnectSessionBase::ApplyJobFunction, this);
}

void ConnectSessionBase::FirstReadFollowUpJob(void* userData)
{
    ConnectSessionBase* session = static_cast<ConnectSessionBase*>(userData);
    if (!session->IsInState(kConnectSessionStopped))
    {
        session->LoadValues();
        session->RequestRemoteConfig();
    }
    session->Release();
}

void ConnectSessionBase::ApplyJobFunction(void* userData)
{
    ConnectSessionBase* session = static_cast<ConnectSessionBase*>(userData);
    ConfigValue config;
    {
        Mutex::AutoLock lock(session->m_ApplyMutex);
        config = session->m_PendingApply;
    }
    session->ApplyConfig(config);
    session->Release();
}

void ConnectSessionBase::OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool, uint32_t)
{
    if (IsInState(kConnectSessionStopped) || fileName != kConfigFileName)
        return;
    if (!entityTag.empty())
        m_Values.configEtag = entityTag;
    if (m_Channel != nullptr)
        m_Channel->ReadFileAsync(Text(kConfigFileName));
}

void ConnectSessionBase::RequestRemoteConfig()
{
    if (m_Channel == nullptr)
        return;
    const core::string& url = !m_ConfigAddressOverride.empty() ? m_ConfigAddressOverride : m_Config.configEndPoint;
    dynamic_array<CloudRequestHeader> headers(kMemWebRequest);
    headers.push_back(Header("Accept", "*/*"));
    headers.push_back(Header("Content-Type", "application/json"));
    core::string body(kMemString);
    m_Header.ToJSONTextUnderKey(Text("common"), body);
    m_Channel->DownloadFile(Text(kConfigFileName), url, headers, body);
}

void ConnectSessionBase::ForceConfigUpdate()
{
    if (m_Channel == nullptr || !m_UpdatePending.exchange(false))
        return;
    RequestRemoteConfig();
}

void ConnectSessionBase::ApplyConfig(const ConfigValue& config)
{
    m_Config = config;
    m_EnabledByConfig = config.enabled;
    if (!m_EnabledByConfig)
        DropPending();
    if (config.protocolVersion >= 0)
        m_EventVersion = config.protocolVersion;
    m_IntervalIndex = 0;
    m_HeartbeatInterval = config.appRunningTimeoutInSec.empty() ? kDefaultHeartbeatInterval : NonNegative(config.appRunningTimeoutInSec[0]);
    if (m_HeartbeatInterval == 0)
        m_HeartbeatInterval = 1;
    m_ConfigApplied = true;
    if (IsInState(kConnectSessionWaitingForConfig))
        ProcessSessionEvent(kConnectSessionRunning);
}

void ConnectSessionBase::UpdateDispatcherHeader()
{
    if (m_Channel == nullptr)
        return;
    core::string text(kMemString);
    m_Header.ToJSONText(text);
    const GroupingConfig& grouping = m_Config.session.grouping;
    m_Channel->StartSessionQueue(text, grouping.maxNumInQueue, grouping.maxTimeoutInSec);
}

void ConnectSessionBase::ConfigureDispatcher()
{
    if (m_Channel == nullptr)
        return;
    const GroupingConfig& grouping = m_Config.session.grouping;
    m_DispatchConfig.typeOneUrl = !m_EventAddressOverride.empty() ? m_EventAddressOverride : m_Config.eventsEndPoint;
    m_DispatchConfig.otherTypesUrl = !m_SecondEventAddressOverride.empty() ? m_SecondEventAddressOverride : m_Config.eventsNewEndPoint;
    m_DispatchConfig.sessionType = m_BaseVersion != 0 ? 2 : 1;
    m_DispatchConfig.maximumEventsPerRequest = NonNegative(grouping.maxNumInGroup);
    m_DispatchConfig.retryDelays.clear();
    for (int32_t delay : m_Config.session.dispatchRetryInSec)
        m_DispatchConfig.retryDelays.push_back(NonNegative(delay));
    m_DispatchConfig.expirySeconds = NonNegative(grouping.archivedSessionExpiryTimeInSec);
    m_DispatchConfig.maximumContinuousRequests = NonNegative(grouping.maxContinuousRequest);
    m_DispatchConfig.pauseSeconds = NonNegative(grouping.maxContinuousRequestTimeoutInSec);
    dynamic_array<CloudRequestHeader> headers(kMemWebRequest);
    if (AnalyticsInfo::IsDebugBuild())
        headers.push_back(Header("debug_device", "true"));
    m_Channel->SetDispatchConfig(m_DispatchConfig, headers);
}

void ConnectSessionBase::CheckDeviceInfo(bool installed)
{
    DeviceInfoEvent info;
    info.limitUserTracking = LimitsUserTracking();
    const uint32_t hash = m_DeviceInfo.Check(info, m_Values.appInfoHash);
    if (hash == m_Values.appInfoHash)
        return;
    m_Values.appInfoHash = hash;
    const core::string engineVersion = Text(AnalyticsInfo::GetEngineVersion());
    const core::string appVersion = AnalyticsInfo::GetAppVersion();
    bool versionsChanged = true;
    if (installed)
    {
        AppUpdateEvent update;
        versionsChanged = false;
        if (m_Values.engineVersion != engineVersion)
        {
            update.engineVersion = engineVersion;
            versionsChanged = true;
        }
        if (m_Values.appVersion != appVersion)
        {
            update.appVersion = appVersion;
            versionsChanged = true;
        }
        if (versionsChanged)
            QueueEvent(update, true);
    }
    QueueEvent(info, true);
    if (versionsChanged)
    {
        m_Values.engineVersion = engineVersion;
        m_Values.appVersion = appVersion;
    }
}

void ConnectSessionBase::SaveValues()
{
    core::string text(kMemString);
    m_Values.ToJSONText(text);
    if (m_PersistentFolderPresent && m_Channel != nullptr)
        m_Channel->WriteFile(Text(kValuesFileName), text);
    else
        AnalyticsInfo::SetPrefString(Text(kValuesPrefsKey), text);
}

void ConnectSessionBase::LoadValues()
{
    core::string text(kMemString);
    if (m_PersistentFolderPresent && m_Channel != nullptr)
    {
        if (m_Channel->ReadFile(Text(kValuesFileName), kMaxStoredFileBytes, text))
            m_Values.FromJSONText(text);
        return;
    }
    text = AnalyticsInfo::GetPrefString(Text(kValuesPrefsKey), core::string(kMemString));
    if (!text.empty())
        m_Values.FromJSONText(text);
}
