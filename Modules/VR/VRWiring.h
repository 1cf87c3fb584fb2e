#pragma once
// The VR module's row of the engine wiring: the VR interface joins the plug-in interface registry
// before any plug-in loads, and the registered definitions are freed at final teardown.
void InstallVRWiring();
void RemoveVRWiring();
