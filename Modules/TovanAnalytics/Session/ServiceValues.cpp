/*
 * Turns the remembered values of a cloud service into a JSON object and back. ToJSONText and
 * FromJSONText go through the virtual Write and Read, so the same two calls also carry the
 * custom-event window when the object is an analytics record. The member names in Read and Write
 * must stay in step, or a value is lost between runs.
 */
#include "Modules/TovanAnalytics/Session/ServiceValues.h"
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Modules/TovanConnect/ConfigReaders.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
void ReadString(const JSONNode* object, const char* name, core::string& field)
{
    // A missing member leaves the field as it was; it is not cleared.
    if (const JSONNode* member = FindConfigMember(object, name))
        ConfigValueToString(member, field);
}

} // namespace

void ServiceValues::Reset()
{
    appInfoHash = 0;
    appInstalled = false;
    configEtag = core::string(kMemString);
}

void ServiceValues::Read(const JSONNode* object)
{
    ReadString(object, "config_etag", configEtag);
    ReadUInt32Member(object, "app_info_hash", appInfoHash);
    if (const JSONNode* member = FindConfigMember(object, "app_installed"))
        appInstalled = ConfigValueToBool(member);
    ReadString(object, "engine_ver", engineVersion);
    ReadString(object, "app_ver", appVersion);
}

void ServiceValues::Write(JSONWrite& writer) const
{
    WriteStringMember(writer, configEtag, "config_etag");
    WriteUInt32Member(writer, appInfoHash, "app_info_hash");
    WriteBoolMember(writer, appInstalled, "app_installed");
    WriteStringMember(writer, engineVersion, "engine_ver");
    WriteStringMember(writer, appVersion, "app_ver");
}

void ServiceValues::ToJSONText(core::string& out) const
{
    JSONWrite writer;
    Write(writer);
    writer.OutputToString(out, false);
}

bool ServiceValues::FromJSONText(const core::string& text)
{
    if (text.empty())
        return false;
    JSONDocument document;
    document.Parse(text.c_str(), text.size());
    // Read looks members up by name, so the root must be an object. Text such as [1] parses but is
    // left unread, and the result is still true.
    if (!document.HasParseError() && document.IsObject())
        Read(ToJSONNode(&document));
    return true;
}

void AnalyticsValues::Reset()
{
    ServiceValues::Reset();
    customEventTime = 0;
    customEventCount = 0;
}

void AnalyticsValues::Read(const JSONNode* object)
{
    ServiceValues::Read(object);
    if (const JSONNode* member = FindConfigMember(object, "custom_event_time"))
    {
        // The writer only ever stores an unsigned integer; anything else reads as 0.
        const JSONValue& value = *ToJSONValue(member);
        // A negative number, a fraction or a quoted number is not a Uint64, so each of them gives
        // 0.
        customEventTime = value.IsUint64() ? value.GetUint64() : 0;
    }
    ReadUInt32Member(object, "custom_event_count", customEventCount);
}

void AnalyticsValues::Write(JSONWrite& writer) const
{
    ServiceValues::Write(writer);
    // Needs 64 bits: 32 bits of milliseconds cover only about 49.7 days, far less than the time
    // since the epoch.
    WriteUInt64Member(writer, customEventTime, "custom_event_time");
    WriteUInt32Member(writer, customEventCount, "custom_event_count");
}
