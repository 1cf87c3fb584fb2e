#pragma once

// Halos and lens flares joined to the layers below: the forward loop's halo step, the camera
// render's flare step, the render manager's halo manager, the lights' halo and flare entries, and
// a camera's clean-up. The engine's wiring list calls these once.
void InstallHalosAndFlaresWiring();
void RemoveHalosAndFlaresWiring();
