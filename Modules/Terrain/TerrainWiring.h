#pragma once
// The terrain library's wiring row: the pool of the terrain patch renderers, the shared patch index
// strips, the terrain manager (the terrain interface and the cameras' terrain stage) and the
// SpeedTree wind manager (with its player-loop slot) exist from the row's install, before any
// scene renders a terrain or a tree, to its removal at final teardown.
void InstallTerrainWiring();
void RemoveTerrainWiring();
