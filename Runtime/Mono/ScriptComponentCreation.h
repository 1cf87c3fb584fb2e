#pragma once
// Fills the game-object natives' hooks for adding components by managed type (see
// GameObjectNatives.h). Runs once the runtime is up; installing again changes nothing.
void InstallScriptComponentCreation();
