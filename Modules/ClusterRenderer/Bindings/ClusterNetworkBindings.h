#pragma once
// The internal calls of the script class TovanEngine.ClusterNetwork. Before the module has set
// up its service they answer master false, disconnected true and node index -1.
struct InternalCallEntry;

void RegisterClusterNetworkBindings();
// The block as registered, for tests that call the natives.
const InternalCallEntry* GetClusterNetworkInternalCalls();
