#pragma once
// What the device interface connects at start: instancing follows the capabilities once they are
// initialised. One entry of the engine's wiring list; tests that need it call it themselves.
void InstallGfxDeviceInterfaceWiring();
void RemoveGfxDeviceInterfaceWiring();
