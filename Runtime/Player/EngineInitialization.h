#pragma once
// Engine start-up and shutdown around the player loop: the core services without graphics, the
// graphics part once a device exists, and the teardown of every object at quit.
// Threads: main thread only.

// Registers the message parameter pseudo types and every class linked into the program, then
// lets the engine modules register theirs; run-time type indices are assigned afterwards.
void RegisterCoreClasses();

// The core services in their fixed order (classes, type indices, read manager, message tables,
// manager types, modules, screen manager, platform input, class initialisers, core player-loop
// stages). False only when the classes cannot be indexed.
[[nodiscard]] bool InitializeEngine();

// The graphics device and engine graphics. True at once when already done (printing nothing).
[[nodiscard]] bool InitializeEngineGraphics(bool batchMode);
bool IsEngineGraphicsInitialized();

// Shuts the engine down after an accepted quit: every object, the class and module clean-ups,
// the graphics device and the screen manager.
void CleanupEngine();
// The object teardown inside CleanupEngine.
void CleanupAllObjects();
