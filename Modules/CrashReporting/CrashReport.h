#pragma once
// One crash report: what the player posts about a script exception, its de-duplication key, its
// compact JSON form, and the rules that keep a report's target and texts sound (a project id that
// cannot change the address, cuts that never split a UTF-8 character).
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Two exceptions are the same when their message's first 255 bytes and their stack trace's
// first 4096 bytes agree.
struct ReportKey
{
    uint64_t messageHash = 0;
    uint64_t stackHash = 0;

    bool operator<(const ReportKey& other) const
    {
        return messageHash != other.messageHash ? messageHash < other.messageHash : stackHash < other.stackHash;
    }
    bool operator==(const ReportKey& other) const { return messageHash == other.messageHash && stackHash == other.stackHash; }
};

struct CrashReport
{
    static constexpr size_t kMaxMessageBytes = 255;
    static constexpr size_t kMaxStackTraceBytes = 65535;

    core::string projectId{kMemString};
    // "unknown" while the user limits tracking.
    core::string deviceId{kMemString};
    core::string cloudUserId{kMemString};
    core::string sdkVersion{kMemString};
    uint32_t platformId = 0;
    uint64_t sessionId = 0;
    core::string message{kMemString};
    core::string stackTrace{kMemString};
    core::string version{kMemString};
    core::string buildGuid{kMemString};
    core::string os{kMemString};
    core::string cpu{kMemString};
    core::string gfx{kMemString};
    uint32_t counter = 1;

    // The members in their fixed order, compact.
    void ToJSON(core::string& out) const;
};

ReportKey HashCrashReport(const char* message, size_t messageLength, const char* stackTrace, size_t stackLength);

// Everything of a report but its exception, read from the player's settings and the analytics
// session on the main thread.
CrashReport BuildCrashReportTemplate(const core::string& projectId, uint64_t sessionId);
// "unknown" while the user limits tracking, else the device's identifier; main thread.
core::string CurrentReportDeviceId();
// The template with the exception's texts, each cut to its limit.
CrashReport BuildCrashReport(const CrashReport& reportTemplate, const char* message, size_t messageLength, const char* stackTrace,
    size_t stackLength);

// The longest prefix of at most limit bytes that ends on a complete UTF-8 sequence.
size_t Utf8PrefixLength(const char* text, size_t length, size_t limit);

// A cloud project id joins the report address as it is, so only letters, digits and '-' are
// taken: "?", "#", "/" or ".." in an id would change where reports go.
bool IsAcceptedCloudProjectId(const core::string& projectId);
