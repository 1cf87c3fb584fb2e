#pragma once
// The scene library's script calls. Its row of the engine's wiring list adds the registration
// to the runtime's start-up and removes it at teardown.
void RegisterSceneManagerBindings();
void InstallSceneBindingBlocks();
void RemoveSceneBindingBlocks();
