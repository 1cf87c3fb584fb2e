/*
 * Turns the command line into PlayerStartupOptions and those into the size, mode and monitor the
 * window opens with. ReadPlayerStartupOptions fills the options; DecideStartupScreenSettings lays
 * them over the stored preferences and writes the outcome back, so the next run starts from it.
 * Both use PlayerPrefs, which must be usable before either is called.
 */
#include "Player/PlayerStartupOptions.h"
#include <cstdlib>
#include <cstring>
#include "Platform/Linux/PlayerPrefs.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
const char* const kFullScreenKey = "Screenmanager Is Fullscreen mode";
const char* const kWidthKey = "Screenmanager Resolution Width";
const char* const kHeightKey = "Screenmanager Resolution Height";
const char* const kMonitorKey = "TovanSelectMonitor";

// Sizes up to and including these limits are ignored: "-screen-width 299" leaves the width at -1,
// while 300 is taken.
const int32_t kMinimumWidthExclusive = 299;
const int32_t kMinimumHeightExclusive = 199;

// Base-10 strtol cut to 32 bits, as the option values have always been read.
int32_t OptionInteger(const core::string& value)
{
    return int32_t(strtol(value.c_str(), nullptr, 10));
}

// The option's value when it has one. A valued option given without one ("-screen-width" last, or
// before another option) is remembered as missing instead of being read as 0.
bool OptionValue(const char* name, core::string& value, PlayerStartupOptions& options)
{
    core::string option(name);
    if (!HasCommandLineOption(option))
        return false;
    if (GetCommandLineOptionValues(option).empty())
    {
        // Only the first such option is kept. The pointer is stored, not the text, so the name
        // must outlive the options; the callers here pass literals.
        if (options.optionMissingValue == nullptr)
            options.optionMissingValue = name;
        return false;
    }
    value = GetCommandLineOptionValue(option);
    return true;
}
} // namespace

int32_t ParseQualityLevelOption(const char* value)
{
    // The position in this table is the level: "Good" is lowered to "good" and gives 3.
    static const char* const kNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};
    core::string lower(value);
    for (size_t i = 0; i < lower.size(); ++i)
        lower[i] = ToLowerAscii(lower[i]);
    for (int32_t level = 0; level < int32_t(sizeof(kNames) / sizeof(kNames[0])); ++level)
        if (strcmp(lower.c_str(), kNames[level]) == 0)
            return level;
    // Only a number is read as one: an unknown name would otherwise read as level 0.
    char* end = nullptr;
    long number = strtol(lower.c_str(), &end, 10);
    // Rejects text without a number and text with anything after it: "7" gives 7, but "3x" and an
    // empty value give -1.
    if (end == lower.c_str() || *end != '\0')
        return -1;
    return int32_t(number) >= 0 ? int32_t(number) : -1;
}

PlayerStartupOptions ReadPlayerStartupOptions()
{
    PlayerStartupOptions options;
    options.batchMode = IsBatchMode();
    core::string value;
    if (OptionValue("screen-fullscreen", value, options))
    {
        options.fullScreen = OptionInteger(value);
        // Storing this now lets DecideStartupScreenSettings see the choice as the preference,
        // which its native-resolution test reads.
        PlayerPrefs::SetInt(core::string(kFullScreenKey), options.fullScreen);
    }
    if (OptionValue("screen-width", value, options) && OptionInteger(value) > kMinimumWidthExclusive)
        options.width = OptionInteger(value);
    if (OptionValue("screen-height", value, options) && OptionInteger(value) > kMinimumHeightExclusive)
        options.height = OptionInteger(value);
    if (OptionValue("screen-quality", value, options))
        options.qualityLevel = ParseQualityLevelOption(value.c_str());
    // The command line counts monitors from 1 and the options from 0: "-monitor 2" becomes 1, and
    // "-monitor 0" becomes -1, the same as not given.
    if (OptionValue("monitor", value, options))
        options.monitor = OptionInteger(value) - 1;

    if (HasCommandLineOption(core::string("nographics")))
    {
        options.noGraphics = true;
        options.batchMode = true;
    }
    options.singleInstance = HasCommandLineOption(core::string("single-instance"));
    options.noLog = HasCommandLineOption(core::string("nolog"));
    options.logFileGiven = HasCommandLineOption(core::string("logfile"));
    options.popupWindow = HasCommandLineOption(core::string("popupwindow"));
    return options;
}

StartupScreenSettings DecideStartupScreenSettings(const PlayerStartupOptions& options)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the defaults are a 1024 by 768 window, neither full screen nor
    // native.
    int32_t defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    int32_t defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    bool defaultFullScreen = settings != nullptr && settings->defaultIsFullScreen;
    bool nativeDefault = settings != nullptr && settings->defaultIsNativeResolution;

    const core::string fullScreenKey(kFullScreenKey), widthKey(kWidthKey), heightKey(kHeightKey), monitorKey(kMonitorKey);
    bool fullScreenPreference = PlayerPrefs::GetInt(fullScreenKey, defaultFullScreen ? 1 : 0) != 0;
    // Native size applies only together with full screen. "-screen-fullscreen 0" turns it off
    // here, since the reader has already stored that 0 as the preference.
    bool native = fullScreenPreference && nativeDefault;
    int32_t widthPreference = PlayerPrefs::GetInt(widthKey, defaultWidth);
    int32_t heightPreference = PlayerPrefs::GetInt(heightKey, defaultHeight);
    int32_t monitorPreference = PlayerPrefs::GetInt(monitorKey, -1);

    StartupScreenSettings result;
    // Stays -1 when neither the command line nor the preferences name a monitor.
    result.monitor = options.monitor >= 0 ? options.monitor : monitorPreference;
    result.width = options.width >= 1 ? options.width : widthPreference;
    result.height = options.height >= 1 ? options.height : heightPreference;
    result.fullScreen = options.fullScreen >= 0 ? options.fullScreen != 0 : fullScreenPreference;
    // HasKey is needed because GetInt answers the default for a missing key and so cannot tell a
    // stored size from none. This must be read before the writes below, which create both keys.
    bool sizeStored = PlayerPrefs::HasKey(widthKey) && PlayerPrefs::HasKey(heightKey);
    // Any size from the command line or the preferences wins over the native one. After a run
    // through this branch the keys exist, so the next run skips it and reads back the stored -1
    // values unless they have been rewritten.
    if (native && !sizeStored && options.width < 1 && options.height < 1)
    {
        // The screen manager takes the desktop's size.
        result.width = -1;
        result.height = -1;
        result.fullScreen = true;
    }
    PlayerPrefs::SetInt(widthKey, result.width);
    PlayerPrefs::SetInt(heightKey, result.height);
    PlayerPrefs::SetInt(fullScreenKey, result.fullScreen ? 1 : 0);
    PlayerPrefs::SetInt(monitorKey, result.monitor);
    return result;
}
