#pragma once
// The terrain module's start and shut-down, its library's one connection to the engine: the pool of
// the terrain patch renderers, the shared patch index strips, the terrain manager (the terrain
// interface and the cameras' terrain stage) and the SpeedTree wind manager (with its player-loop
// slot) exist from the module's start, before any scene renders a terrain or a tree, to the
// engine's clean-up, which also frees the script classes' cache. The script calls join the
// internal calls.
void StartTerrainModule();
void ShutdownTerrainModule();
