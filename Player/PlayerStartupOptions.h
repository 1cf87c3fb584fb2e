#pragma once
// The player's own start-up options, read once from the command line before anything else
// starts, and the screen settings they decide together with the stored preferences.
// Threads: main thread only.
#include <cstdint>

struct PlayerStartupOptions
{
    // Batch mode: no screen selector, no splash, rendering through the batch path.
    bool batchMode = false;
    // "-nographics": batch mode with the null graphics device and no window.
    bool noGraphics = false;
    bool singleInstance = false;
    bool noLog = false;
    // "-logfile" was given (with or without a path).
    bool logFileGiven = false;
    bool popupWindow = false;
    // -1 everywhere means "not given".
    int32_t fullScreen = -1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t monitor = -1;
    int32_t qualityLevel = -1;
    // The first valued option given without its value ("screen-width"), or null.
    const char* optionMissingValue = nullptr;
};

// Reads the screen options and the switches of the parsed command line. "-screen-fullscreen"
// is stored in the player prefs at once; a valued option without its value is named in
// `optionMissingValue` and otherwise ignored. Opening the log files is left to the caller.
PlayerStartupOptions ReadPlayerStartupOptions();

// The quality level an option value names: a quality name in any letter case or a number of 0
// or more; -1 for anything else.
int32_t ParseQualityLevelOption(const char* value);

// What the window opens with: the command line over the stored preferences over the player
// settings' defaults. Written back to the preferences.
struct StartupScreenSettings
{
    int32_t width;
    int32_t height;
    bool fullScreen;
    int32_t monitor;
};
StartupScreenSettings DecideStartupScreenSettings(const PlayerStartupOptions& options);
