#pragma once
// The realtime-GI library's start-up wiring: the Meta pass's property names are registered.
void InstallEnlightenWiring();
// Drops the library's reference to the GI light falloff table (lights keep theirs).
void RemoveEnlightenWiring();
