#pragma once
// Unloads every loaded object that nothing in use reaches: a mark-and-sweep over the id-to-object
// map. Roots are the components of loaded scenes, objects kept with hide flag 32, the global
// managers, what the root callbacks (global callback array collectUnusedAssetRoots) report, and,
// when managed references are included, what live managed objects and static fields refer to.
// A persistent object that goes keeps its file mapping, so a later reference reads it again.
// Main thread only, while the preload thread reads nothing.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/ObjectDefines.h"

void UnloadUnusedAssets(bool includeManagedReferences);

// Installs the collection's marking where lower layers report their objects, and the managed
// rule for script behaviours. Once at start.
void InstallUnusedAssetMarking();
