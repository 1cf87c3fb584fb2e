#pragma once
// The fixed answers about the machine kind the player runs on, for scripts and the analytics
// reports: platform code and name, operating-system family, the device capabilities a desktop
// lacks, the battery, sound output and the two-letter codes of the system language values.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

enum RuntimePlatform : int32_t
{
    kRuntimePlatformLinuxPlayer = 13,
};

enum OperatingSystemFamily : int32_t
{
    kOperatingSystemFamilyOther = 0,
    kOperatingSystemFamilyMacOSX = 1,
    kOperatingSystemFamilyWindows = 2,
    kOperatingSystemFamilyLinux = 3,
};

// The language values the platform layer detects; 40 and above have no two-letter code.
enum SystemLanguage : int32_t
{
    kSystemLanguageChineseSimplified = 40,
    kSystemLanguageChineseTraditional = 41,
    kSystemLanguageUnknown = 42,
};

int32_t GetRuntimePlatform();
core::string GetRuntimePlatformName();
// "Unknown" for a code without a name.
core::string GetPlatformName(int32_t platform);
int32_t GetOperatingSystemFamily();
// 0: the battery state is unknown.
int32_t GetBatteryStatus();
float GetBatteryLevel();
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsVibration();

// False while no audio module is registered; otherwise whether the module's sound system reports
// an output driver.
bool SupportsAudio();

// Empty for the values without a code and for any value outside 0..39.
core::string GetLanguageCode(int32_t language);
