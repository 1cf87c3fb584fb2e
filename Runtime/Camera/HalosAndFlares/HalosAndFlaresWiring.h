#pragma once

// Halos and lens flares joined to the lights below (their halo and flare entries) and their script
// calls; the camera library's wiring calls these once.
void InstallHalosAndFlaresWiring();
void RemoveHalosAndFlaresWiring();
