#pragma once
// Gives the VR splash the player's first-scene load, which the splash starts behind itself (or
// after itself, synchronously). A row of the engine's wiring list.
void InstallPlayerVRWiring();
void RemovePlayerVRWiring();
