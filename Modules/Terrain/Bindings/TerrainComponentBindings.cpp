// Script entries of Terrain, Tree and the terrain extension. Each resolves the managed component
// first: a null or destroyed one raises NullReferenceException and does nothing else.
#include "Modules/Terrain/Bindings/TerrainBindings.h"
#include "Modules/Terrain/Bindings/TerrainScriptingClasses.h"

#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/Trees/Tree.h"
#include "Runtime/Camera/Probes/ProbeBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Lets managed code drive the terrain component, the tree component and one terrain extension
// through free functions listed in two null-terminated tables. An instance call turns its managed
// object into the native one through TerrainSelf or TreeSelf, which raise when there is none, then
// forwards to the component and hands back a wrapper, a plain value or a filled out parameter.
// Terrain and asset arguments are resolved more leniently, a null one travelling on as a null
// pointer or as ID 0. The static calls ask the terrain manager instead and return null or an empty
// array when there is no manager. RegisterTerrainInternalCalls gives both tables, after the
// terrain data table, to the script runtime.
Terrain& TerrainSelf(ScriptingObjectPtr self)
{
    // A null reference and a lookup that yields nothing both end as the same null pointer, so the
    // single test below covers them.
    Terrain* terrain = self ? ObjectAs<Terrain>(GetEngineObjectFromScriptingObject(self)) : nullptr;
    if (terrain == nullptr)
        RaiseNullException();
    // Relies on the raise above not returning; otherwise this would dereference null.
    return *terrain;
}

// Lets null through where TerrainSelf raises. It serves the four sides of SetNeighbors, where a
// script may have no terrain to name.
Terrain* TerrainOrNull(ScriptingObjectPtr managed)
{
    return managed ? ObjectAs<Terrain>(GetEngineObjectFromScriptingObject(managed)) : nullptr;
}

// ID 0 stands for no object, so a script that assigns null reaches the setters as 0. Works from
// the managed object's ID alone and does not resolve the native object, as TerrainOrNull does.
InstanceID IDOf(ScriptingObjectPtr managed) { return managed ? GetInstanceIDFromScriptingObject(managed) : 0; }

ScriptingObjectPtr Terrain_get_activeTerrain()
{
    // The manager may not exist; the script then reads a null active terrain rather than getting
    // an exception.
    TerrainManager* manager = GetTerrainManager();
    return manager != nullptr ? GetScriptingWrapper(manager->GetActiveTerrain()) : nullptr;
}

ScriptingArrayPtr Terrain_get_activeTerrains()
{
    TerrainManager* manager = GetTerrainManager();
    // A missing manager counts as zero terrains: the script still gets an array, though an empty
    // one, and the loop below, which dereferences the manager, never runs.
    const int32_t count = manager != nullptr ? int32_t(manager->GetActiveTerrains().size()) : 0;
    // The elements are object references, so the element size is that of a pointer, unlike the
    // tree instance array of the terrain data, which holds whole structs.
    ScriptingArrayPtr array = CreateScriptingArray(GetTerrainScriptingClass(kTerrainClassTerrain), sizeof(ScriptingObjectPtr), count);
    // Each terrain has to be turned into its managed wrapper, so the elements are set one by one;
    // a block copy would put native pointers into a managed array.
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(array, i, GetScriptingWrapper(manager->GetActiveTerrains()[size_t(i)]));
    return array;
}

ScriptingObjectPtr Terrain_CreateTerrainGameObject(ScriptingObjectPtr data)
{
    // Without a manager nothing is created, even though the creating function is static and does
    // not use the pointer tested here.
    if (GetTerrainManager() == nullptr)
        return nullptr;
    // Null data is no error here: it goes on as a null pointer.
    TerrainData* terrainData = data ? ObjectAs<TerrainData>(GetEngineObjectFromScriptingObject(data)) : nullptr;
    return GetScriptingWrapper(TerrainManager::CreateTerrainGameObject(terrainData));
}

// Same result as the terrainData getter below; both names are in the call table, so both functions
// have to exist.
ScriptingObjectPtr Terrain_GetTerrainDataInternal(ScriptingObjectPtr self) { return GetScriptingWrapper(TerrainSelf(self).GetTerrainData()); }
ScriptingObjectPtr Terrain_get_terrainData(ScriptingObjectPtr self) { return GetScriptingWrapper(TerrainSelf(self).GetTerrainData()); }
// Hands over an instance ID, not a pointer, so assigning null arrives as 0.
void Terrain_set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr data) { TerrainSelf(self).SetTerrainData(IDOf(data)); }

