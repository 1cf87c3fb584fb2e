#pragma once
// The quit decision holds the player paused while scripts decide, without the notifications of a
// real pause; only the quit code stores the state directly.
#include "Runtime/Player/PlayerPause.h"

void StorePlayerPauseState(PlayerPauseState state);
