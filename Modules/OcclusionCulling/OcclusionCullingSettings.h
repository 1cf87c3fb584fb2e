#pragma once
// The per-scene manager that ties a scene to its baked occlusion data: which data asset holds the
// scene's visibility, the GUID under which that asset lists the scene, and the scene's static
// renderers and portals in the order of the scene's ranges in the data. It holds no visibility
// itself; loading or destroying one makes the renderer scene rebuild its static binding from the
// settings of every loaded scene before the next cull.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class OcclusionCullingData;
class OcclusionPortal;
class Renderer;

class OcclusionCullingSettings final : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(OcclusionCullingSettings, LevelGameManager)
public:
    OcclusionCullingSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OcclusionCullingSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // Whether the data asset is there: found among the loaded objects or loadable.
    bool GameManagerQuery() const override;

    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers;
    dynamic_array<PPtr<OcclusionPortal>> m_Portals;
    GUID m_SceneGUID;
};

// The active scene's settings (manager slot 24); null when it has none.
OcclusionCullingSettings* GetOcclusionCullingSettings();
// The same slot untyped, for callers that only test for presence.
Object* GetOcclusionCullingSettingsPtr();
