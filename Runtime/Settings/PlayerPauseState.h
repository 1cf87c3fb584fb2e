#pragma once
// The player's pause states, apart from the pause handling itself, so that the platform's event
// pump below the frame driver can report and ask about them.
#include <cstdint>

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};
