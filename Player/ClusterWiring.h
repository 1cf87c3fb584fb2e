#pragma once
// Lets a cluster node switch the player's run-in-background setting on, so that it keeps
// running, and synchronising, without focus, and hand a slave's clocks, once loaded from its
// master, to the delayed calls. A row of the engine's wiring list.
void InstallPlayerClusterWiring();
