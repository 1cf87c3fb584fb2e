#pragma once
// The platform's parts that depend on the executable's own choices (the selected renderer, the
// game's prefs folder): the frame driver sits below the executable, which installs them. They
// have no null object, so that a player that forgets them is named by the start-up check.
// Threads: main thread only.

struct PlayerExecutableHooks
{
    // The display table's answer is not used.
    bool (*initDisplayList)() = nullptr;
    void (*syncPlayerPrefs)() = nullptr;
};
PlayerExecutableHooks& GetPlayerExecutableHooks();
