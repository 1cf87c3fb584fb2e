#pragma once
// The launcher's configuration dialog: before the window opens, the player may load the game's
// dialog plug-in, let the user pick resolution, quality, display and input bindings, and go on
// with the player prefs as the dialog left them. A missing or broken plug-in is reported and
// start-up continues without it.
// Threads: main thread only, before the graphics device exists.
#include <cstdint>
#include "Platform/LinuxWindow/ScreenSelectorPlugin.h"

// Shows the dialog when the player settings ask for it; always true.
bool ShowScreenSelector();

// The dialog's callbacks (besides the input-binding ones).
ScreenSelectorSequence<ScreenSelectorResolution>* GetDisplayResolutions(int32_t display);
void GetSavedResolution(int32_t* width, int32_t* height, bool* windowed);
void SaveResolution(int32_t width, int32_t height, bool windowed);
ScreenSelectorSequence<char*>* GetQualityLevelNames();
int32_t GetSavedQualityLevel();
void SaveQualityLevel(int32_t level);
ScreenSelectorSequence<char*>* GetDisplayNames();
int32_t GetSavedDisplay();
void SaveDisplay(int32_t display);

// Frees the lists shared with the dialog (process exit and tests).
void ReleaseScreenSelectorLists();
