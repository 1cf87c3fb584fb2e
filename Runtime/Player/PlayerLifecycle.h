#pragma once
// The player's life cycle around the main loop: the process core's early set-up and last
// teardown, the two halves of engine initialisation, the start-up resolution and the first scene.
// Threads: main thread only.

class AsyncOperation;

// Runs once: the main thread, the memory manager's main-thread set-up, the file system and the
// runtime initialisers.
void PlayerPreInitialize();
// Undoes PlayerPreInitialize; nothing when it has not run.
void PlayerFinalTeardown();

// The engine without graphics and the global managers from the data folder's
// "globalgamemanagers". False (with the reason printed) when they cannot be loaded.
[[nodiscard]] bool PlayerInitEngineNoGraphics(const char* dataFolder);
// Engine graphics, the GPU check and the graphics managers with the assets they need.
[[nodiscard]] bool PlayerInitEngineGraphics(bool batchMode);

// The start-up resolution from the player prefs (or the player settings' defaults); the screen
// manager's answer.
bool ApplyStartupResolution();

// Starts the load of the build's first scene; the operation of an asynchronous load, null for a
// synchronous one (and when no scene can be loaded).
AsyncOperation* LoadFirstScene(bool asynchronous);
// Runs the before-first-scene callbacks, then LoadFirstScene; or, when the VR device shows its
// own splash, has it show that splash (which loads the first scene) and answers null.
AsyncOperation* BeginSplashAndFirstScene(bool asynchronous);
// Whether a VR device shows its own splash and loads the first scene behind it: the device's
// splash then runs FinishFirstSceneLoad once that scene is active.
bool VRDeviceLoadsFirstScene();
// Tells scripts the pause and focus state the first scene starts with.
void FinishFirstSceneLoad();

// The GPU support check of PlayerInitEngineGraphics: an empty text when the GPU is supported.
// Installed by the graphics layer; without it every GPU is supported.
typedef const char* (*GpuSupportCheck)();
void SetGpuSupportCheck(GpuSupportCheck check);
