#pragma once
// The player's pause state, input focus and run-in-background switch. The platform's event
// dispatch reports focus changes through PlayerFocusLost and PlayerFocusGained; the main loop
// moves a requested pause (1) to paused (2) on its next pass.
// Threads: main thread only.
#include "Runtime/Settings/PlayerPauseState.h"

PlayerPauseState GetPlayerPauseState();
// Pauses or resumes the modules and the clock; with notify, entering 0 or 2 runs the pause
// callbacks and broadcasts "OnApplicationPause". Nothing happens without build settings, for the
// current state, or for a request (1) while already paused.
void SetPlayerPause(PlayerPauseState state, bool notify);

bool GetPlayerFocus();
// Stored only when the build settings exist; losing focus resets the input axes; broadcasts
// "OnApplicationFocus".
void SetPlayerFocus(bool focused);

// The player settings' "runInBackground"; false without player settings.
bool GetRunInBackground();
// Switching it on while paused resumes at once, with the usual notifications.
void SetRunInBackground(bool runInBackground);
bool ShouldRunInBackground();

// The platform event dispatch's entry points for window focus changes.
void PlayerFocusLost();
void PlayerFocusGained();

// Back to running with focus off, for tests.
void ResetPlayerPauseStateForTests();