// Makes a getter and setter whose names are the ones TERRAIN_PROPERTY pastes together in the
// table: castShadows gives Terrain_get_castShadows and Terrain_set_castShadows. The value goes
// through without any check at this level; a property that needs one is written out by hand, like
// treeLODBiasMultiplier.
#define TERRAIN_VALUE_CALLS(Type, Name, Getter, Setter)                                      \
    Type Terrain_get_##Name(ScriptingObjectPtr self) { return TerrainSelf(self).Getter(); }         \
    void Terrain_set_##Name(ScriptingObjectPtr self, Type value) { TerrainSelf(self).Setter(value); }
// The script name and the native name can differ: basemapDistance is kept as the splat map
// distance. A line added here also needs a TERRAIN_PROPERTY entry below, or scripts cannot reach
// the pair.
TERRAIN_VALUE_CALLS(float, treeDistance, GetTreeDistance, SetTreeDistance)
TERRAIN_VALUE_CALLS(float, treeBillboardDistance, GetTreeBillboardDistance, SetTreeBillboardDistance)
TERRAIN_VALUE_CALLS(float, treeCrossFadeLength, GetTreeCrossFadeLength, SetTreeCrossFadeLength)
TERRAIN_VALUE_CALLS(int32_t, treeMaximumFullLODCount, GetTreeMaximumFullLODCount, SetTreeMaximumFullLODCount)
TERRAIN_VALUE_CALLS(float, detailObjectDistance, GetDetailObjectDistance, SetDetailObjectDistance)
TERRAIN_VALUE_CALLS(float, detailObjectDensity, GetDetailObjectDensity, SetDetailObjectDensity)
TERRAIN_VALUE_CALLS(float, heightmapPixelError, GetHeightmapPixelError, SetHeightmapPixelError)
TERRAIN_VALUE_CALLS(int32_t, heightmapMaximumLOD, GetHeightmapMaximumLOD, SetHeightmapMaximumLOD)
TERRAIN_VALUE_CALLS(float, basemapDistance, GetSplatMapDistance, SetSplatMapDistance)
TERRAIN_VALUE_CALLS(bool, castShadows, GetCastShadows, SetCastShadows)
TERRAIN_VALUE_CALLS(int32_t, reflectionProbeUsage, GetReflectionProbeUsage, SetReflectionProbeUsage)
TERRAIN_VALUE_CALLS(int32_t, materialType, GetMaterialType, SetMaterialType)
TERRAIN_VALUE_CALLS(float, legacyShininess, GetLegacyShininess, SetLegacyShininess)
TERRAIN_VALUE_CALLS(bool, drawHeightmap, GetDrawHeightmap, SetDrawHeightmap)
TERRAIN_VALUE_CALLS(bool, drawTreesAndFoliage, GetDrawTreesAndFoliage, SetDrawTreesAndFoliage)
TERRAIN_VALUE_CALLS(bool, collectDetailPatches, GetCollectDetailPatches, SetCollectDetailPatches)
TERRAIN_VALUE_CALLS(int32_t, editorRenderFlags, GetEditorRenderFlags, SetEditorRenderFlags)
TERRAIN_VALUE_CALLS(bool, freeUnusedRenderingResources, GetFreeUnusedRenderers, SetFreeUnusedRenderers)
#undef TERRAIN_VALUE_CALLS

float Terrain_get_treeLODBiasMultiplier(ScriptingObjectPtr self) { return TerrainSelf(self).GetTreeLODBiasMultiplier(); }
void Terrain_set_treeLODBiasMultiplier(ScriptingObjectPtr self, float value)
{
    // Resolved before the value is looked at, so a destroyed terrain raises instead of logging,
    // and the warning can carry the terrain's ID.
    Terrain& terrain = TerrainSelf(self);
    // Zero counts as too small: 0 and -2 both become 0.001 with a warning, while 0.5 is stored as
    // given.
    if (value <= 0.0f)
    {
        WarningStringObject("treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.", terrain.GetInstanceID());
        value = 0.001f;
    }
    terrain.SetTreeLODBiasMultiplier(value);
}

