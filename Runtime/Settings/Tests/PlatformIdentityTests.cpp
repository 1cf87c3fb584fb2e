/*
 * Pins the language codes, platform numbers and abilities the player reports through free
 * functions, where just the audio answer depends on a module that can be swapped.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/PlatformIdentity.h"
#include "Runtime/Testing/Player/FakeAudio.h"

namespace
{
TEST(PlatformIdentityTest, LanguageCodes)
{
    EXPECT_STREQ(GetLanguageCode(31).c_str(), "hr");
    EXPECT_STREQ(GetLanguageCode(34).c_str(), "es");
    EXPECT_STREQ(GetLanguageCode(2).c_str(), "eu");
    EXPECT_STREQ(GetLanguageCode(0).c_str(), "af");
    EXPECT_STREQ(GetLanguageCode(39).c_str(), "vi");
    // Codes past 39 and negative ones give an empty string, not a fallback language.
    for (int32_t none : {40, 41, 42, -1, 100})
        EXPECT_TRUE(GetLanguageCode(none).empty()) << none;
}

TEST(PlatformIdentityTest, ThisPlayerIsTheLinuxPlayer)
{
    EXPECT_EQ(GetRuntimePlatform(), 13);
    EXPECT_STREQ(GetRuntimePlatformName().c_str(), "LinuxPlayer");
    EXPECT_STREQ(GetPlatformName(13).c_str(), "LinuxPlayer");
    EXPECT_STREQ(GetPlatformName(3).c_str(), "Unknown");
    EXPECT_EQ(GetOperatingSystemFamily(), 3);
    EXPECT_EQ(GetBatteryStatus(), 0);
    EXPECT_EQ(GetBatteryLevel(), -1.0f);
    EXPECT_FALSE(SupportsAccelerometer() || SupportsLocationService() || SupportsVibration());
}

TEST(PlatformIdentityTest, PlatformNamesAreDistinct)
{
    std::set<std::string> names;
    for (int32_t code : {0, 1, 2, 7, 8, 11, 13, 16, 17, 18, 19, 20, 23, 28, 30, 31, 32})
        names.insert(GetPlatformName(code).c_str());
    // The set drops repeats, so 17 entries from 17 codes mean no shared name. "Unknown" needs its
    // own check because a single unnamed code would still count as distinct.
    EXPECT_EQ(names.size(), 17u);
    EXPECT_EQ(names.count("Unknown"), 0u);
}

// The audio module answers whether its sound system has an output driver; without a module
// there is no audio.
TEST(PlatformIdentityTest, AudioNeedsAModuleWithAnOutputDriver)
{
    IAudio* before = GetAudioInterface();
    SetAudioInterface(nullptr);
    EXPECT_FALSE(SupportsAudio());
    playertests::FakeAudio audio;
    SetAudioInterface(&audio);
    EXPECT_FALSE(SupportsAudio());
    audio.outputDrivers = 1;
    EXPECT_TRUE(SupportsAudio());
    // The fake lives on this stack, so the earlier module goes back before the test ends.
    SetAudioInterface(before);
}
}
