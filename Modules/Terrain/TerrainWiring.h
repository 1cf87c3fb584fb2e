#pragma once
// The terrain library's wiring row: the pool of the terrain patch renderers exists from the row's
// install, before any scene renders a terrain, to its removal at final teardown.
void InstallTerrainWiring();
void RemoveTerrainWiring();