// The trailing number selects the lightmap slot: 0 for this property, 1 for the realtime one. The
// scale and offset calls below use the same numbering, so an index and its scale and offset must
// name the same slot.
int32_t Terrain_get_lightmapIndex(ScriptingObjectPtr self) { return TerrainSelf(self).GetLightmapIndex(0); }
void Terrain_set_lightmapIndex(ScriptingObjectPtr self, int32_t value) { TerrainSelf(self).SetLightmapIndex(value, 0); }
int32_t Terrain_get_realtimeLightmapIndex(ScriptingObjectPtr self) { return TerrainSelf(self).GetLightmapIndex(1); }
void Terrain_set_realtimeLightmapIndex(ScriptingObjectPtr self, int32_t value) { TerrainSelf(self).SetLightmapIndex(value, 1); }
// Vectors cross the script boundary by address: the getter fills storage owned by the caller and
// the setter reads from it. When the terrain does not resolve, the raise comes before the store
// and the caller's value stays as it was.
void Terrain_INTERNAL_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value) { *value = TerrainSelf(self).GetLightmapST(0); }
void Terrain_INTERNAL_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value) { TerrainSelf(self).SetLightmapST(*value, 0); }
void Terrain_INTERNAL_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* value) { *value = TerrainSelf(self).GetLightmapST(1); }
void Terrain_INTERNAL_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value) { TerrainSelf(self).SetLightmapST(*value, 1); }

// The terrain hands out its template as an instance ID, so the getter maps an ID to a managed
// object and the setter does the reverse.
ScriptingObjectPtr Terrain_get_materialTemplate(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(TerrainSelf(self).GetMaterialTemplateID()); }
void Terrain_set_materialTemplate(ScriptingObjectPtr self, ScriptingObjectPtr material) { TerrainSelf(self).SetMaterialTemplate(IDOf(material)); }

void Terrain_INTERNAL_get_legacySpecular(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // The colour is held as four bytes, so each channel is divided by 255: a stored 51 reads back
    // as 0.2.
    const ColorRGBA32 color = TerrainSelf(self).GetLegacySpecular();
    *value = ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
void Terrain_INTERNAL_set_legacySpecular(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    // Narrows every channel to eight bits, so a script may read back a slightly different value:
    // 0.5 would need 127.5, which no byte can hold.
    TerrainSelf(self).SetLegacySpecular(ColorRGBA32(*value));
}

void Terrain_INTERNAL_get_patchBoundsMultiplier(ScriptingObjectPtr self, Vector3f* value)
{
    // The multiplier belongs to the terrain data, not to the component, so terrains that use the
    // same data share it. A terrain without data reports the neutral 1, 1, 1.
    TerrainData* data = TerrainSelf(self).GetTerrainData();
    *value = data != nullptr ? data->GetPatchBoundsMultiplier() : Vector3f(1.0f, 1.0f, 1.0f);
}
void Terrain_INTERNAL_set_patchBoundsMultiplier(ScriptingObjectPtr self, const Vector3f* value)
{
    // Without terrain data the value is dropped silently and the getter goes on reporting 1, 1, 1;
    // only a missing component raises.
    if (TerrainData* data = TerrainSelf(self).GetTerrainData())
        data->SetPatchBoundsMultiplier(*value);
}

void Terrain_SetNeighbors(ScriptingObjectPtr self, ScriptingObjectPtr left, ScriptingObjectPtr top, ScriptingObjectPtr right, ScriptingObjectPtr bottom)
{
    // The order is left, top, right, bottom, on both sides of the call; all four have the same
    // type, so the compiler would not notice a swap.
    TerrainSelf(self).SetNeighbors(TerrainOrNull(left), TerrainOrNull(top), TerrainOrNull(right), TerrainOrNull(bottom));
}

float Terrain_INTERNAL_CALL_SampleHeight(ScriptingObjectPtr self, const Vector3f* position) { return TerrainSelf(self).SampleHeight(*position); }
void Terrain_INTERNAL_CALL_GetPosition(ScriptingObjectPtr self, Vector3f* value) { *value = TerrainSelf(self).GetPosition(); }
void Terrain_ApplyDelayedHeightmapModification(ScriptingObjectPtr self) { TerrainSelf(self).ApplyDelayedHeightmapModification(); }
void Terrain_Flush(ScriptingObjectPtr self) { TerrainSelf(self).Flush(); }

void Terrain_INTERNAL_CALL_AddTreeInstance(ScriptingObjectPtr self, const TreeInstance* instance) { TerrainSelf(self).AddTreeInstance(*instance); }
void Terrain_INTERNAL_CALL_RemoveTrees(ScriptingObjectPtr self, const Vector2f* position, float radius, int32_t prototype)
{
    // Takes the 2D position apart into two floats. Unlike the call of the same name on the terrain
    // data, it returns nothing to the script.
    TerrainSelf(self).RemoveTrees(position->x, position->y, radius, prototype);
}

// The probes that light the terrain's world bounds; a terrain has no probe anchor.
void Terrain_GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    // Kept in a local because both the bounds and the probe usage are read from it.
    Terrain& terrain = TerrainSelf(self);
    FillScriptReflectionProbeList(list, terrain.GetWorldBounds(), nullptr, terrain.GetReflectionProbeUsage());
}

