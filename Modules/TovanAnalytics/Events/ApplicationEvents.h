#pragma once
// The events of an application's life in a session: running time, start, stop, first install
// and update. The session decides when each is sent; each writes "ts" and then its own members.
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Containers/String.h"

class AppRunningEvent final : public AnalyticsEvent
{
public:
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    // Durations of 0 other than the total are left out.
    void WriteFields(JSONWrite& writer) const override;

    uint32_t duration;
    uint32_t focusDuration;
    uint32_t playDuration;
    uint32_t userDuration;
    // Milliseconds to add to local time to get UTC.
    int32_t localTimeOffset = 0;
};

class AppStartEvent final : public AnalyticsEvent
{
public:
    AppStartEvent() : AnalyticsEvent("appStart", 1) {}
};

class AppStopEvent final : public AnalyticsEvent
{
public:
    AppStopEvent() : AnalyticsEvent("appStop", 1) {}
};

// appInstall and appUpdate: the engine and application versions, each only when known.
class AppVersionEvent : public AnalyticsEvent
{
public:
    void WriteFields(JSONWrite& writer) const override;

    core::string engineVersion{kMemString};
    core::string appVersion{kMemString};

protected:
    explicit AppVersionEvent(const char* name) : AnalyticsEvent(name, 1) {}
};

class AppInstallEvent final : public AppVersionEvent
{
public:
    AppInstallEvent() : AppVersionEvent("appInstall") {}
};

class AppUpdateEvent final : public AppVersionEvent
{
public:
    AppUpdateEvent() : AppVersionEvent("appUpdate") {}
};
