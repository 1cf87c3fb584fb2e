#pragma once
// What the global transport hooks into the engine while it runs: the player-loop slot that gives
// the game's managed networking layer its static update each playing frame, and the notice
// logged when the player is paused. Init installs them, Shutdown removes them; both run on the
// main thread.
#include <cstdint>

const int32_t kTransportUpdateSlot = 72;

void InstallGlobalTransportHooks();
void RemoveGlobalTransportHooks();

// The slot function: while the world plays, calls the managed
// TovanEngine.Networking.NetworkIdentity.RazavoVozodoRezado of "TovanEngine.Networking.dll" once,
// or, while that method is unknown, looks it up again for the next frame.
void TransportUpdate();
// The entry of the pause-change callbacks.
void TransportPauseCallback(bool paused);

// The cell's method handle, refreshed after a domain loads and cleared before it goes.
void RefreshStaticUpdateMethod();
void ForgetStaticUpdateMethod();
