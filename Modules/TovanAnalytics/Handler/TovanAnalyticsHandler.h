#pragma once
// The native object behind the scripts' analytics handler: the gate every script-built event
// passes (the local switch, the remote limits, the hourly window of custom events) before it goes
// to the analytics session service.
//
// Lifetime: reference counted. The analytics manager holds one reference and every live script
// object one more; the last Release stops and frees the handler. Script objects are finalised on
// the collector's thread, so a last Release there leaves the stop and the free to the main
// thread, because stopping changes engine-wide callback arrays.
// Threads: everything but AddRef and Release runs on the main thread (the remote limits arrive on
// the cloud worker and are read as a copy, see AnalyticsConfig).
#include <atomic>
#include <cstdint>
#include "Modules/TovanAnalytics/Handler/AnalyticsConfig.h"
#include "Modules/TovanAnalytics/Handler/AnalyticsStatus.h"
#include "Runtime/Core/Containers/String.h"

class AnalyticsEvent;
class AnalyticsSessionService;
class CustomEventData;
class RemoteConfigRegistry;
class Scene;
class UserInfoEvent;

// A client of the analytics session service: named, reference counted, active or not.
class ServiceClientBase
{
public:
    explicit ServiceClientBase(const char* serviceName) : m_ServiceName(serviceName) {}
    virtual ~ServiceClientBase() = default;
    virtual bool IsActive() const = 0;

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    const char* GetServiceName() const { return m_ServiceName; }

protected:
    // True for the caller that brought the count to 0.
    bool DropReference() { return m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    const char* m_ServiceName;
    std::atomic<int32_t> m_ReferenceCount{1};
};

class TovanAnalyticsHandler final : public ServiceClientBase
{
public:
    static constexpr uint64_t kHourMilliseconds = 3600000;

    // Votes for sending in the session service (one enabled client more).
    TovanAnalyticsHandler();
    // Stops, and takes back its vote when the switch is still on.
    ~TovanAnalyticsHandler() override;

    void Release();

    bool IsEnabled() const { return m_Enabled; }
    // A change moves the session service's enabled-client count by one.
    void SetEnabled(bool enabled);
    // The remote switch and the local one.
    bool IsActive() const override;
    AnalyticsStatus CheckActive() const;
    // Stamps and hands the event to the session service; the caller keeps the event.
    void QueueEvent(AnalyticsEvent& event);

    // Listens to scene loads and to the remote "analytics" section; once until Stop.
    void Start();
    void Stop();
    bool IsStarted() const { return m_Started; }

    AnalyticsStatus SendCustomEvent(CustomEventData& event);
    AnalyticsStatus SendCustomEventName(const core::string& name);
    // The size limits, then the hourly window; nothing is queued but the limit events.
    AnalyticsStatus CheckCustomEventLimits(const CustomEventData& event);
    bool CheckHourlyLimit(uint32_t limit);
    uint32_t GetDroppedCount() const { return m_DroppedCount; }

    AnalyticsStatus SetUserId(const core::string& userId);
    AnalyticsStatus SetUserGender(int32_t gender);
    AnalyticsStatus SetUserBirthYear(int32_t birthYear);
    AnalyticsStatus Transaction(const core::string& productId, const core::string& currency, double amount);
    AnalyticsStatus TransactionWithReceipt(const core::string& productId, const core::string& currency,
        const core::string& receiptData, const core::string& signature, bool iapService, double amount);

    const AnalyticsConfig& GetConfig() const { return m_Config; }

    // After a scene's objects have awoken: a "tovan.sceneLoad" custom event outside the limits.
    static void OnSceneLoaded(const void* handler, int32_t sceneHandle, void* awakeQueue, int32_t loadMode);
    // The event for a loaded scene with a name and a build index; false (nothing sent) otherwise
    // or while the handler is not active.
    bool SendSceneLoadEvent(const Scene& scene);

private:
    // Queues a user-information event when the handler is active.
    AnalyticsStatus QueueUserInfo(UserInfoEvent& event);
    static void DestroyOnMainThread(void* handler);
    static void Destroy(TovanAnalyticsHandler* handler);

    bool m_Started = false;
    bool m_Enabled = false;
    uint32_t m_DroppedCount = 0;
    RemoteConfigRegistry* m_RemoteSettings = nullptr;
    AnalyticsConfig m_Config;
};
