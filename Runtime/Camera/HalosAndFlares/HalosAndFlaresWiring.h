#pragma once

// The script calls of lens flares, and the flare manager's end; the camera library's wiring calls
// these once.
void InstallHalosAndFlaresWiring();
void RemoveHalosAndFlaresWiring();
