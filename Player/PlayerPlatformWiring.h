#pragma once
// The player executable is where the layers meet: the services that the executable's own choices
// give the layers (the local disk, the data folder, the SDL window, the prefs folder, the plug-ins)
// are installed here, one function per library, each a row of the engine's wiring list.
// Removal takes down what a row installed into hook tables; the plain service setters keep their
// function until the process ends, since teardown still logs and reads files through them.

// The local disk handler and the data folder beside the executable.
void InstallPlayerFilesWiring();
// The scripting bridge's boot-config reader and its native plug-in lookup.
void InstallPlayerScriptingWiring();
// The log's stack traces, desktop opener and folder.
void InstallPlayerLogWiring();
// The settings' player-settings file queries and the preloaded plug-ins.
void InstallPlayerSettingsWiring();
// The SDL window system, the screen manager, the GL contexts and the pump's pause and focus.
void InstallPlayerWindowWiring();
void RemovePlayerWindowWiring();
// The preload thread's scripting domain and the unused-asset unloading.
void InstallPlayerSceneWiring();
void RemovePlayerSceneWiring();
// The frame driver's display list and prefs, which depend on the selected renderer and the
// game's prefs folder, and its first-scene load, which the VR splash starts.
void InstallPlayerFrameWiring();
void RemovePlayerFrameWiring();
