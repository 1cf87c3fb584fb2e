/*
 * Checks how the player reads its startup options and how options, stored preferences and player
 * settings combine into the first screen settings. Apart from the plain parsing of quality levels,
 * the checks run in child processes, which report through their exit code: 0 is a pass. Where a
 * child goes the whole way, it parses the arguments, reads the options, then decides the screen
 * settings.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <cstdio>
#include "Platform/Linux/PlayerPrefs.h"
#include "Player/PlayerStartupOptions.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

// Names match in any mix of case but only as a whole: "BeAutiful" gives 4, "beautifull" gives -1.
// A number may lie above the named levels, so "7" gives 7, while "3x" and the empty string give
// -1.
TEST(PlayerStartupOptions, QualityNamesAndNumbers)
{
    struct Case
    {
        const char* value;
        int32_t level;
    } cases[] = {
        {"fastest", 0}, {"Fast", 1}, {"SIMPLE", 2}, {"good", 3}, {"BeAutiful", 4}, {"fantastic", 5},
        {"7", 7}, {"0", 0}, {"-1", -1}, {"beautifull", -1}, {"", -1}, {"3x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseQualityLevelOption(c.value), c.level) << c.value;
}

namespace
{
// The command line is process-wide: each case parses its own in a child.
ChildResult OptionsInChild(const std::vector<const char*>& arguments, int (*check)(const PlayerStartupOptions&))
{
    return RunInChild([&arguments, check] {
        std::vector<const char*> argv = {"player"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Static, so the array outlives this call and pointers into it stay valid.
        static std::vector<const char*> stored;
        stored = argv;
        ParseCommandLine(int(stored.size()), stored.data());
        return check(ReadPlayerStartupOptions());
    });
}

// Field and expected value are template arguments, so a table row can hold a plain function
// pointer. A mismatch returns the value read plus 10: -1 where 300 was expected gives 9.
template<int32_t PlayerStartupOptions::*Field, int32_t Expected>
int FieldIs(const PlayerStartupOptions& options)
{
    return options.*Field == Expected ? 0 : 10 + options.*Field;
}
} // namespace

TEST(PlayerStartupOptions, ScreenSizesBelowTheMinimumAreIgnored)
{
    // The limits themselves are accepted: 300 wide and 200 high are kept, 299 and 199 give -1.
    // Monitors count from 1 on the command line and from 0 in the options, so "1" is read as 0.
    struct Case
    {
        std::vector<const char*> arguments;
        int (*check)(const PlayerStartupOptions&);
    } cases[] = {
        {{"-screen-width", "300"}, &FieldIs<&PlayerStartupOptions::width, 300>},
        {{"-screen-width", "299"}, &FieldIs<&PlayerStartupOptions::width, -1>},
        {{"-screen-height", "200"}, &FieldIs<&PlayerStartupOptions::height, 200>},
        {{"-screen-height", "199"}, &FieldIs<&PlayerStartupOptions::height, -1>},
        {{"-screen-quality", "BeAutiful"}, &FieldIs<&PlayerStartupOptions::qualityLevel, 4>},
        {{"-screen-quality", "7"}, &FieldIs<&PlayerStartupOptions::qualityLevel, 7>},
        {{"-screen-quality", "-1"}, &FieldIs<&PlayerStartupOptions::qualityLevel, -1>},
        {{"-monitor", "1"}, &FieldIs<&PlayerStartupOptions::monitor, 0>},
        {{}, &FieldIs<&PlayerStartupOptions::monitor, -1>},
    };
    for (const Case& c : cases)
    {
        ChildResult result = OptionsInChild(c.arguments, c.check);
        // The last case has no arguments, hence the size checks before indexing.
        EXPECT_EQ(result.exitCode, 0) << (c.arguments.empty() ? "" : c.arguments[0]) << " " << (c.arguments.size() > 1 ? c.arguments[1] : "")
                                      << "\n" << result.output;
    }
}

TEST(PlayerStartupOptions, NoGraphicsMeansBatchModeAndTheSwitchesAreRead)
{
    // No batch mode switch is passed, so batchMode has to follow from the others. -logfile has no
    // path after it and must still count as given.
    ChildResult result = OptionsInChild({"-nographics", "-single-instance", "-nolog", "-popupwindow", "-logfile"}, [](const PlayerStartupOptions& o) {
        return o.batchMode && o.noGraphics && o.singleInstance && o.noLog && o.popupWindow && o.logFileGiven ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(PlayerStartupOptions, FullScreenIsStoredInThePrefsAtOnce)
{
    // The option overwrites what was stored before it was read, and the decision writes it back.
    ChildResult result = RunInChild([] {
        PlayerPrefs::SetInt(core::string("Screenmanager Is Fullscreen mode"), 1);
        static const char* argv[] = {"player", "-screen-fullscreen", "0"};
        ParseCommandLine(3, argv);
        PlayerStartupOptions options = ReadPlayerStartupOptions();
        // Read before the decision, which writes the same key and would hide a value that reading
        // the options had not stored. The default -5 tells a missing key from a stored 0.
        int stored = PlayerPrefs::GetInt(core::string("Screenmanager Is Fullscreen mode"), -5);
        StartupScreenSettings screen = DecideStartupScreenSettings(options);
        bool writtenBack = PlayerPrefs::GetInt(core::string("Screenmanager Is Fullscreen mode"), -5) == 0;
        return options.fullScreen == 0 && stored == 0 && !screen.fullScreen && writtenBack ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace
{
struct ScreenCase
{
    const char* name;
    PlayerStartupOptions options;
    int storedMonitor;  // -2: no stored preference
    StartupScreenSettings expected;
};

// Returns 0 only if all four fields match and the width and monitor can be read back from the
// preferences. The setup comes first because the decision is handed nothing but the options.
int DecideInChild(const ScreenCase& c)
{
    playertests::EnsurePlayerObjectModel();
    PlayerSettings* settings = NewObject<PlayerSettings>();
    settings->Reset();
    settings->defaultScreenWidth = 1280;
    settings->defaultScreenHeight = 720;
    settings->defaultIsFullScreen = true;
    settings->defaultIsNativeResolution = true;
    SetManagerInContext(kPlayerSettingsSlot, settings);
    if (c.storedMonitor != -2)
        PlayerPrefs::SetInt(core::string("TovanSelectMonitor"), c.storedMonitor);
    // As reading the option does before the decision.
    if (c.options.fullScreen >= 0)
        PlayerPrefs::SetInt(core::string("Screenmanager Is Fullscreen mode"), c.options.fullScreen);
    StartupScreenSettings screen = DecideStartupScreenSettings(c.options);
    bool same = screen.width == c.expected.width && screen.height == c.expected.height && screen.fullScreen == c.expected.fullScreen &&
                screen.monitor == c.expected.monitor;
    // No case expects -7, so a missing key cannot pass for a stored -1.
    bool writtenBack = PlayerPrefs::GetInt(core::string("Screenmanager Resolution Width"), -7) == screen.width &&
                       PlayerPrefs::GetInt(core::string("TovanSelectMonitor"), -7) == screen.monitor;
    if (!same || !writtenBack)
        printf("%s: %d x %d full %d monitor %d\n", c.name, screen.width, screen.height, int(screen.fullScreen), screen.monitor);
    return same && writtenBack ? 0 : 1;
}
} // namespace

TEST(PlayerStartupOptions, TheCommandLineOverridesThePreferencesOverTheDefaults)
{
    PlayerStartupOptions none;
    PlayerStartupOptions width800;
    width800.width = 800;
    PlayerStartupOptions firstMonitorWindowed;
    firstMonitorWindowed.monitor = 0;
    firstMonitorWindowed.fullScreen = 0;
    // A given width replaces the native size: 800 is paired with the default height 720. Windowed
    // mode takes the default 1280 x 720, and monitor 0 from the options wins over the stored 2.
    const ScreenCase cases[] = {
        // Native full screen without a stored size: the desktop's size.
        {"native", none, -2, {-1, -1, true, -1}},
        {"width given", width800, -2, {800, 720, true, -1}},
        {"stored monitor", none, 2, {-1, -1, true, 2}},
        {"monitor and windowed given", firstMonitorWindowed, 2, {1280, 720, false, 0}},
    };
    for (const ScreenCase& c : cases)
    {
        ChildResult result = RunInChild([&c] { return DecideInChild(c); });
        EXPECT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
    }
}
