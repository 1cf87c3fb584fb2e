#pragma once
// Lets the shader runtime's grab passes reach this library's grabbing; installed and removed with
// the camera library's wiring.
void InstallGrabPasses();
void RemoveGrabPasses();
