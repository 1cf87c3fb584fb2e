#pragma once
// The session header sent with every batch of analytics events: which application, user, session,
// platform and engine the events come from, as one JSON object.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class JSONWrite;

struct AnalyticsSessionHeader
{
    core::string appId;
    core::string userId;
    uint64_t sessionId = 0;
    core::string sdkVersion;
    bool debugDevice = false;
    core::string platform;
    uint32_t platformId = 0;
    core::string cloudUserId;
    core::string cloudProjectId;
    core::string organizationId;
    core::string localProjectId;
    core::string buildGuid;
    core::string machineId;
    core::string deviceId;

    // Adds the members to the writer's current object, in their wire order: appid, userid,
    // sessionid, platform, platformid, sdk_ver, then debug_device (only when true) and the
    // optional texts that are not empty.
    void Write(JSONWrite& writer) const;
    void ToJSONText(core::string& out) const;
    // {"<key>":<the header object>}
    void ToJSONTextUnderKey(const core::string& key, core::string& out) const;
};
