/*
 * Checks the values AnalyticsInfo reports about the player: ids, time, driver text, stored
 * numbers, and bit masks built from graphics capabilities. The mask tests start from a
 * GraphicsCaps with its features switched off, turn on one feature per row in a fresh copy and
 * compare the whole mask, so a stray bit fails as surely as a missing one. Process-wide state is
 * put back after use: the time zone by InZone, the wall clock by a second SetWallClock call. The
 * prefs test runs in a child process instead, because what it sets up there is not undone.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <set>
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/GraphicsCaps.h"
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
    // The text is copied because a later setenv may invalidate the pointer getenv returned. From
    // here on the pointer tells just whether TZ was set at all, which an empty string could not.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TZ", zone, 1);
    // localtime_r is not required to look at TZ again by itself, so tzset must follow a change of
    // the variable, here and after restoring it.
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
    // The low 32 bits fix the whole id: a low word of 0x80000001 gives 0x0000000180000001. A
    // thousand different ids therefore need a thousand different low words. Bit 63 stays clear, so
    // an id keeps its value when held in a signed 64-bit integer.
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
    // The offset is UTC minus local time in milliseconds, so zones east of Greenwich are negative.
    // Zone names of the Etc/GMT family have their sign reversed: Etc/GMT-2 is two hours ahead of
    // UTC, which gives -2 * 3600 * 1000 = -7200000.
    InZone("Etc/GMT-2", [] { EXPECT_EQ(AnalyticsInfo::LocalTimeOffset(), -7200000); });
    InZone("UTC", [] { EXPECT_EQ(AnalyticsInfo::LocalTimeOffset(), 0); });
    // Whatever the season now, the offset is the zone's offset at this moment.
    // 2026-07-01 12:00 UTC is summer time in Berlin; 2026-01-15 is not.
    InZone("Europe/Berlin", [] {
        EXPECT_EQ(AnalyticsInfo::LocalTimeOffsetAt(1782907200), -7200000);
        EXPECT_EQ(AnalyticsInfo::LocalTimeOffsetAt(1768478400), -3600000);
    });
    InZone("Europe/Berlin", [] {
        // The expected value is worked out from the current date, so the test holds in summer and
        // in winter. LocalTimeOffset takes no time argument and must pick the right one of the two
        // offsets by itself.
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(AnalyticsInfo::LocalTimeOffset(), local.tm_isdst > 0 ? -7200000 : -3600000);
    });
}

TEST(AnalyticsInfo, WallClockCanBeInjected)
{
    // A quarter of a second has an exact binary form, so the product 1700000000250 can be compared
    // without a tolerance.
    FakeClock clock(1700000000.25);
    AnalyticsInfo::SetWallClock(&FakeClock::Read, &clock);
    EXPECT_EQ(AnalyticsInfo::NowMilliseconds(), 1700000000250);
    // The clock is a local whose address was handed over, so it has to be taken back before the
    // test returns. Passing nulls does that.
    AnalyticsInfo::SetWallClock(nullptr, nullptr);
    EXPECT_GT(AnalyticsInfo::NowMilliseconds(), 1700000000000);
}

TEST(AnalyticsInfo, DriverTextLeavesTheVersionOnlyAfterTwoCharacters)
{
    // The driver text goes together with the space before it: in "4.5 Mesa 22.3.6 extra" it is
    // found at index 4, and "4.5" joins " extra". Found at index 0 or 1 it stays, so a version
    // made up of the driver text alone does not become empty. An empty or absent driver text
    // changes nothing.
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
    // The tags are a null pointer here, unlike the empty strings around them, so code that reads
    // them has to test for null first.
    EXPECT_EQ(AnalyticsInfo::GetBuildTags(), nullptr);
    EXPECT_TRUE(AnalyticsInfo::GetEnabledVRDevices().empty());
    EXPECT_FALSE(AnalyticsInfo::IsDebugBuild());
    // The default aspect ratio is -1, while the refresh rate and play area default to 0, so one
    // test for "no value" does not fit them all.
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
        // The folder is set before the initializers run, so that whatever they set up already sees
        // the temporary one. The return codes tell which check failed.
        setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        const core::string key("elapsed");
        // The largest 64-bit value is used as the default because a detour through a signed or
        // floating-point type would change it.
        if (AnalyticsInfo::GetPrefUInt64(key, 18446744073709551615ull) != 18446744073709551615ull)
            return 1;
        AnalyticsInfo::SetPrefUInt64(key, 1800000);
        // The number is stored as decimal text, so reading the same key as a string gives its
        // digits.
        if (AnalyticsInfo::GetPrefString(key, core::string()) != "1800000")
            return 2;
        return AnalyticsInfo::GetPrefUInt64(key, 0) == 1800000 ? 0 : 3;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(AnalyticsInfo, SupportMasksCarryOneBitEachAtItsPlace)
{
    GraphicsCaps caps;
    for (bool& supported : caps.textureFormatSupport)
        supported = false;
    for (bool& supported : caps.renderTextureFormatSupport)
        supported = false;
    caps.has3DRenderTextures = false;
    EXPECT_EQ(AnalyticsInfo::TextureFormatMaskOf(caps), 1u) << "bit 0 always";
    EXPECT_EQ(AnalyticsInfo::RenderTargetMaskOf(caps), 1u);

    // Texture format -> bit, render texture format -> bit.
    const struct { int format; uint32_t bit; } textures[] = {{12, 1}, {33, 2}, {34, 3}, {36, 4}, {47, 5}, {57, 6}, {20, 7}, {17, 8}, {18, 9}};
    // Format 47 has bit 5, for example, so the mask must be 1 | 32 = 33.
    for (const auto& row : textures)
    {
        GraphicsCaps one = caps;
        one.textureFormatSupport[row.format] = true;
        EXPECT_EQ(AnalyticsInfo::TextureFormatMaskOf(one), 1u | (1u << row.bit)) << "texture format " << row.format;
    }
    // Bits do not follow the format numbers: format 3 has bit 2 and format 2 has bit 3. The table
    // is the contract, so don't sort it by format and renumber the bits.
    const struct { int format; uint32_t bit; } targets[] = {{1, 1}, {3, 2}, {2, 3}, {11, 4}, {8, 5}, {14, 6}, {13, 7}};
    for (const auto& row : targets)
    {
        GraphicsCaps one = caps;
        one.renderTextureFormatSupport[row.format] = true;
        EXPECT_EQ(AnalyticsInfo::RenderTargetMaskOf(one), 1u | (1u << row.bit)) << "render texture format " << row.format;
    }
    // Support for 3D render textures is a flag of its own and not an entry in the format array. It
    // gives 1 | 256 = 257.
    caps.has3DRenderTextures = true;
    EXPECT_EQ(AnalyticsInfo::RenderTargetMaskOf(caps), 1u | (1u << 8));
}

TEST(AnalyticsInfo, GraphicsFlagsFollowTheCapabilitiesAndTheFactsOutsideThem)
{
    GraphicsCaps caps;
    // The starting value is 1 and not 0: bit 1 must stay clear at 1 and appear at 2, as the first
    // row checks.
    caps.npotSupport = 1;
    caps.shaderCaps = 0;
    caps.hasRenderToCubemap = false;
    caps.sparseTextureSupport = 0;
    caps.hasUnnamedFeature0 = caps.hasUnnamedFeature1 = caps.hasUnnamedFeature2 = caps.hasUnnamedFeature3 = caps.hasUnnamedFeature4 = false;
    caps.hasMipMappedRenderTextures = false;
    caps.supportsLinearRendering = false;
    caps.has3DTextures = false;
    caps.imageEffectsLevel = 0;
    caps.usesReversedZBuffer = false;
    caps.usesBottomUpTextureOrigin = false;
    const AnalyticsInfo::GfxFlagFacts none;
    EXPECT_EQ(AnalyticsInfo::GfxFlagsOf(caps, none), 1u | (1u << 14)) << "bits 0 and 14 always";

    // A row changes either the capabilities or the facts kept outside them, so its setter takes
    // both. Lambdas without captures convert to this plain function pointer.
    struct Row
    {
        void (*set)(GraphicsCaps&, AnalyticsInfo::GfxFlagFacts&);
        uint32_t bit;
    };
    const Row rows[] = {
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.npotSupport = 2; }, 1},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.shaderCaps = GraphicsCaps::kShaderFeatureCompute; }, 2},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.shaderCaps = 0x800; }, 3},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.hasRenderToCubemap = true; }, 4},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.sparseTextureSupport = 1; }, 6},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.has3DTextures = true; }, 13},
        {[](GraphicsCaps&, AnalyticsInfo::GfxFlagFacts& f) { f.threadedDevice = true; }, 15},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.shaderCaps = 0x400; }, 16},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.shaderCaps = 0x2000; }, 17},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.imageEffectsLevel = 1; }, 18},
        {[](GraphicsCaps&, AnalyticsInfo::GfxFlagFacts& f) { f.motionVectors = true; }, 19},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.usesReversedZBuffer = true; }, 20},
        {[](GraphicsCaps& c, AnalyticsInfo::GfxFlagFacts&) { c.usesBottomUpTextureOrigin = true; }, 21},
        {[](GraphicsCaps&, AnalyticsInfo::GfxFlagFacts& f) { f.rawShadowDepthSampling = true; }, 22},
    };
    for (const Row& row : rows)
    {
        GraphicsCaps one = caps;
        AnalyticsInfo::GfxFlagFacts facts;
        row.set(one, facts);
        // The row for 3D textures, bit 13, must give 1 + 16384 + 8192 = 24577.
        EXPECT_EQ(AnalyticsInfo::GfxFlagsOf(one, facts), 1u | (1u << 14) | (1u << row.bit)) << "bit " << row.bit;
    }
}

TEST(AnalyticsInfo, PlatformFlagsKeepTheFixedBitsAndLeaveTheUnusedOnesClear)
{
    const uint32_t flags = AnalyticsInfo::GetPlatformFlags();
    EXPECT_EQ(flags & ((1u << 6) | (1u << 7) | (1u << 31)), (1u << 6) | (1u << 7) | (1u << 31));
    // These are bits 0 to 5, 11, 18 to 23 and 26 to 30. The bits in neither mask, such as 8 to 10,
    // may differ between machines and are not checked.
    const uint32_t unused = 0x3Fu | (1u << 11) | (0x3Fu << 18) | (0x1Fu << 26);
    EXPECT_EQ(flags & unused, 0u);
    // Bit 7 may be set or clear, since that depends on the machine; the other bits must be 0.
    EXPECT_EQ(AnalyticsInfo::GetSensorMask() & ~(1u << 7), 0u) << "a desktop player has no sensors but audio";
}
