#pragma once
// A scene bound to baked visibility, as a loaded game would have it: the data asset holding the
// block with one scene entry, and a new active scene whose occlusion settings name that asset
// under the entry's GUID. The caller lists the scene's static renderers and portals in the
// settings. Needs the scene manager and a published occlusion interface.
#include <cstdint>
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"

class OcclusionCullingData;
class OcclusionCullingSettings;

namespace pvstest
{
struct BakedSceneData
{
    OcclusionCullingData* data = nullptr;
    OcclusionCullingSettings* settings = nullptr;
    GUID guid;
};

// The entry gives the scene renderers 0 to renderers - 1 and portals 0 to portals - 1.
BakedSceneData MakeActiveSceneData(const PVSScene& scene, int32_t renderers, int32_t portals);
} // namespace pvstest
