#pragma once
// Start-up's one call into the threaded device: from then on device creation makes the device
// client (with or without its render worker) for every device that is not created direct.
void InstallGfxDeviceClient();
