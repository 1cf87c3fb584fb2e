/*
 * Overlays the remote "analytics" section onto stored limits and hands out copies of them. While
 * registered, the registry calls OnRemoteSettings, which reads the section into m_Value under the
 * mutex. Snapshot copies under the same mutex, so a reader gets one whole state.
 */
#include "Modules/TovanAnalytics/Handler/AnalyticsConfig.h"
#include "Modules/TovanConnect/ConfigReaders.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"

namespace ScriptAnalytics
{
void ConfigValue::Read(const JSONNode* analytics)
{
    if (const JSONNode* member = FindConfigMember(analytics, "enabled"))
        enabled = ConfigValueToBool(member);
    // A member of the wrong kind (an "events" number, say) finds nothing below it.
    const JSONNode* custom = FindConfigMember(FindConfigMember(analytics, "events"), "custom_event");
    ReadUInt32Member(custom, "max_name_size", events.custom_event.max_name_size);
    ReadUInt32Member(custom, "max_event_per_hour", events.custom_event.max_event_per_hour);
    ReadUInt32Member(custom, "max_num_of_items", events.custom_event.max_num_of_items);
    ReadUInt32Member(custom, "max_total_items_size", events.custom_event.max_total_items_size);
}
} // namespace ScriptAnalytics

void AnalyticsConfig::Register(RemoteConfigRegistry& registry)
{
    if (m_Registered)
        return;
    // When the registry answers false, a later Register tries again. Unregister must name the same
    // section, callback and object.
    m_Registered = registry.AddListener("analytics", &AnalyticsConfig::OnRemoteSettings, this);
}

void AnalyticsConfig::Unregister(RemoteConfigRegistry& registry)
{
    if (!m_Registered)
        return;
    registry.RemoveListener("analytics", &AnalyticsConfig::OnRemoteSettings, this);
    m_Registered = false;
}

ScriptAnalytics::ConfigValue AnalyticsConfig::Snapshot() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Value;
}

void AnalyticsConfig::OnRemoteSettings(void* userData, const core::string&, const JSONNode* root)
{
    AnalyticsConfig& config = *static_cast<AnalyticsConfig*>(userData);
    const JSONNode* analytics = FindConfigMember(root, "analytics");
    // A document without the section leaves the last limits in force.
    if (analytics == nullptr)
        return;
    Mutex::AutoLock lock(config.m_Mutex);
    config.m_Value.Read(analytics);
}
