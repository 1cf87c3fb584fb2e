#pragma once
// What the event pump needs of the player's pause and focus handling, which lives above this
// library: the player installs these at start. Without them the pump treats the player as
// running and focus changes reach only the screen manager.
#include <cstdint>

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPausing = 1,
    kPlayerPaused = 2,
};

struct PlayerFocusHooks
{
    int32_t (*getPlayerPauseState)();
    void (*setPlayerPause)(int32_t state, bool notify);
    void (*setPlayerFocus)(bool focused);
    bool (*shouldRunInBackground)();
};

void SetPlayerFocusHooks(const PlayerFocusHooks& hooks);
const PlayerFocusHooks& GetPlayerFocusHooks();
