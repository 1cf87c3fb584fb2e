#include "Modules/CloudWebServices/AnalyticsSessionHeader.h"
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
struct HeaderObject
{
    const AnalyticsSessionHeader* header;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        header->Write(transfer);
    }
};
}

void AnalyticsSessionHeader::Write(JSONWrite& writer) const
{
    WriteStringMember(writer, appId, "appid");
    WriteStringMember(writer, userId, "userid");
    uint64_t session = sessionId;
    writer.Transfer(session, "sessionid");
    WriteStringMember(writer, platform, "platform");
    uint32_t platformNumber = platformId;
    writer.Transfer(platformNumber, "platformid");
    WriteStringMember(writer, sdkVersion, "sdk_ver");
    if (debugDevice)
    {
        bool flag = true;
        writer.Transfer(flag, "debug_device");
    }
    const struct
    {
        const core::string& text;
        const char* name;
    } optional[] = {
        {cloudUserId, "clouduserid"}, {cloudProjectId, "cloudprojectid"}, {organizationId, "organizationid"},
        {localProjectId, "localprojectid"}, {buildGuid, "build_guid"}, {machineId, "machineid"}, {deviceId, "deviceid"},
    };
    for (const auto& member : optional)
        if (!member.text.empty())
            WriteStringMember(writer, member.text, member.name);
}

void AnalyticsSessionHeader::ToJSONText(core::string& out) const
{
    JSONWrite writer;
    Write(writer);
    writer.OutputToString(out, false);
}

void AnalyticsSessionHeader::ToJSONTextUnderKey(const core::string& key, core::string& out) const
{
    JSONWrite writer;
    HeaderObject object{this};
    writer.Transfer(object, key.c_str());
    writer.OutputToString(out, false);
}
