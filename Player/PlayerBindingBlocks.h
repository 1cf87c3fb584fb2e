#pragma once
// The executable's own script binding blocks (the clocks, the splash screen, the colour gamut):
// its row of the engine's wiring list adds their registration to the runtime's start-up.
void RegisterPlayerStartupBindingBlocks();
void InstallPlayerStartupBindingBlocks();
void RemovePlayerStartupBindingBlocks();
