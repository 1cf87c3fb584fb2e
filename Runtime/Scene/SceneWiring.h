#pragma once
// The scene library's row of the engine wiring: its script calls, and its asynchronous
// operations connected with the scripts that wait for them.
void InstallSceneWiring();
void RemoveSceneWiring();