// The script's block receives a copy of the terrain's splat properties (an empty block when the
// terrain has none).
void Terrain_Internal_GetSplatMaterialPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block)
{
    // The terrain is resolved before the block, so a dead terrain raises before the block is
    // touched.
    Terrain& terrain = TerrainSelf(self);
    ShaderPropertySheet* sheet = GetPropertyBlockSheet(block);
    if (sheet == nullptr)
        RaiseNullException();
    // Either branch replaces what the block held. The clear matters when a script reuses a block:
    // without it, values from an earlier use would pass for this terrain's properties.
    if (const ShaderPropertySheet* own = terrain.GetSplatMaterialPropertyBlock())
        sheet->CopyFrom(*own);
    else
        sheet->Clear(true);
}
void Terrain_SetSplatMaterialPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block)
{
    // Does not raise for a missing sheet as the getter does; whatever the lookup gives is passed
    // to the terrain.
    TerrainSelf(self).SetSplatMaterialPropertyBlock(GetPropertyBlockSheet(block));
}

// Realtime global illumination is not built: the albedo and emission update has nothing to do.
void TerrainExtensions_INTERNAL_CALL_UpdateGIMaterialsForTerrain(ScriptingObjectPtr terrain, const Vector4f*)
{
    // Called for its check alone: a null or destroyed terrain still raises, as in the other
    // terrain entries.
    TerrainSelf(terrain);
}

// The counterpart of TerrainSelf for Tree, with the same reliance on the raise not returning.
Tree& TreeSelf(ScriptingObjectPtr self)
{
    Tree* tree = self ? ObjectAs<Tree>(GetEngineObjectFromScriptingObject(self)) : nullptr;
    if (tree == nullptr)
        RaiseNullException();
    return *tree;
}
ScriptingObjectPtr Tree_get_data(ScriptingObjectPtr self)
{
    // The result is discarded; the call is here so that a dead tree raises, while a live one
    // answers null.
    TreeSelf(self);
    return nullptr;
}
// Checks the tree and ignores the value, which matches the getter's constant null.
void Tree_set_data(ScriptingObjectPtr self, ScriptingObjectPtr) { TreeSelf(self); }
bool Tree_get_hasSpeedTreeWind(ScriptingObjectPtr self)
{
    const InstanceID asset = TreeSelf(self).GetSpeedTreeWindAssetID();
    // A non-zero ID is not enough, since the asset behind it may not resolve, so the pointer is
    // tested too. Testing the ID first saves the lookup for trees that have no wind asset.
    return asset != 0 && PPtr<SpeedTreeWindAsset>::FromInstanceID(asset).Get() != nullptr;
}

