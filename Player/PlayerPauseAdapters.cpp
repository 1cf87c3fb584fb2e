/*
 * Forwards pause and focus calls to the player, with the pause state cast to and from a plain
 * integer.
 */
#include "Player/PlayerPauseAdapters.h"
#include "Runtime/Player/PlayerPause.h"

int32_t GetPlayerPauseStateValue()
{
    return int32_t(GetPlayerPauseState());
}

void SetPlayerPauseValue(int32_t state, bool notify)
{
    SetPlayerPause(PlayerPauseState(state), notify);
}

void ReportPlayerFocus(bool focused)
{
    if (focused)
        PlayerFocusGained();
    else
        PlayerFocusLost();
}

bool PlayerShouldRunInBackground()
{
    return ShouldRunInBackground();
}
