/*
 * Compares the JSON text that application events and the member writers produce with exact
 * literals, so member order, number format and left-out members are all checked. MessageText gives
 * an event's bare members, ToJson adds the wrapper with type and version, and WrittenText runs a
 * single writer. The local time offset depends on the process's zone, which InZone sets for one
 * test body.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include "Modules/TovanAnalytics/Events/ApplicationEvents.h"
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanAnalytics/Tests/EventText.h"

namespace
{
// The old value is copied before setenv, which may invalidate the pointer getenv gave. A variable
// that was not set is unset again rather than left empty, and tzset makes the C library take up
// each change.
template<class Body>
void InZone(const char* zone, Body body)
{
    const char* previous = getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TZ", zone, 1);
    tzset();
    body();
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
} // namespace

TEST(ApplicationEvents, AppRunningWritesOnlyTheDurationsThatRan)
{
    // POSIX zone names turn the sign round: Etc/GMT-2 is two hours ahead of UTC. The expected
    // offset is therefore negative, -(2 * 3600 * 1000) = -7200000 ms.
    InZone("Etc/GMT-2", [] {
        AppRunningEvent event(10, 0, 0, 0);
        event.localTimeOffset = AnalyticsInfo::LocalTimeOffset();
        event.SetTimestamp(1500000000000ull);
        EXPECT_EQ(MessageText(event), R"({"ts":1500000000000,"duration":10,"local_time_offset":-7200000})");
        EXPECT_EQ(event.GetFlags(), 0);
    });
    AppRunningEvent full(4294967295u, 1, 2, 3);
    EXPECT_EQ(MessageText(full), R"({"ts":0,"duration":4294967295,"focus_duration":1,"play_duration":2,"user_duration":3,"local_time_offset":0})");
}

TEST(ApplicationEvents, VersionEventsWriteOnlyKnownVersions)
{
    AppUpdateEvent update;
    update.appVersion = "1.2";
    EXPECT_EQ(MessageText(update), R"({"ts":0,"app_ver":"1.2"})");
    EXPECT_EQ(update.GetName(), "appUpdate");
    AppInstallEvent install;
    install.engineVersion = AnalyticsInfo::GetEngineVersion();
    install.appVersion = "1.0";
    EXPECT_EQ(MessageText(install), R"({"ts":0,"tovan_ver":"2017.2.0b11","app_ver":"1.0"})");
    EXPECT_EQ(MessageText(AppStartEvent()), R"({"ts":0})");
    EXPECT_EQ(AppStopEvent().GetFlags(), 1);
    core::string line;
    // The version argument becomes the suffix of the type: appStart with 1 gives appStart.v1.
    AppStartEvent().ToJson(line, 1, nullptr);
    EXPECT_EQ(line, R"({"type":"appStart.v1","msg":{"ts":0}})");
}

TEST(ApplicationEvents, MemberWritersGiveTheirJsonKinds)
{
    EXPECT_EQ(WrittenText([](JSONWrite& w) { WriteVector3Member(w, Vector3f(1, 2, 3), "v"); }), R"({"v":{"x":1.0,"y":2.0,"z":3.0}})");
    EXPECT_EQ(WrittenText([](JSONWrite& w) { WriteStringArrayMember(w, dynamic_array<core::string>(kMemTempAlloc), "a"); }), R"({"a":[]})");
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("x"));
    names.push_back(core::string("y"));
    EXPECT_EQ(WrittenText([&](JSONWrite& w) { WriteStringArrayMember(w, names, "a"); }), R"({"a":["x","y"]})");
    // The last value is 2^64 - 1, which a signed or floating-point path would not print digit for
    // digit.
    EXPECT_EQ(WrittenText([](JSONWrite& w) {
        WriteBoolMember(w, true, "b");
        WriteInt32Member(w, -5, "i");
        WriteFloatMember(w, 0.5f, "f");
        WriteUInt64Member(w, 18446744073709551615ull, "u");
    }),
        R"({"b":true,"i":-5,"f":0.5,"u":18446744073709551615})");
    dynamic_array<Vector3f, 16> points(kMemTempAlloc);
    points.push_back(Vector3f(0, 1, 0));
    EXPECT_EQ(WrittenText([&](JSONWrite& w) { WriteVector3ArrayMember(w, points, "p"); }), R"({"p":[{"x":0.0,"y":1.0,"z":0.0}]})");
}
