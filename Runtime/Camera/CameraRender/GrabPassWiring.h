#pragma once
// Gives grab passes, which live below the camera library, the current camera, its targets and the
// temporary texture pool; installed and removed with the camera library's wiring.
void InstallGrabPasses();
void RemoveGrabPasses();
