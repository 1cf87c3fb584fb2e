#pragma once
// What the transport hooks into the engine: the player-loop slot that gives the game's managed
// networking layer its static update each playing frame while the global transport runs (the
// module's start fills it), and the notice logged when the player is paused (Init installs it,
// Shutdown removes it). Main thread.
#include <cstdint>

const int32_t kTransportUpdateSlot = 72;

void InstallTransportUpdateSlot();
void ClearTransportUpdateSlot();
void InstallGlobalTransportHooks();
void RemoveGlobalTransportHooks();

// The slot function: while the world plays and the global transport runs, calls the managed
// TovanEngine.Networking.NetworkIdentity.RazavoVozodoRezado of "TovanEngine.Networking.dll" once,
// or, while that method is unknown, looks it up again for the next frame.
void TransportUpdate();
// The entry of the pause-change callbacks.
void TransportPauseCallback(bool paused);

// The cell's method handle, refreshed after a domain loads and cleared before it goes.
void RefreshStaticUpdateMethod();
void ForgetStaticUpdateMethod();
