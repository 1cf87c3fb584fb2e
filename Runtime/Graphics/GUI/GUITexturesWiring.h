#pragma once
// The GUI layer's place in the camera's frame (cameras draw it after their scene) and the GUI
// classes' script calls.
void InstallGUITexturesWiring();
void RemoveGUITexturesWiring();
