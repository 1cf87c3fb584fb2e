#pragma once
// What the event pump needs of the player's pause and focus handling: the player installs these
// at start through the wiring list (tests install recorders). Without them the pump treats the player as
// running and focus changes reach only the screen manager.
#include "Runtime/Settings/PlayerPauseState.h"

struct PlayerFocusHooks
{
    PlayerPauseState (*getPlayerPauseState)();
    void (*setPlayerPause)(PlayerPauseState state, bool notify);
    void (*setPlayerFocus)(bool focused);
    bool (*shouldRunInBackground)();
};

PlayerFocusHooks& GetPlayerFocusHooks();
