/*
 * Builds the report posted for a script exception and the key that tells repeated exceptions
 * apart. BuildCrashReportTemplate collects what does not depend on the exception, BuildCrashReport
 * copies that and adds the two texts, and ToJSON writes the result. Only the template and the
 * device id read process-wide services; the other steps work from their arguments. The key is
 * hashed from the raw texts, apart from the report.
 */
#include "Modules/CrashReporting/CrashReport.h"
#include <algorithm>
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Core/Hash/CityHash.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
constexpr size_t kMessageKeyBytes = 255;
constexpr size_t kStackKeyBytes = 4096;

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
} // namespace

size_t Utf8PrefixLength(const char* text, size_t length, size_t limit)
{
    // The length test comes first, so text[limit] is read only when it lies inside the text.
    if (length <= limit || limit == 0 || !IsContinuationByte(text[limit]))
        return std::min(length, limit);
    // The first byte cut off continues a sequence: the cut goes before that sequence's lead byte,
    // at most three continuation bytes back.
    size_t lead = limit - 1;
    // With two ASCII bytes, a three-byte character and limit 4, the walk goes from 3 to the lead
    // byte at 2, and the prefix is 2 bytes. The distance test ends the walk on malformed text made
    // of continuation bytes.
    while (lead > 0 && IsContinuationByte(text[lead]) && limit - lead < 4)
        --lead;
    return lead;
}

bool IsAcceptedCloudProjectId(const core::string& projectId)
{
    if (projectId.empty())
        return false;
    for (char c : projectId)
    {
        // Plain ASCII ranges keep the answer independent of the locale and refuse bytes of 0x80
        // and above.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-')
            return false;
    }
    return true;
}

ReportKey HashCrashReport(const char* message, size_t messageLength, const char* stackTrace, size_t stackLength)
{
    ReportKey key;
    key.messageHash = CityHash64(message, std::min(messageLength, kMessageKeyBytes));
    // Stack traces that differ only after byte 4096 share a key, although a report carries up to
    // 65535 bytes. The cut may split a character, which does not matter to a hash.
    key.stackHash = CityHash64(stackTrace, std::min(stackLength, kStackKeyBytes));
    return key;
}

core::string CurrentReportDeviceId()
{
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    return service != nullptr ? service->GetReportDeviceId() : core::string("unknown", kMemString);
}

CrashReport BuildCrashReportTemplate(const core::string& projectId, uint64_t sessionId)
{
    CrashReport report;
    report.projectId = projectId;
    report.deviceId = CurrentReportDeviceId();
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    // Without both the settings and the tracker the user id stays empty, and ToJSON still writes
    // the member.
    if (Tovan::GetTovanConnectSettings() != nullptr && tracker != nullptr)
        report.cloudUserId = tracker->GetCloudUserId();
    report.sdkVersion = core::string("t", kMemString) + AnalyticsInfo::GetEngineVersion();
    report.platformId = uint32_t(AnalyticsInfo::GetPlatformId());
    report.sessionId = sessionId;
    report.version = AnalyticsInfo::GetAppVersion();
    report.buildGuid = AnalyticsInfo::GetBuildGuidText();
    report.os = AnalyticsInfo::GetOperatingSystem();
    report.cpu = AnalyticsInfo::GetProcessorType();
    report.gfx = AnalyticsInfo::GetGfxDeviceName();
    return report;
}

CrashReport BuildCrashReport(const CrashReport& reportTemplate, const char* message, size_t messageLength, const char* stackTrace,
    size_t stackLength)
{
    // Works on a copy, so one template can serve many exceptions.
    CrashReport report = reportTemplate;
    report.message.assign(message, Utf8PrefixLength(message, messageLength, CrashReport::kMaxMessageBytes));
    report.stackTrace.assign(stackTrace, Utf8PrefixLength(stackTrace, stackLength, CrashReport::kMaxStackTraceBytes));
    report.counter = 1;
    return report;
}

void CrashReport::ToJSON(core::string& out) const
{
    JSONWrite writer;
    WriteStringMember(writer, projectId, "project_id");
    WriteStringMember(writer, deviceId, "deviceid");
    WriteStringMember(writer, cloudUserId, "clouduserid");
    WriteStringMember(writer, sdkVersion, "sdk_ver");
    WriteUInt32Member(writer, platformId, "platformid");
    WriteUInt64Member(writer, sessionId, "sessionid");
    WriteStringMember(writer, message, "message");
    WriteStringMember(writer, stackTrace, "stack_trace");
    WriteStringMember(writer, version, "version");
    WriteStringMember(writer, buildGuid, "build_guid");
    WriteStringMember(writer, os, "os");
    WriteStringMember(writer, cpu, "cpu");
    WriteStringMember(writer, gfx, "gfx");
    WriteUInt32Member(writer, counter, "counter");
    writer.OutputToString(out, false);
}
