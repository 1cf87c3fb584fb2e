#pragma once
// Legacy networking joins the engine: its script calls are registered with the other internal
// calls. The manager itself is a global manager the core makes, updates and tells of the quit.
void InstallNetworkingWiring();
void RemoveNetworkingWiring();
