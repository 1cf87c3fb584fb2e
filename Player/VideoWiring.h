#pragma once
// Lets the player's pause and focus changes pause and resume the video module's players. A row
// of the engine's wiring list.
void InstallPlayerVideoWiring();
void RemovePlayerVideoWiring();
