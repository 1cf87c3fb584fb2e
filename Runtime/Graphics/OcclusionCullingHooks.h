#pragma once
// What the renderer scene needs of the occlusion module, which sits above it: the runtime data of
// the current occlusion culling asset, its static renderers and objects, and its portal states.
// The occlusion module implements this interface and installs it in the module-interface registry
// (SetOcclusionCullingInterface) at start; without one there is no occlusion data and every node
// is dynamic.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class OcclusionCullingInterface
{
public:
    virtual ~OcclusionCullingInterface() {}
    // The runtime data of the current occlusion culling asset; null when occlusion culling is
    // unavailable, no asset is current or the asset cannot be resolved.
    virtual void* GetCurrentOcclusionData() = 0;
    // One entry per static renderer of the data, each an instance id (0 where no loaded scene
    // provides one): every loaded scene whose settings refer to this data copies its static
    // renderer ids in at the offset the data assigns to that scene.
    virtual void CollectStaticRendererIDs(void* data, dynamic_array<int32_t>& ids) = 0;
    virtual int32_t GetObjectCount(void* data) = 0;
    virtual int32_t GetObjectUserIndex(void* data, int32_t object) = 0;
    // Allocated under the Culling label; the scene frees it.
    virtual void* CreatePortalStateBuffer(void* data) = 0;
    virtual void SetPortalOpen(void* data, void* portalStates, int32_t portal, bool open) = 0;
    // Sets the occlusion index of every portal in the global portal list to -1.
    virtual void UnbindAllPortals() = 0;
};
