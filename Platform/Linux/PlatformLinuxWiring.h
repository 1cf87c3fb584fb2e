#pragma once
// One entry of the engine's wiring list; tests that need it call it themselves.
void InstallPlatformLinuxWiring();
void RemovePlatformLinuxWiring();