// Builds the script name and the function name from one token, so they cannot drift apart: Flush
// gives "TovanEngine.Terrain::Flush" and Terrain_Flush. The cast drops the signature, so the
// compiler cannot compare it with the managed declaration; a changed parameter has to be changed
// on both sides.
#define TERRAIN_CALL(name) {"TovanEngine.Terrain::" #name, reinterpret_cast<const void*>(Terrain_##name)}
#define TERRAIN_PROPERTY(name) TERRAIN_CALL(get_##name), TERRAIN_CALL(set_##name)
// The table is handed over without a length, so the null entry must stay last. The Tree and
// extension entries are spelled out because the macro puts the Terrain prefix on both names.
const InternalCallEntry kTerrainCalls[] = {
    TERRAIN_CALL(GetTerrainDataInternal),
    TERRAIN_CALL(get_activeTerrain),
    TERRAIN_CALL(get_activeTerrains),
    TERRAIN_CALL(CreateTerrainGameObject),
    TERRAIN_PROPERTY(terrainData),
    TERRAIN_PROPERTY(treeDistance),
    TERRAIN_PROPERTY(treeBillboardDistance),
    TERRAIN_PROPERTY(treeCrossFadeLength),
    TERRAIN_PROPERTY(treeMaximumFullLODCount),
    TERRAIN_PROPERTY(detailObjectDistance),
    TERRAIN_PROPERTY(detailObjectDensity),
    TERRAIN_PROPERTY(heightmapPixelError),
    TERRAIN_PROPERTY(heightmapMaximumLOD),
    TERRAIN_PROPERTY(basemapDistance),
    TERRAIN_PROPERTY(treeLODBiasMultiplier),
    TERRAIN_PROPERTY(lightmapIndex),
    TERRAIN_PROPERTY(realtimeLightmapIndex),
    TERRAIN_CALL(INTERNAL_get_lightmapScaleOffset),
    TERRAIN_CALL(INTERNAL_set_lightmapScaleOffset),
    TERRAIN_CALL(INTERNAL_get_realtimeLightmapScaleOffset),
    TERRAIN_CALL(INTERNAL_set_realtimeLightmapScaleOffset),
    TERRAIN_PROPERTY(castShadows),
    TERRAIN_PROPERTY(reflectionProbeUsage),
    TERRAIN_CALL(GetClosestReflectionProbesInternal),
    TERRAIN_PROPERTY(materialType),
    TERRAIN_PROPERTY(materialTemplate),
    TERRAIN_CALL(INTERNAL_get_legacySpecular),
    TERRAIN_CALL(INTERNAL_set_legacySpecular),
    TERRAIN_PROPERTY(legacyShininess),
    TERRAIN_PROPERTY(drawHeightmap),
    TERRAIN_PROPERTY(drawTreesAndFoliage),
    TERRAIN_PROPERTY(collectDetailPatches),
    TERRAIN_PROPERTY(editorRenderFlags),
    TERRAIN_CALL(INTERNAL_get_patchBoundsMultiplier),
    TERRAIN_CALL(INTERNAL_set_patchBoundsMultiplier),
    TERRAIN_CALL(Internal_GetSplatMaterialPropertyBlock),
    TERRAIN_CALL(SetSplatMaterialPropertyBlock),
    TERRAIN_CALL(SetNeighbors),
    TERRAIN_CALL(INTERNAL_CALL_SampleHeight),
    TERRAIN_CALL(INTERNAL_CALL_GetPosition),
    TERRAIN_CALL(ApplyDelayedHeightmapModification),
    TERRAIN_CALL(INTERNAL_CALL_AddTreeInstance),
    TERRAIN_CALL(INTERNAL_CALL_RemoveTrees),
    TERRAIN_CALL(Flush),
    {"TovanEngine.Tree::get_data", reinterpret_cast<const void*>(Tree_get_data)},
    {"TovanEngine.Tree::set_data", reinterpret_cast<const void*>(Tree_set_data)},
    {"TovanEngine.Tree::get_hasSpeedTreeWind", reinterpret_cast<const void*>(Tree_get_hasSpeedTreeWind)},
    {"TovanEngine.TerrainExtensions::INTERNAL_CALL_UpdateGIMaterialsForTerrain", reinterpret_cast<const void*>(TerrainExtensions_INTERNAL_CALL_UpdateGIMaterialsForTerrain)},
    {nullptr, nullptr},
};

// Uses the same macros, so these names also sit under TovanEngine.Terrain, but the pair can be
// fetched apart from the main table.
const InternalCallEntry kRenderingResourceCalls[] = {
    TERRAIN_PROPERTY(freeUnusedRenderingResources),
    {nullptr, nullptr},
};
#undef TERRAIN_PROPERTY
#undef TERRAIN_CALL
} // namespace

// The table has static storage, so the pointer stays valid and the caller must not free it.
const InternalCallEntry* GetTerrainInternalCalls() { return kTerrainCalls; }
const InternalCallEntry* GetTerrainRenderingResourceCalls() { return kRenderingResourceCalls; }

void RegisterTerrainInternalCalls()
{
    // This table is private to another source file and is reached through its getter; the other
    // two are in scope here.
    RegisterInternalCallBlock(GetTerrainDataInternalCalls());
    RegisterInternalCallBlock(kTerrainCalls);
    RegisterInternalCallBlock(kRenderingResourceCalls);
}
