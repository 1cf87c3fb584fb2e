#pragma once
// The mouse cursor's connections to textures and the player settings: the window layer's cursor
// code reads texture pixels and GPU ids through hooks, and the player settings apply their default
// cursor through it.
void InstallPlayerCursorWiring();
void RemovePlayerCursorWiring();
