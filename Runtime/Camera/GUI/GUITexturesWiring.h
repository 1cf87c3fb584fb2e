#pragma once
// The GUI classes' script calls; the camera library's wiring calls these once.
void InstallGUITexturesWiring();
void RemoveGUITexturesWiring();
