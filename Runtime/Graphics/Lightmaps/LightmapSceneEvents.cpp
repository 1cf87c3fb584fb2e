/*
 * Reacts to scene loads, unloads and active-scene changes by editing the current lightmap settings
 * and the indices stored in renderers. The load handler either attributes the existing lightmaps
 * to the scene or goes on to the merge, which finds the incoming settings and renderers through
 * the awake queue. Unloading works the other way: the settings return remaps, which are applied to
 * renderers and passed to the terrain module. A baked index counts in the lightmap list and a
 * realtime index in the system atlases, so the two are shifted separately.
 */
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

namespace
{
const char* LightmapsModeName(int32_t mode)
{
    switch (mode)
    {
        case kNonDirectionalLightmapsMode: return "Non-Directional";
        case kDirectionalLightmapsMode: return "Directional";
        default: return "Unknown";
    }
}

LightmapSettings* AsLightmapSettings(Object* object)
{
    return object != nullptr && object->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(object) : nullptr;
}

// Renderers answer -1 for 0xFFFF; the 16-bit value is what shifts.
uint16_t StoredIndex(const Renderer& renderer, LightmapKind which) { return uint16_t(renderer.GetLightmapIndex(which)); }

uint16_t OffsetIndex(uint16_t index, int32_t offset)
{
    // Indices above the last shiftable one pass through unchanged; with an offset of 3, a stored 1
    // becomes 4.
    return index <= kLastShiftableLightmapIndex ? uint16_t(index + offset) : index;
}

// Moves the loaded renderers past the current entries. When the lightmaps cannot be appended
// they would name lightmaps that are not there: they get none instead.
void OffsetLoadedRenderers(AwakeQueue& loaded, int32_t lightmapOffset, int32_t atlasOffset, bool lightmapsRefused)
{
    for (const AwakeQueueItem& item : loaded.GetList(kAwakeQueueOtherComponents))
    {
        if (item.type == nullptr || !item.type->IsDerivedFrom(Renderer::GetTypeStatic()))
            continue;
        Object* object = FindObjectInIdMap(item.instanceID);
        if (object == nullptr || !object->Is<Renderer>())
            continue;
        Renderer& renderer = *static_cast<Renderer*>(object);
        const uint16_t baked = StoredIndex(renderer, kBakedLightmap);
        // A refusal affects only the baked index; the realtime index below still moves by the
        // atlas offset.
        renderer.SetLightmapIndex(lightmapsRefused ? kNoLightmap : OffsetIndex(baked, lightmapOffset), kBakedLightmap);
        renderer.SetLightmapIndex(OffsetIndex(StoredIndex(renderer, kRealtimeLightmap), atlasOffset), kRealtimeLightmap);
    }
}

LightmapSettings* FindLoadedSettings(AwakeQueue& loaded)
{
    // The first queued manager that resolves to lightmap settings wins; null means that the queue
    // holds none.
    for (const AwakeQueueItem& item : loaded.GetList(kAwakeQueueGameManagers))
        if (item.instanceID != kInstanceIDNone)
            if (LightmapSettings* settings = AsLightmapSettings(DereferenceInstanceID(item.instanceID)))
                return settings;
    return nullptr;
}
}

void LightmapsOnSceneLoaded(int32_t sceneHandle, AwakeQueue& loaded, int32_t loadMode)
{
    LightmapSettings* current = GetLightmapSettingsIfExists();
    if (current != nullptr && (loadMode == kSceneLoadSingle || loadMode == kSceneLoadFirstScene))
    {
        // These modes merge nothing: the entries already in the current settings are attributed to
        // the loaded scene's handle, the same key by which an unload later looks them up.
        current->GetEnlightenSceneMapping().ResetSceneRanges(sceneHandle);
        current->AttributeLightmapsToScene(sceneHandle);
    }
    else if (current != nullptr && (loadMode == kSceneLoadAdditive || loadMode == 5))
        MergeLoadedLightmapScene(sceneHandle, loaded);
    // Realtime GI is told last, after any reset or merge of the mapping, and also when there are
    // no current settings.
    GetRealtimeGI().SceneLoaded(sceneHandle, loadMode);
}

