/*
 * Answers what the player runs on and what that platform offers. Most answers are constants for
 * the Linux player; audio support is asked of the audio module at each call, and platform names
 * and language codes come from two fixed tables.
 */
#include "Runtime/Settings/PlatformIdentity.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
// The position is the language number, so the order must not change: 0 gives "af", 10 gives "en"
// and 39, the last, gives "vi".
const char* const kLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
};

struct PlatformNameEntry
{
    int32_t platform;
    const char* name;
};
// Settings are keyed by these names, so each must stay distinct.
const PlatformNameEntry kPlatformNames[] = {
    {0, "OSXEditor"}, {1, "OSXPlayer"}, {2, "WindowsPlayer"}, {7, "WindowsEditor"}, {8, "IPhonePlayer"},
    {11, "Android"}, {13, "LinuxPlayer"}, {16, "LinuxEditor"}, {17, "WebGLPlayer"}, {18, "MetroPlayerX86"},
    {19, "MetroPlayerX64"}, {20, "MetroPlayerARM"}, {23, "TizenPlayer"}, {28, "PS4Player"},
    {30, "XboxOnePlayer"}, {31, "TVOSPlayer"}, {32, "SwitchPlayer"},
};

}

int32_t GetRuntimePlatform()
{
    return kRuntimePlatformLinuxPlayer;
}

core::string GetRuntimePlatformName()
{
    return GetPlatformName(kRuntimePlatformLinuxPlayer);
}

core::string GetPlatformName(int32_t platform)
{
    // Searched rather than indexed because the numbers have gaps: 13 gives "LinuxPlayer", while 3
    // has no entry and gives "Unknown".
    for (const PlatformNameEntry& entry : kPlatformNames)
        if (entry.platform == platform)
            return core::string(entry.name);
    return core::string("Unknown");
}

int32_t GetOperatingSystemFamily()
{
    return kOperatingSystemFamilyLinux;
}

int32_t GetBatteryStatus()
{
    return 0;
}

float GetBatteryLevel()
{
    return -1.0f;
}

bool SupportsAccelerometer()
{
    return false;
}

bool SupportsLocationService()
{
    return false;
}

bool SupportsVibration()
{
    return false;
}

bool SupportsAudio()
{
    IAudio* audio = GetAudioInterface();
    // Without an audio module, or with one that finds no output driver, audio counts as
    // unsupported.
    return audio != nullptr && audio->GetNumOutputDrivers() > 0;
}

core::string GetLanguageCode(int32_t language)
{
    const int32_t count = int32_t(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    if (language < 0 || language >= count)
        return core::string();
    return core::string(kLanguageCodes[language]);
}
