#pragma once
// The mouse cursor's connections to textures and the player settings: the window layer's cursor
// code reads texture pixels and GPU ids through hooks, the engine's software cursor asks it for
// the texture and hotspot, and the player settings apply their default cursor through it.
void InstallPlayerCursorWiring();
void RemovePlayerCursorWiring();
