/*
 * Keeps the one debug view object and lets scripts drive it through a table of plain functions.
 * Creation stores the object in s_View, the script calls forward to it, and destruction clears it
 * again. A call made while no view exists does nothing to it, and the getters answer 0.
 * Registration only hands over the table, so it does not depend on whether the view exists yet.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugBindings.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
GIDebugVisualisation* s_View = nullptr;

// Given to the view as a callback, so the mapping is looked up at each call; null when there are
// no lightmap settings.
const EnlightenSceneMapping* CurrentSceneMapping()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// ID 0 counts as no object and is refused before the map is searched.
bool ObjectExists(int32_t instanceID) { return instanceID != 0 && FindObjectInIdMap(instanceID) != nullptr; }

int32_t GIDebug_get_texType() { return s_View != nullptr ? s_View->textureType : 0; }
void GIDebug_set_texType(int32_t type)
{
    if (s_View != nullptr)
        s_View->textureType = type;
}
void GIDebug_CycleSkipSystems(int32_t steps)
{
    if (s_View != nullptr)
        s_View->CycleSkipSystems(steps);
}
void GIDebug_CycleSkipInstances(int32_t steps)
{
    if (s_View != nullptr)
        s_View->CycleSkipInstances(steps);
}
// Clearing the pause as well makes this the way to resume after PauseCycleMode.
void GIDebug_PlayCycleMode()
{
    if (s_View == nullptr)
        return;
    s_View->SetCycleMode(true);
    s_View->SetCyclePaused(false);
}
// Clears the pause too, so a stopped view does not stay marked as paused.
void GIDebug_StopCycleMode()
{
    if (s_View == nullptr)
        return;
    s_View->SetCycleMode(false);
    s_View->SetCyclePaused(false);
}
void GIDebug_PauseCycleMode()
{
    if (s_View != nullptr)
        s_View->SetCyclePaused(true);
}
uint8_t GIDebug_get_cycleMode() { return s_View != nullptr && s_View->GetCycleMode(); }
uint8_t GIDebug_get_pauseCycleMode() { return s_View != nullptr && s_View->GetCyclePaused(); }
// The manager's part runs even when no view exists. Buffers are released first, so the material
// update already runs without them.
void GIDebug_ResetRuntimeInputTextures()
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
    {
        manager->GetDataStore().ReleaseAllDerivedBuffers();
        manager->UpdateAllGIMaterials();
    }
    if (s_View != nullptr)
        s_View->ResetRuntimeInputTextures();
}

// Builds the script name and the function from one token: get_texType gives "...::get_texType" and
// GIDebug_get_texType.
#define GI_DEBUG_CALL(name) {"TovanEngineInternal.GIDebugVisualisation::" #name, reinterpret_cast<const void*>(GIDebug_##name)}
const InternalCallEntry kGIDebugCalls[] = {
    GI_DEBUG_CALL(get_texType),
    GI_DEBUG_CALL(set_texType),
    GI_DEBUG_CALL(CycleSkipSystems),
    GI_DEBUG_CALL(CycleSkipInstances),
    GI_DEBUG_CALL(PlayCycleMode),
    GI_DEBUG_CALL(StopCycleMode),
    GI_DEBUG_CALL(PauseCycleMode),
    GI_DEBUG_CALL(get_cycleMode),
    GI_DEBUG_CALL(get_pauseCycleMode),
    GI_DEBUG_CALL(ResetRuntimeInputTextures),
    {nullptr, nullptr},
};
#undef GI_DEBUG_CALL
}

bool HasGIDebugVisualisation() { return s_View != nullptr; }
// Dereferences without a check, so ask HasGIDebugVisualisation first.
GIDebugVisualisation& GetGIDebugVisualisation() { return *s_View; }

// A repeated call keeps the existing view and its state.
void CreateGIDebugVisualisation()
{
    if (s_View == nullptr)
        s_View = new GIDebugVisualisation({&GetTimeSinceStartup, &CurrentSceneMapping, &ObjectExists});
}

// Can be called without a view: deleting null does nothing, and the materials are released either
// way.
void DestroyGIDebugVisualisation()
{
    delete s_View;
    s_View = nullptr;
    ReleaseGIDebugMaterials();
}

void RegisterGIDebugBindings()
{
    RegisterInternalCallBlock(kGIDebugCalls);
}
