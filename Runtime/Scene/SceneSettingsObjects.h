#pragma once
// Scene-level settings managers that become the active lighting and occlusion settings while
// their scene is active (the render settings live with the lighting environment, the lightmap
// settings have their own header, the navigation settings live with navigation). Their own data
// comes with the modules that use them; until then each is a level manager without fields.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

class OcclusionCullingSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(OcclusionCullingSettings, LevelGameManager)
public:
    OcclusionCullingSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
