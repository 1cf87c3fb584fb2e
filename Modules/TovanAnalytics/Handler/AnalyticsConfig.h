#pragma once
// The script analytics' switch and custom-event limits, as the remote configuration's "analytics"
// section last set them (built-in defaults until one arrives). These records are the analytics
// handler's own, apart from the session's "connect" configuration.
// Threads: the registry delivers documents on the cloud worker while the handler reads the limits
// on the main thread, so the value is guarded by a mutex and read as a copy.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class RemoteConfigRegistry;
struct JSONNode;

namespace ScriptAnalytics
{
struct CustomEventConfig
{
    uint32_t max_name_size = 100;
    uint32_t max_event_per_hour = 100;
    uint32_t max_num_of_items = 10;
    uint32_t max_total_items_size = 500;
};

struct EventsConfig
{
    CustomEventConfig custom_event;
};

struct ConfigValue
{
    bool enabled = true;
    EventsConfig events;

    // Reads the members of the "analytics" value; members that are absent keep their values.
    void Read(const JSONNode* analytics);
};
} // namespace ScriptAnalytics

class AnalyticsConfig
{
public:
    // Listens to the registry's "analytics" section; once until Unregister.
    void Register(RemoteConfigRegistry& registry);
    void Unregister(RemoteConfigRegistry& registry);
    bool IsRegistered() const { return m_Registered; }

    ScriptAnalytics::ConfigValue Snapshot() const;
    // root: the received document's root; only its "analytics" member is read.
    static void OnRemoteSettings(void* userData, const core::string& section, const JSONNode* root);

private:
    bool m_Registered = false;
    mutable Mutex m_Mutex;
    ScriptAnalytics::ConfigValue m_Value;
};
