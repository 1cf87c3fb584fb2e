#pragma once
// The GUI layer's place in the camera's frame: cameras draw it after their scene.
void InstallGUITexturesWiring();
void RemoveGUITexturesWiring();
