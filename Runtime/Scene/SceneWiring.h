#pragma once
// The scene library's row of the engine wiring: its script calls, its asynchronous operations
// connected with the scripts that wait for them, and a script domain reload's wait for the loads
// on the preload thread.
void InstallSceneWiring();
void RemoveSceneWiring();
