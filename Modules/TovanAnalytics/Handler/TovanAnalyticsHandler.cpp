/*
 * Decides which analytics events may go out and passes them to the session service: custom events,
 * user details, purchases and scene loads. Sending needs both the local switch and the remote one
 * to be on; events sent by scripts as custom events must also pass the size and hourly limits.
 * Start and Stop bracket the scene callback and the configuration listener, with a reference held
 * on the registry in between. The hourly window is kept in the session service's values, the count
 * of refused events in the handler.
 */
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsHandler.h"
#include "Modules/TovanAnalytics/Handler/CustomEvents.h"
#include "Modules/TovanAnalytics/Handler/UserEvents.h"
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Threads/ThreadId.h"

TovanAnalyticsHandler::TovanAnalyticsHandler() : ServiceClientBase("analytics") { SetEnabled(true); }

TovanAnalyticsHandler::~TovanAnalyticsHandler()
{
    // Takes back the callbacks that hold this pointer before the object goes; it does nothing if
    // Start never ran.
    Stop();
    // The vote given at construction (or by a later enable) goes with the handler.
    SetEnabled(false);
}

void TovanAnalyticsHandler::Release()
{
    if (!DropReference())
        return;
    // Destruction unregisters callbacks and withdraws the vote, so a last release on another
    // thread is posted instead of run there. Nothing may touch the handler after either branch.
    if (IsMainThread())
        Destroy(this);
    else
        PostToMainThread(&TovanAnalyticsHandler::DestroyOnMainThread, this);
}

void TovanAnalyticsHandler::DestroyOnMainThread(void* handler) { Destroy(static_cast<TovanAnalyticsHandler*>(handler)); }

void TovanAnalyticsHandler::Destroy(TovanAnalyticsHandler* handler)
{
    TOVAN_DELETE(handler, kMemCloudService);
}

void TovanAnalyticsHandler::SetEnabled(bool enabled)
{
    // Only a change reaches the service, so setting the same value repeatedly does not add up
    // votes.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        service->AddEnabledClient(enabled);
}

bool TovanAnalyticsHandler::IsActive() const { return m_Enabled && m_Config.Snapshot().enabled; }

AnalyticsStatus TovanAnalyticsHandler::CheckActive() const { return IsActive() ? kAnalyticsAccepted : kAnalyticsNotActive; }

// The queue's answer is dropped, so kAnalyticsAccepted from the callers means that the checks
// passed, not that the event was kept.
void TovanAnalyticsHandler::QueueEvent(AnalyticsEvent& event)
{
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        (void)service->QueueEvent(event, false);
}

void TovanAnalyticsHandler::Start()
{
    if (m_Started)
        return;
    // Set before the service is looked up: even without one the scene callback is registered, and
    // Stop has to remove it.
    m_Started = true;
    (void)GetGlobalCallbacks().afterLoadedSceneAwake.Register(&TovanAnalyticsHandler::OnSceneLoaded, this);
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    if (service == nullptr)
        return;
    if (m_RemoteSettings == nullptr && service->GetRegistry() != nullptr)
    {
        // The reference keeps the registry alive until Stop has unregistered from it.
        m_RemoteSettings = service->GetRegistry();
        m_RemoteSettings->Retain();
    }
    service->SetHeartbeatEnabled(true);
    if (m_RemoteSettings != nullptr)
        m_Config.Register(*m_RemoteSettings);
}

void TovanAnalyticsHandler::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    GetGlobalCallbacks().afterLoadedSceneAwake.Unregister(&TovanAnalyticsHandler::OnSceneLoaded, this);
    if (m_RemoteSettings == nullptr)
        return;
    // The listener goes first, while the reference still guarantees a live registry.
    m_Config.Unregister(*m_RemoteSettings);
    m_RemoteSettings->Release();
    m_RemoteSettings = nullptr;
}

AnalyticsStatus TovanAnalyticsHandler::CheckCustomEventLimits(const CustomEventData& event)
{
    // One copy for all the tests, so a document arriving meanwhile cannot mix old and new limits.
    // A value equal to its limit passes: with the default of 10, ten parameters are accepted and
    // eleven refused.
    const ScriptAnalytics::CustomEventConfig limits = m_Config.Snapshot().events.custom_event;
    if (event.GetCustomName().size() > limits.max_name_size)
        return kAnalyticsOverSizeLimit;
    if (event.GetParameterCount() > limits.max_num_of_items)
        return kAnalyticsTooManyParameters;
    if (event.GetParameterBytes() > limits.max_total_items_size)
        return kAnalyticsOverSizeLimit;
    // Comes last because it counts the event; one refused for its size uses up nothing of the
    // hour.
    return CheckHourlyLimit(limits.max_event_per_hour) ? kAnalyticsAccepted : kAnalyticsOverHourlyLimit;
}

