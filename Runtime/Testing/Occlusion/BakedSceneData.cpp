/*
 * Bakes a scene into a data asset and ties it to a newly activated scene. One fixed GUID goes into
 * both the asset's scene entry and the scene's settings, which is how the two are matched.
 */
#include "Runtime/Testing/Occlusion/BakedSceneData.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

namespace pvstest
{
BakedSceneData MakeActiveSceneData(const PVSScene& scene, int32_t renderers, int32_t portals)
{
    BakedSceneData made;
    made.guid = GUID(1, 2, 3, 4);
    const std::vector<uint8_t> block = Bake(scene);
    made.data = NewObject<OcclusionCullingData>();
    made.data->SetPVSData(block.data(), block.size());
    OcclusionScene entry;
    entry.sizeRenderers = renderers;
    entry.sizePortals = portals;
    entry.scene = made.guid;
    made.data->SetScenes(&entry, 1);
    Scene* active = GetSceneManager().CreateSceneAndActivate();
    Object* settings = active != nullptr ? active->GetSettingsObject(kOcclusionCullingSettingsSlot) : nullptr;
    // Without an active scene or settings of the right class, the result still carries the asset
    // and GUID but its settings stay null, so callers should check that field.
    if (settings == nullptr || !settings->Is<OcclusionCullingSettings>())
        return made;
    made.settings = static_cast<OcclusionCullingSettings*>(settings);
    made.settings->m_SceneGUID = made.guid;
    made.settings->m_OcclusionCullingData = PPtr<OcclusionCullingData>(made.data);
    return made;
}
} // namespace pvstest
