#pragma once

// The "TovanEngine.LensFlare" internal calls, registered with the other binding blocks.
void RegisterLensFlareBindings();
