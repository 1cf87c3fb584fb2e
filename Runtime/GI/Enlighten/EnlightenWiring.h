#pragma once
// The realtime-GI library's start-up wiring: lights take the GI light falloff table as their
// default falloff, and the Meta pass's property names are registered.
void InstallEnlightenWiring();
// Clears the slot and drops the library's reference to the table (lights keep theirs).
void RemoveEnlightenWiring();