// With a limit of 2, the first event opens a window with count 1 and the second makes it 2. The
// third is refused and queues a limit-reached event; the fourth is only counted as dropped. The
// first event after the hour queues a resumed event carrying 2 and opens a new window. Without a
// service there is no window, and everything passes.
bool TovanAnalyticsHandler::CheckHourlyLimit(uint32_t limit)
{
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    if (service == nullptr)
        return true;
    // A reference, so the changes below go straight into the service's own record.
    AnalyticsValues& window = service->GetValues();
    const int64_t clock = AnalyticsInfo::NowMilliseconds();
    const uint64_t now = clock > 0 ? uint64_t(clock) : 0u;
    // Unsigned: a clock that went back also ends the window.
    const uint64_t elapsed = now - window.customEventTime;
    if (elapsed >= kHourMilliseconds)
    {
        if (m_DroppedCount != 0)
        {
            CustomLimitResumedEvent resumed(m_DroppedCount);
            QueueEvent(resumed);
            m_DroppedCount = 0;
        }
        window.customEventTime = now;
        window.customEventCount = 1;
        return true;
    }
    // Widened so that the sum cannot wrap to 0 at the largest 32-bit count.
    if (uint64_t(window.customEventCount) + 1 <= limit)
    {
        ++window.customEventCount;
        return true;
    }
    // Reported once per run of refusals. If a new document raises the limit within the window,
    // events pass again, but the dropped count stays until the window ends.
    if (m_DroppedCount == 0)
    {
        CustomLimitReachedEvent reached(limit, elapsed, kHourMilliseconds - elapsed);
        QueueEvent(reached);
    }
    ++m_DroppedCount;
    return false;
}

AnalyticsStatus TovanAnalyticsHandler::SendCustomEvent(CustomEventData& event)
{
    const AnalyticsStatus active = CheckActive();
    if (active != kAnalyticsAccepted)
        return active;
    const AnalyticsStatus limits = CheckCustomEventLimits(event);
    if (limits != kAnalyticsAccepted)
        return limits;
    // The queue only stamps the time; the script may send the same event again.
    QueueEvent(event);
    return kAnalyticsAccepted;
}

// The event lives only for this call, so the queue must be done with it when QueueEvent returns.
AnalyticsStatus TovanAnalyticsHandler::SendCustomEventName(const core::string& name)
{
    CustomEventData event(name);
    return SendCustomEvent(event);
}

// userData is the handler given at registration. The scene is looked up by its handle, and one no
// longer found sends nothing.
void TovanAnalyticsHandler::OnSceneLoaded(const void* userData, int32_t sceneHandle, void*, int32_t)
{
    TovanAnalyticsHandler& handler = *static_cast<TovanAnalyticsHandler*>(const_cast<void*>(userData));
    SceneManager* scenes = GetSceneManagerPtr();
    if (const Scene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr)
        (void)handler.SendSceneLoadEvent(*scene);
}

bool TovanAnalyticsHandler::SendSceneLoadEvent(const Scene& scene)
{
    // A scene with no name or a negative build index is not reported.
    if (!IsActive() || scene.GetName().empty() || scene.GetBuildIndex() < 0)
        return false;
    const BuildSettings* build = GetBuildSettingsPtr();
    CustomEventData event(core::string("tovan.sceneLoad", kMemString));
    event.AddString(core::string("level_name", kMemString), scene.GetName());
    event.AddInt32(core::string("level_num", kMemString), scene.GetBuildIndex());
    event.AddUInt32(core::string("total_levels", kMemString), build != nullptr ? uint32_t(build->scenes.size()) : 0u);
    // Outside the limits and the hour's count.
    QueueEvent(event);
    return true;
}

// Each setter sends a fresh event with just its own field filled in. These events skip the
// custom-event limits.
AnalyticsStatus TovanAnalyticsHandler::QueueUserInfo(UserInfoEvent& event)
{
    const AnalyticsStatus active = CheckActive();
    if (active == kAnalyticsAccepted)
        QueueEvent(event);
    return active;
}

AnalyticsStatus TovanAnalyticsHandler::SetUserId(const core::string& userId)
{
    UserInfoEvent event;
    event.customUserId = userId;
    return QueueUserInfo(event);
}

AnalyticsStatus TovanAnalyticsHandler::SetUserGender(int32_t gender)
{
    UserInfoEvent event;
    event.sex = GenderLetter(gender);
    return QueueUserInfo(event);
}

AnalyticsStatus TovanAnalyticsHandler::SetUserBirthYear(int32_t birthYear)
{
    UserInfoEvent event;
    event.birthYear = birthYear;
    return QueueUserInfo(event);
}

AnalyticsStatus TovanAnalyticsHandler::Transaction(const core::string& productId, const core::string& currency, double amount)
{
    const core::string none(kMemString);
    return TransactionWithReceipt(productId, currency, none, none, false, amount);
}

AnalyticsStatus TovanAnalyticsHandler::TransactionWithReceipt(const core::string& productId, const core::string& currency,
    const core::string& receiptData, const core::string& signature, bool iapService, double amount)
{
    const AnalyticsStatus active = CheckActive();
    if (active != kAnalyticsAccepted)
        return active;
    // Tested after the active check, so an inactive handler answers kAnalyticsNotActive even for
    // empty data. The amount is passed on unchecked.
    if (productId.empty() || currency.empty())
        return kAnalyticsMissingTransactionData;
    TransactionEvent event;
    event.productId = productId;
    event.currency = currency;
    event.amount = amount;
    // Drawn from the advancing generator, so two purchases in one moment never share an id.
    event.transactionId = AnalyticsInfo::NewRandomId();
    event.iapService = iapService;
    event.receiptData = receiptData;
    event.signature = signature;
    QueueEvent(event);
    return kAnalyticsAccepted;
}
