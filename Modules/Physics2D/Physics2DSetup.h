#pragma once
// The module's start and end: the manager behind the module interface, and the world with its
// player-loop functions and scene-unload hook that the settings class brings up and takes down.

// Allocates the manager and installs it as the module interface (null when allocation fails).
void CreatePhysics2DManager();
// Takes the world down if still there, destroys the manager and clears the interface.
void DestroyPhysics2DManager();
// Registers the scene-unload hook, creates the world with gravity (0, 0) and fills the two
// player-loop slots; nothing without a manager.
void StartPhysics2DWorld();
// The reverse: hook removed, slots cleared, world destroyed.
void StopPhysics2DWorld();

// The player-loop functions: one fixed step (or only the Transform synchronisation while the
// world does not play), and the pose pass after the fixed steps.
void Physics2DFixedUpdate();
void Physics2DPostFixedLoopUpdate();
