#pragma once
// The script calls of TovanEngine.XR.XRSettings that reach the loaded device and the manager.
// Without a device each answers the fixed default (false, an empty name).
void RegisterXRSettingsBindings();
