#pragma once
// The player's pause and focus calls in plain integer form, for the platform's focus hooks.
// The window layer declares a pause-state enum of its own under the same name as the player's,
// so the two headers cannot meet in one file; these adapters keep them apart.
#include <cstdint>

int32_t GetPlayerPauseStateValue();
void SetPlayerPauseValue(int32_t state, bool notify);
// Gained or lost focus, with the player's own reaction to it.
void ReportPlayerFocus(bool focused);
bool PlayerShouldRunInBackground();
