#include "Modules/TovanConnect/ConfigValue.h"
#include <cstring>
#include "Modules/TovanConnect/ConfigReaders.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The defaults of the hosted service; tests and projects replace them through overrides.
const char* const kDefaultEventsEndPoint = "https://cdp.cloud.tovan.dev/v1/events";
const char* const kDefaultEventsNewEndPoint = "https://data.cloud.tovan.dev/v1/events";
const char* const kDefaultConfigEndPoint = "https://config.cloud.tovan.dev";

void ReadInt32Field(const JSONNode* object, const char* name, int32_t& field)
{
    if (const JSONNode* member = FindConfigMember(object, name))
        field = ConfigValueToInt32(member);
}

void ReadListField(const JSONNode* object, const char* name, dynamic_array<int32_t>& field)
{
    const JSONNode* member = FindConfigMember(object, name);
    if (member == nullptr)
        return;
    dynamic_array<int32_t> read(kMemDynamicArray);
    ReadInt32ArrayNode(member, read);
    AssignNonZeroEntries(read, field);
}

void ReadAddressField(const JSONNode* object, const char* name, core::string& field)
{
    const JSONNode* member = FindConfigMember(object, name);
    if (member == nullptr)
        return;
    core::string address(kMemString);
    ConfigValueToString(member, address);
    if (IsAcceptedEventAddress(address))
        field = address;
    else
        WarningStringFormat("Ignoring remote \"%s\": only https addresses are accepted.", name);
}

bool StartsWith(const core::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    return text.size() >= n && memcmp(text.c_str(), prefix, n) == 0;
}

// http://127.0.0.1 and http://[::1], with an optional port, then the end or a path.
bool IsLoopbackHttp(const core::string& url)
{
    static const char* const kHosts[] = {"http://127.0.0.1", "http://[::1]"};
    for (const char* host : kHosts)
    {
        if (!StartsWith(url, host))
            continue;
        size_t i = strlen(host);
        if (i < url.size() && url[i] == ':')
        {
            size_t digits = 0;
            for (++i; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i)
                ++digits;
            if (digits == 0 || digits > 5)
                return false;
        }
        return i == url.size() || url[i] == '/';
    }
    return false;
}
} // namespace

bool IsAcceptedEventAddress(const core::string& url)
{
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127)
            return false;
    if (StartsWith(url, "https://"))
        return url.size() > strlen("https://") && url[strlen("https://")] != '/';
    return IsLoopbackHttp(url);
}

void GroupingConfig::Read(const JSONNode* grouping)
{
    ReadInt32Field(grouping, "max_num_in_queue", maxNumInQueue);
    ReadInt32Field(grouping, "max_num_in_group", maxNumInGroup);
    ReadInt32Field(grouping, "min_wait_num_in_group", minWaitNumInGroup);
    ReadInt32Field(grouping, "max_timeout_in_sec", maxTimeoutInSec);
    ReadInt32Field(grouping, "archived_session_expiry_time_in_sec", archivedSessionExpiryTimeInSec);
    ReadInt32Field(grouping, "max_continuous_request", maxContinuousRequest);
    ReadInt32Field(grouping, "max_continuous_request_timeout_in_sec", maxContinuousRequestTimeoutInSec);
}

void SessionConfig::Read(const JSONNode* session)
{
    // A zero (or a kind that reads as 0) never replaces the current timeout.
    if (const int32_t value = ConfigValueToInt32(FindConfigMember(session, "resume_timeout_in_sec")))
        resumeTimeoutInSec = value;
    ReadListField(session, "dispatch_retry_in_sec", dispatchRetryInSec);
    grouping.Read(FindConfigMember(session, "grouping"));
}

void ConfigValue::Reset()
{
    enabled = true;
    eventsEndPoint = kDefaultEventsEndPoint;
    eventsNewEndPoint = kDefaultEventsNewEndPoint;
    configEndPoint = kDefaultConfigEndPoint;
    protocolVersion = -1;
    appRunningTimeoutInSec = dynamic_array<int32_t>({60, 120, 120, 300, 600, 900}, kMemDynamicArray);
    session.resumeTimeoutInSec = 1800;
    session.dispatchRetryInSec = dynamic_array<int32_t>({1, 2, 30, 60, 120, 300}, kMemDynamicArray);
    session.grouping = GroupingConfig();
}

void ConfigValue::Read(const JSONNode* connect)
{
    if (const JSONNode* member = FindConfigMember(connect, "enabled"))
        enabled = ConfigValueToBool(member);
    ReadAddressField(connect, "events_end_point", eventsEndPoint);
    ReadAddressField(connect, "events_new_end_point", eventsNewEndPoint);
    ReadInt32Field(connect, "protocol_version", protocolVersion);
    ReadListField(connect, "app_running_timeout_in_sec", appRunningTimeoutInSec);
    session.Read(FindConfigMember(connect, "session"));
}

void ConnectConfigHandler::Subscribe(RemoteConfigRegistry& registry)
{
    if (!m_Subscribed && registry.AddListener("connect", &ConnectConfigHandler::OnConfigReceived, this))
        m_Subscribed = true;
}

void ConnectConfigHandler::Unsubscribe(RemoteConfigRegistry& registry)
{
    if (!m_Subscribed)
        return;
    registry.RemoveListener("connect", &ConnectConfigHandler::OnConfigReceived, this);
    m_Subscribed = false;
}

ConfigValue ConnectConfigHandler::Snapshot()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Value;
}

void ConnectConfigHandler::OnConfigReceived(void* userData, const core::string&, const JSONNode* root)
{
    ConnectConfigHandler& handler = *static_cast<ConnectConfigHandler*>(userData);
    // Read into a fresh copy, so that a reader of the previous record never sees half a response.
    ConfigValue fresh = handler.Snapshot();
    fresh.Read(FindConfigMember(root, "connect"));
    Mutex::AutoLock lock(handler.m_Mutex);
    handler.m_Value = fresh;
}
