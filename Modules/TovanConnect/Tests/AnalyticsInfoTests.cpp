#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <set>
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/FakeClock.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// Runs the body with TZ set to the zone, then restores the zone of the test run.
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

TEST(AnalyticsInfo, RandomIdsDifferAndAreNeverNegative)
{
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; ++i)
    {
        const uint64_t id = AnalyticsInfo::NewRandomId();
        EXPECT_EQ(id >> 63, 0u);
        EXPECT_EQ(uint32_t(id >> 32), uint32_t(id) & 0x7FFFFFFFu) << "the high word is the low word without its top bit";
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u) << "ids made within one microsecond must differ too";
}

TEST(AnalyticsInfo, LocalTimeOffsetCountsDaylightSavingTime)
{
    InZone("Etc/GMT-2", [] { EXPECT_EQ(AnalyticsInfo::LocalTimeOffset(), -7200000); });
    InZone("UTC", [] { EXPECT_EQ(AnalyticsInfo::LocalTimeOffset(), 0); });
    // Whatever the season now, the offset is the zone's offset at this moment.
    // 2026-07-01 12:00 UTC is summer time in Berlin; 2026-01-15 is not.
    InZone("Europe/Berlin", [] {
        EXPECT_EQ(AnalyticsInfo::LocalTimeOffsetAt(1782907200), -7200000);
        EXPECT_EQ(AnalyticsInfo::LocalTimeOffsetAt(1768478400), -3600000);
    });
    InZone("Europe/Berlin", [] {
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(AnalyticsInfo::LocalTimeOffset(), local.tm_isdst > 0 ? -7200000 : -3600000);
    });
}

TEST(AnalyticsInfo, WallClockCanBeInjected)
{
    FakeClock clock(1700000000.25);
    AnalyticsInfo::SetWallClock(&FakeClock::Read, &clock);
    EXPECT_EQ(AnalyticsInfo::NowMilliseconds(), 1700000000250);
    AnalyticsInfo::SetWallClock(nullptr, nullptr);
    EXPECT_GT(AnalyticsInfo::NowMilliseconds(), 1700000000000);
}

TEST(AnalyticsInfo, DriverTextLeavesTheVersionOnlyAfterTwoCharacters)
{
    const struct
    {
        const char* version;
        const char* driver;
        const char* expected;
    } cases[] = {
        {"4.5 Mesa 22.3.6", "Mesa 22.3.6", "4.5"},
        {"4.5 Mesa 22.3.6 extra", "Mesa 22.3.6", "4.5 extra"},
        {"Mesa 22", "Mesa 22", "Mesa 22"},
        {"xMesa", "Mesa", "xMesa"},
        {"4.5 core", "", "4.5 core"},
        {"4.5 core", "Mesa", "4.5 core"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalyticsInfo::RemoveDriverText(core::string(c.version), core::string(c.driver)), c.expected) << c.version;
}

TEST(AnalyticsInfo, MissingSourcesGiveTheirDefaults)
{
    EXPECT_TRUE(AnalyticsInfo::GetBuildVersion().empty());
    EXPECT_TRUE(AnalyticsInfo::GetBuildGuidText().empty());
    EXPECT_EQ(AnalyticsInfo::GetBuildTags(), nullptr);
    EXPECT_TRUE(AnalyticsInfo::GetEnabledVRDevices().empty());
    EXPECT_FALSE(AnalyticsInfo::IsDebugBuild());
    EXPECT_EQ(AnalyticsInfo::GetVRAspectRatio(), -1.0f);
    EXPECT_TRUE(AnalyticsInfo::GetVRDeviceName().empty());
    EXPECT_EQ(AnalyticsInfo::GetVRRefreshRate(), 0.0f);
    EXPECT_EQ(AnalyticsInfo::GetVRPlayAreaDimensions().x, 0.0f);
    dynamic_array<Vector3f, 16> points(kMemTempAlloc);
    AnalyticsInfo::GetVRPlayAreaGeometry(points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(AnalyticsInfo::GetPlatformId(), 13);
    EXPECT_EQ(AnalyticsInfo::GetDeviceMake(), "LinuxPlayer");
    EXPECT_EQ(AnalyticsInfo::GetScreenResolutionText(), "0 x 0");
    EXPECT_TRUE(AnalyticsInfo::GetInstallModeName().empty());
    EXPECT_TRUE(AnalyticsInfo::GetGfxVersion().empty()) << "no graphics capabilities yet";
    EXPECT_STREQ(AnalyticsInfo::GetEngineVersion(), "2017.2.0b11");
}

TEST(AnalyticsInfo, UnsignedPrefsRoundTripAndMissingKeysGiveTheDefault)
{
    TemporaryFolder folder;
    ChildResult child = RunInChild([&] {
        setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        const core::string key("elapsed");
        if (AnalyticsInfo::GetPrefUInt64(key, 18446744073709551615ull) != 18446744073709551615ull)
            return 1;
        AnalyticsInfo::SetPrefUInt64(key, 1800000);
        if (AnalyticsInfo::GetPrefString(key, core::string()) != "1800000")
            return 2;
        return AnalyticsInfo::GetPrefUInt64(key, 0) == 1800000 ? 0 : 3;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}