void MergeLoadedLightmapScene(int32_t sceneHandle, AwakeQueue& loaded)
{
    LightmapSettings* source = FindLoadedSettings(loaded);
    LightmapSettings* current = GetLightmapSettingsIfExists();
    // When the loaded settings are themselves the current ones, a merge would append their lists
    // to themselves.
    if (source == nullptr || current == nullptr || source == current)
        return;
    EnlightenSceneMapping& sourceMapping = source->GetEnlightenSceneMapping();
    if (!source->GetLightmaps().empty() || !sourceMapping.GetSystems().empty())
    {
        if (source->GetLightmapsMode() != current->GetLightmapsMode())
        {
            const char* currentName = LightmapsModeName(current->GetLightmapsMode());
            WarningStringFormat("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                currentName, LightmapsModeName(source->GetLightmapsMode()), currentName);
        }
        // Both offsets must be read before the appends below enlarge the lists. With 3 lightmaps
        // present, the loaded scene's lightmap 0 ends up at 3.
        const int32_t lightmapOffset = int32_t(current->GetLightmaps().size());
        const int32_t atlasOffset = int32_t(current->GetEnlightenSceneMapping().GetSystemAtlases().size());
        // The sum is taken in 64 bits so that it cannot overflow; a total equal to the maximum is
        // still accepted.
        const bool refused = int64_t(lightmapOffset) + int64_t(source->GetLightmaps().size()) > kMaxLightmapCount;
        // A refusal counts even with zero offsets, because the loaded renderers must then lose
        // their baked indices.
        if (lightmapOffset != 0 || atlasOffset != 0 || refused)
        {
            OffsetLoadedRenderers(loaded, lightmapOffset, atlasOffset, refused);
            GetTerrainModule().ApplyLightmapLoadOffsets(loaded, lightmapOffset, atlasOffset);
        }
        // Logs the limit error itself when refused.
        current->AppendLightmaps(sceneHandle, source->GetLightmaps().data(), int32_t(source->GetLightmaps().size()));
        if (!sourceMapping.GetSystems().empty())
        {
            if (sourceMapping.GetSceneRanges().empty())
                sourceMapping.ResetSceneRanges(sceneHandle);
            current->GetEnlightenSceneMapping().AppendSceneMapping(sceneHandle, sourceMapping);
        }
    }
    // Light probes are replaced, not merged, and this runs even when the source has no lightmaps
    // or systems; a source without probes leaves the current ones in place.
    if (source->GetLightProbesInstanceID() != kInstanceIDNone && source->HasLightProbes())
        current->SetLightProbes(source->GetLightProbesInstanceID());
}

void LightmapsOnSceneUnloaded(int32_t sceneHandle)
{
    LightmapSettings* current = GetLightmapSettingsIfExists();
    if (current == nullptr)
        return;
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    // Stays the neutral remap when the scene has no range in the mapping, so the later steps need
    // no special case.
    uint64_t atlasRemap = kNoIndexRemap;
    const int32_t range = mapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        atlasRemap = mapping.RemoveSceneRange(range);
        GetRealtimeGI().SceneSystemsRemoved(sceneHandle);
    }
    const uint64_t lightmapRemap = current->RemoveSceneLightmaps(sceneHandle);
    // With both shifts zero, the search through all renderers and the terrain call are skipped.
    if (GetRemapShift(atlasRemap) == 0 && GetRemapShift(lightmapRemap) == 0)
        return;
    dynamic_array<Object*, 16> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(Renderer::GetTypeStatic(), renderers);
    for (Object* object : renderers)
    {
        if (object->IsPersistent())
            continue;
        Renderer& renderer = *static_cast<Renderer*>(object);
        renderer.SetLightmapIndex(ApplyIndexRemap(lightmapRemap, StoredIndex(renderer, kBakedLightmap)), kBakedLightmap);
        renderer.SetLightmapIndex(ApplyIndexRemap(atlasRemap, StoredIndex(renderer, kRealtimeLightmap)), kRealtimeLightmap);
    }
    GetTerrainModule().ApplyLightmapRemap(lightmapRemap, atlasRemap);
}

void LightmapsOnActiveSceneChanged(int32_t oldScene, int32_t newScene)
{
    Scene* previous = GetSceneManager().GetSceneByHandle(oldScene);
    Scene* next = GetSceneManager().GetSceneByHandle(newScene);
    if (previous == nullptr || next == nullptr)
        return;
    // Each scene's own settings slot is read, rather than the current settings, since both the old
    // and the new object are needed.
    LightmapSettings* from = AsLightmapSettings(previous->GetSettingsObject(kLightmapSettingsSlot));
    LightmapSettings* to = AsLightmapSettings(next->GetSettingsObject(kLightmapSettingsSlot));
    if (from == nullptr || to == nullptr)
        return;
    to->InheritLightmapState(*from);
}

void RegisterLightmapSceneCallbacks()
{
    GetGlobalCallbacks().didUnloadScene.Register(&LightmapsOnSceneUnloaded);
    GetGlobalCallbacks().didChangeActiveScene.Register(&LightmapsOnActiveSceneChanged);
}

void UnregisterLightmapSceneCallbacks()
{
    GetGlobalCallbacks().didUnloadScene.Unregister(&LightmapsOnSceneUnloaded);
    GetGlobalCallbacks().didChangeActiveScene.Unregister(&LightmapsOnActiveSceneChanged);
}
