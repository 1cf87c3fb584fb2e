// Script entries of TerrainData. Each resolves the managed terrain data first: a null or destroyed
// one raises NullReferenceException and does nothing else. The array calls check their rectangle
// and their array before any write, so a refused call leaves every sample as it was.
#include "Modules/Terrain/Bindings/TerrainBindings.h"
#include "Modules/Terrain/Bindings/TerrainScriptingClasses.h"
#include "Modules/Terrain/Bindings/TerrainScriptChecks.h"

#include <cstring>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Gives managed code access to a terrain data asset: its heightmap, detail layers, trees and
// texture layers. An instance entry resolves the asset through DataSelf, picks the heightmap or
// one of the three databases and forwards the call; the limit queries need no asset and return
// constants. Array reads check the rectangle, create a managed array of matching size and let the
// database fill it, while array writes also check the length before handing over a raw pointer.
// Prototype lists pass through converters, whereas tree instances are copied as raw memory. The
// null-terminated table at the end lists the entries for registration.
const char kHeightsOutOfBounds[] = "Trying to access out-of-bounds terrain height information.";

// Every instance entry goes through here first, even those that need nothing from the asset, so
// that all of them treat a dead object alike.
TerrainData& DataSelf(ScriptingObjectPtr self)
{
    TerrainData* data = self ? ObjectAs<TerrainData>(GetEngineObjectFromScriptingObject(self)) : nullptr;
    if (data == nullptr)
        RaiseNullException();
    // Reached only with a live object, because the raise above does not return.
    return *data;
}

// The lenient counterpart of DataSelf for arguments: a null reference becomes a null pointer
// instead of an exception.
template<class T>
T* ResolveAs(ScriptingObjectPtr managed)
{
    return managed ? ObjectAs<T>(GetEngineObjectFromScriptingObject(managed)) : nullptr;
}

// The limits take no self, so a script can ask for them before it has any terrain data. The
// setters below do not compare their values with them; they pass them on as given.
int32_t TerrainData_Internal_GetMaximumResolution() { return 34816; }
int32_t TerrainData_Internal_GetMinimumDetailResolutionPerPatch() { return 8; }
int32_t TerrainData_Internal_GetMaximumDetailResolutionPerPatch() { return 1000; }
int32_t TerrainData_Internal_GetMaximumDetailPatchCount() { return 10000; }
// The alphamap and the base map share one pair of constants, so a change to either constant moves
// the limit of both.
int32_t TerrainData_Internal_GetMinimumAlphamapResolution() { return kMinSplatResolution; }
int32_t TerrainData_Internal_GetMaximumAlphamapResolution() { return kMaxSplatResolution; }
int32_t TerrainData_Internal_GetMinimumBaseMapResolution() { return kMinSplatResolution; }
int32_t TerrainData_Internal_GetMaximumBaseMapResolution() { return kMaxSplatResolution; }

// "new TerrainData()": an empty asset bound to the managed object the script constructed.
void TerrainData_Internal_Create(ScriptingObjectPtr self)
{
    TerrainData* data = NewObject<TerrainData>(kMemBaseObject);
    // Defaults go in first and the heightmap is then set to resolution 0; in the other order the
    // reset could undo that.
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    // The wrapper is tied to the object before it awakes, so the managed and native sides already
    // know each other by then. With a null self the asset is still made, just without a wrapper.
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, data);
    data->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// The user is resolved leniently, so a null one reaches the asset as a null pointer; only a dead
// terrain data raises here.
bool TerrainData_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user) { return DataSelf(self).HasUser(ResolveAs<GameObject>(user)); }
void TerrainData_AddUser(ScriptingObjectPtr self, ScriptingObjectPtr user) { DataSelf(self).AddUser(ResolveAs<GameObject>(user)); }
void TerrainData_RemoveUser(ScriptingObjectPtr self, ScriptingObjectPtr user) { DataSelf(self).RemoveUser(ResolveAs<GameObject>(user)); }

int32_t TerrainData_get_heightmapWidth(ScriptingObjectPtr self) { return DataSelf(self).GetHeightmap().GetWidth(); }
// Height here means the number of samples along the grid's second axis, which the heightmap calls
// its depth, not an elevation.
int32_t TerrainData_get_heightmapHeight(ScriptingObjectPtr self) { return DataSelf(self).GetHeightmap().GetDepth(); }
// Reads the same value as heightmapWidth, so the one resolution stands for the width of the grid.
int32_t TerrainData_get_Internal_heightmapResolution(ScriptingObjectPtr self) { return DataSelf(self).GetHeightmap().GetWidth(); }
void TerrainData_set_Internal_heightmapResolution(ScriptingObjectPtr self, int32_t value) { DataSelf(self).GetHeightmap().SetResolution(value); }
void TerrainData_INTERNAL_get_heightmapScale(ScriptingObjectPtr self, Vector3f* value) { *value = DataSelf(self).GetHeightmap().GetScale(); }
void TerrainData_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value) { *value = DataSelf(self).GetHeightmap().GetSize(); }
void TerrainData_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value) { DataSelf(self).GetHeightmap().SetSize(*value); }
void TerrainData_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    // Takes the bounds of the whole terrain from a single patch: patch (0, 0) at the level equal
    // to the level count.
    const Heightmap& heightmap = DataSelf(self).GetHeightmap();
    *value = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
}
float TerrainData_get_thickness(ScriptingObjectPtr self) { return DataSelf(self).GetHeightmap().GetThickness(); }
void TerrainData_set_thickness(ScriptingObjectPtr self, float value) { DataSelf(self).GetHeightmap().SetThickness(value); }
// Takes whole sample indices, while the interpolated height, steepness and normal calls take float
// coordinates. None of them goes through the rectangle check used by the array calls.
float TerrainData_GetHeight(ScriptingObjectPtr self, int32_t x, int32_t y) { return DataSelf(self).GetHeightmap().GetHeight(x, y); }
float TerrainData_GetInterpolatedHeight(ScriptingObjectPtr self, float x, float y) { return DataSelf(self).GetHeightmap().GetInterpolatedHeight(x, y); }
float TerrainData_GetSteepness(ScriptingObjectPtr self, float x, float y) { return DataSelf(self).GetHeightmap().GetSteepness(x, y); }
void TerrainData_INTERNAL_CALL_GetInterpolatedNormal(ScriptingObjectPtr self, float x, float y, Vector3f* value)
{
    *value = DataSelf(self).GetHeightmap().GetInterpolatedNormal(x, y);
}
int32_t TerrainData_GetAdjustedSize(ScriptingObjectPtr self, int32_t size)
{
    // The calculation is static and needs no asset; this line only makes a dead object raise as it
    // does elsewhere.
    DataSelf(self);
    return Heightmap::GetAdjustedSize(size);
}

// Shared by reading and writing heights. On a grid 513 samples wide, x 500 with width 13 ends
// exactly at the edge and fits, while width 14 does not.
void CheckHeightRectangle(const Heightmap& heightmap, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!TerrainRectangleInside(x, y, width, height, heightmap.GetWidth(), heightmap.GetDepth()))
        RaiseArgumentException("%s", kHeightsOutOfBounds);
}

ScriptingArrayPtr TerrainData_GetHeights(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const Heightmap& heightmap = DataSelf(self).GetHeightmap();
    // Must come before the array is created, so that a refused rectangle never decides the size of
    // an allocation.
    CheckHeightRectangle(heightmap, x, y, width, height);
    // Rows come first, so a script indexes the result as [y, x]. With width 3 and height 2 the
    // array is [2, 3], and the sample at column 2 of row 1 is flat element 1 * 3 + 2 = 5.
    ScriptingArrayPtr heights = CreateScriptingArray2D(GetCommonScriptingClasses().Class(kCommonSingle), sizeof(float), height, width);
    // An empty rectangle gives an empty array, which has no element 0 to point at. The product is
    // taken in 64 bits because two 32-bit sizes can overflow an int.
    if (int64_t(width) * height > 0)
        heightmap.GetHeights(x, y, width, height, static_cast<float*>(GetScriptingArrayElementPtr(heights, 0, sizeof(float))), size_t(width) * size_t(height));
    return heights;
}

// The common body of both height setters; delayLOD is the only thing that differs between them.
void SetHeightsChecked(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr values, bool delayLOD)
{
    TerrainData& data = DataSelf(self);
    // Only reads the grid size, so a rectangle that is refused here has changed nothing.
    CheckHeightRectangle(data.GetHeightmap(), x, y, width, height);
    // Null is tested first, since there is no length to ask of a missing array. Only the total
    // element count is passed to the check, not the array's own dimensions; the final 1 is the
    // number of values per sample.
    if (values == nullptr || !TerrainArrayHolds(GetScriptingArrayLength(values), width, height, 1))
        RaiseArgumentException("%s", kHeightsOutOfBounds);
    // Comes after the checks, so a null array raises even for an empty rectangle. Leaving here
    // also skips the tree update, as no height has changed.
    if (int64_t(width) * height == 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    data.GetHeightmap().SetHeights(x, y, width, height, static_cast<const float*>(GetScriptingArrayElementPtr(values, 0, sizeof(float))), count, delayLOD);
    // The trees' positions depend on the ground, so they are worked out again after an edit. A
    // delayed edit skips this, which saves the cost over a run of edits but leaves the trees at
    // their old positions until RecalculateTreePositions or an undelayed edit runs.
    if (!delayLOD)
        data.GetTreeDatabase().RecalculateTreePositions();
}
// The immediate form: tree positions are up to date when it returns.
void TerrainData_Internal_SetHeights(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr values)
{
    SetHeightsChecked(self, x, y, width, height, values, false);
}
// The form for a series of edits; the script has to bring the trees up to date afterwards.
void TerrainData_Internal_SetHeightsDelayLOD(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr values)
{
    SetHeightsChecked(self, x, y, width, height, values, true);
}

// ---- Details --------------------------------------------------------------------------------------

#define DETAIL_FLOAT_CALLS(Name, Getter, Setter)                                                          \
    float TerrainData_get_##Name(ScriptingObjectPtr self) { return DataSelf(self).GetDetailDatabase().Getter(); } \
    void TerrainData_set_##Name(ScriptingObjectPtr self, float value) { DataSelf(self).GetDetailDatabase().Setter(value); }
// Each line makes a getter and a setter, and the table at the end lists the two separately, so a
// new value needs one line here and two there.
DETAIL_FLOAT_CALLS(wavingGrassStrength, GetWavingGrassStrength, SetWavingGrassStrength)
DETAIL_FLOAT_CALLS(wavingGrassAmount, GetWavingGrassAmount, SetWavingGrassAmount)
DETAIL_FLOAT_CALLS(wavingGrassSpeed, GetWavingGrassSpeed, SetWavingGrassSpeed)
#undef DETAIL_FLOAT_CALLS
void TerrainData_INTERNAL_get_wavingGrassTint(ScriptingObjectPtr self, ColorRGBAf* value) { *value = DataSelf(self).GetDetailDatabase().GetWavingGrassTint(); }
void TerrainData_INTERNAL_set_wavingGrassTint(ScriptingObjectPtr self, const ColorRGBAf* value) { DataSelf(self).GetDetailDatabase().SetWavingGrassTint(*value); }

// Width, height and resolution all read one number because the detail map is square; the rectangle
// check below relies on the same fact.
int32_t TerrainData_get_detailWidth(ScriptingObjectPtr self) { return DataSelf(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailHeight(ScriptingObjectPtr self) { return DataSelf(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailResolution(ScriptingObjectPtr self) { return DataSelf(self).GetDetailDatabase().GetResolution(); }
int32_t TerrainData_get_detailResolutionPerPatch(ScriptingObjectPtr self) { return DataSelf(self).GetDetailDatabase().GetResolutionPerPatch(); }
// Scripts give the resolution in samples, but the database is sized in patches, so this converts
// between the two.
void TerrainData_Internal_SetDetailResolution(ScriptingObjectPtr self, int32_t resolution, int32_t resolutionPerPatch)
{
    DetailDatabase& details = DataSelf(self).GetDetailDatabase();
    // The database takes a patch count; a resolution that is no whole number of patches rounds down.
    const int32_t patchCount = resolutionPerPatch > 0 ? resolution / resolutionPerPatch : 0;
    // A resolution of 1000 with 16 per patch gives 62 patches, hence 992 samples. A patch size of
    // zero or less gives a count of 0, which avoids the division by zero, and the size itself is
    // still passed on as given.
    details.SetDetailResolution(patchCount, resolutionPerPatch);
}
void TerrainData_ResetDirtyDetails(ScriptingObjectPtr self) { DataSelf(self).GetDetailDatabase().ResetDirtyDetails(); }
void TerrainData_RefreshPrototypes(ScriptingObjectPtr self)
{
    TerrainData& data = DataSelf(self);
    // Details and trees keep separate prototype lists, so both are refreshed; the texture layers
    // are not part of this call.
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}
ScriptingArrayPtr TerrainData_get_detailPrototypes(ScriptingObjectPtr self)
{
    // The managed prototypes are built by a converter, as the native ones cannot be copied across
    // as raw memory.
    return DetailPrototypesToScript(DataSelf(self).GetDetailDatabase().GetDetailPrototypes());
}
void TerrainData_set_detailPrototypes(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    DetailDatabase& details = DataSelf(self).GetDetailDatabase();
    // Conversion fills a local list and the database sees only the finished one, so it never holds
    // a half-converted set.
    dynamic_array<DetailPrototype> converted(kMemTerrain);
    DetailPrototypesFromScript(values, converted);
    details.SetDetailPrototypes(converted);
}
void TerrainData_RemoveDetailPrototype(ScriptingObjectPtr self, int32_t)
{
    // The prototype index is ignored. A dead object raises first; a live one only gets the error
    // logged, and its prototypes stay as they were.
    DataSelf(self);
    ErrorString("only implemented in editor");
}

void CheckDetailRectangle(const DetailDatabase& details, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // One resolution limits both axes. It is read on every call, so the check follows a changed
    // detail resolution.
    const int32_t resolution = details.GetResolution();
    if (!TerrainRectangleInside(x, y, width, height, resolution, resolution))
        RaiseArgumentException("Invalid argument for the detail layer rectangle");
}

ScriptingArrayPtr TerrainData_GetSupportedLayers(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const DetailDatabase& details = DataSelf(self).GetDetailDatabase();
    CheckDetailRectangle(details, x, y, width, height);
    // The first pass has no buffer and only counts; the second fills an array of exactly that
    // size. The layers must not change between the two, or the array would no longer match what is
    // written.
    const int32_t count = details.GetSupportedLayers(x, y, width, height, nullptr);
    ScriptingArrayPtr layers = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonInt32), sizeof(int32_t), count);
    // With no supported layer the script gets an empty array, and the second pass, which needs a
    // first element, is skipped.
    if (count > 0)
        details.GetSupportedLayers(x, y, width, height, static_cast<int32_t*>(GetScriptingArrayElementPtr(layers, 0, sizeof(int32_t))));
    return layers;
}

ScriptingArrayPtr TerrainData_GetDetailLayer(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t layer)
{
    const DetailDatabase& details = DataSelf(self).GetDetailDatabase();
    CheckDetailRectangle(details, x, y, width, height);
    // Laid out like the heights, as [y, x], but with one 32-bit integer per sample.
    ScriptingArrayPtr values = CreateScriptingArray2D(GetCommonScriptingClasses().Class(kCommonInt32), sizeof(int32_t), height, width);
    // The casts depend on the rectangle check above: a negative size would turn into a huge count.
    const size_t count = size_t(width) * size_t(height);
    if (count > 0)
        details.GetLayer(x, y, width, height, layer, static_cast<int32_t*>(GetScriptingArrayElementPtr(values, 0, sizeof(int32_t))), count);
    return values;
}

void TerrainData_Internal_SetDetailLayer(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t layer, ScriptingArrayPtr values)
{
    DetailDatabase& details = DataSelf(self).GetDetailDatabase();
    CheckDetailRectangle(details, x, y, width, height);
    // Both refusals, for the rectangle and for the array, come before the first write, so the
    // layer is then unchanged.
    if (values == nullptr || !TerrainArrayHolds(GetScriptingArrayLength(values), width, height, 1))
        RaiseArgumentException("Invalid argument for the detail layer rectangle");
    const size_t count = size_t(width) * size_t(height);
    // An empty rectangle is accepted and writes nothing, since the array may have no first element
    // to read from.
    if (count > 0)
        details.SetLayer(x, y, width, height, layer, static_cast<const int32_t*>(GetScriptingArrayElementPtr(values, 0, sizeof(int32_t))), count);
}

ScriptingArrayPtr TerrainData_get_treePrototypes(ScriptingObjectPtr self)
{
    return TreePrototypesToScript(DataSelf(self).GetTreeDatabase().GetPrototypes());
}

void TerrainData_set_treePrototypes(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    TreeDatabase& trees = DataSelf(self).GetTreeDatabase();
    // The same pattern as for the detail prototypes: convert into a local list, then replace the
    // database's list in one step.
    dynamic_array<TreePrototype> converted(kMemTerrain);
    TreePrototypesFromScript(values, converted);
    trees.SetTreePrototypes(converted);
}

// ---- Trees ----------------------------------------------------------------------------------------

static_assert(sizeof(TreeInstance) == 40, "the managed tree instance is ten 32-bit words");

ScriptingArrayPtr TerrainData_get_treeInstances(ScriptingObjectPtr self)
{
    // A reference to the live list, so the only copy made is the one into the managed array.
    const dynamic_array<TreeInstance>& instances = DataSelf(self).GetTreeDatabase().GetInstances();
    // The trees are stored in the array as whole structs of 40 bytes, so three trees take 120
    // bytes. Changes a script makes to the array do not reach the terrain until it is assigned
    // back.
    ScriptingArrayPtr array = CreateScriptingArray(GetTerrainScriptingClass(kTerrainClassTreeInstance), sizeof(TreeInstance), int32_t(instances.size()));
    // One block copy is enough because the native struct and the managed one share a layout; the
    // size assertion above guards that, and a field added on one side alone would break it.
    if (!instances.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(TreeInstance)), instances.data(), instances.size() * sizeof(TreeInstance));
    return array;
}

void TerrainData_set_treeInstances(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    TreeDatabase& trees = DataSelf(self).GetTreeDatabase();
    // Raised before the list is touched, so the existing trees survive. Assigning null is not a
    // way to clear them; an empty array is.
    if (values == nullptr)
        RaiseNullReferenceException("(null)");
    const int32_t count = GetScriptingArrayLength(values);
    // Writes straight into the database's own list, with no temporary as there is for the
    // prototypes.
    dynamic_array<TreeInstance>& instances = trees.GetInstances();
    // The elements can stay uninitialised because the copy below overwrites every one of them. A
    // count of 0 simply empties the list.
    instances.resize_uninitialized(size_t(count));
    if (count > 0)
        std::memcpy(instances.data(), GetScriptingArrayElementPtr(values, 0, sizeof(TreeInstance)), size_t(count) * sizeof(TreeInstance));
    // Has to follow the copy, when the list already holds the new trees. It also runs for an empty
    // array, so the database learns of a removal as well.
    trees.SetTreeInstances();
}

// Gives the count without building a managed array, which makes it much cheaper than reading
// treeInstances for its length.
int32_t TerrainData_get_treeInstanceCount(ScriptingObjectPtr self) { return int32_t(DataSelf(self).GetTreeDatabase().GetInstances().size()); }

const TreeInstance& CheckedTreeInstance(TreeDatabase& trees, int32_t index)
{
    // With five trees, 0 to 4 pass, while -1 and 5 raise. The sign is tested before the cast,
    // which would turn a negative index into a huge one.
    if (index < 0 || size_t(index) >= trees.GetInstances().size())
        RaiseIndexOutOfRangeException("index");
    // The reference points into the list, so it must not be kept across anything that resizes it,
    // such as adding or removing trees.
    return trees.GetInstances()[size_t(index)];
}

void TerrainData_INTERNAL_CALL_GetTreeInstance(ScriptingObjectPtr self, int32_t index, TreeInstance* value)
{
    *value = CheckedTreeInstance(DataSelf(self).GetTreeDatabase(), index);
}

void TerrainData_INTERNAL_CALL_SetTreeInstance(ScriptingObjectPtr self, int32_t index, const TreeInstance* value)
{
    // The whole asset is kept in a local, since both its tree database and its own change notice
    // are needed below.
    TerrainData& data = DataSelf(self);
    const TreeInstance& current = CheckedTreeInstance(data.GetTreeDatabase(), index);
    // The field named index is the tree's prototype, not its place in the list, which is the
    // parameter of that name. This call may change a tree's other values but not its kind.
    if (value->index != current.index)
        RaiseArgumentException("Cannot change the tree prototype.");
    // An exact comparison, component by component: the slightest rounding difference is refused. A
    // script should read the instance, edit the other fields and write it back with the position
    // untouched.
    if (value->position.x != current.position.x || value->position.y != current.position.y || value->position.z != current.position.z)
        RaiseArgumentException("Cannot change the tree position.");
    // Both checks are done by now, so a refused instance leaves the stored tree as it was.
    data.GetTreeDatabase().SetTreeInstance(index, *value);
    // Sent after the store, so whoever reacts to it reads the new values. It names the one tree
    // that changed, not the whole list.
    data.NotifyTreeInstanceChanged(index);
}

void TerrainData_AddTree(ScriptingObjectPtr self, const TreeInstance* value) { DataSelf(self).GetTreeDatabase().AddTree(*value); }
int32_t TerrainData_INTERNAL_CALL_RemoveTrees(ScriptingObjectPtr self, const Vector2f* position, float radius, int32_t prototype)
{
    // Hands the database's integer result back to the script, unlike the terrain component's call
    // of the same name.
    return DataSelf(self).GetTreeDatabase().RemoveTrees(position->x, position->y, radius, prototype);
}
// Lets a script do the step that delayed height edits leave out, once at the end of a series.
void TerrainData_RecalculateTreePositions(ScriptingObjectPtr self) { DataSelf(self).GetTreeDatabase().RecalculateTreePositions(); }
bool TerrainData_NeedUpgradeScaledTreePrototypes(ScriptingObjectPtr self) { return DataSelf(self).GetTreeDatabase().NeedUpgradeScaledTreePrototypes(); }
void TerrainData_UpgradeScaledTreePrototype(ScriptingObjectPtr self) { DataSelf(self).GetTreeDatabase().UpgradeScaledTreePrototype(); }
void TerrainData_RemoveTreePrototype(ScriptingObjectPtr self, int32_t)
{
    // Behaves like RemoveDetailPrototype: a dead object raises, a live one only logs the error and
    // keeps its prototypes.
    DataSelf(self);
    ErrorString("only implemented in editor");
}

// ---- Texture layers -------------------------------------------------------------------------------

int32_t TerrainData_get_alphamapLayers(ScriptingObjectPtr self) { return DataSelf(self).GetSplatDatabase().GetLayerCount(); }
// The same number as the integer getter below, returned as a float. The two types are not
// interchangeable across the script boundary, so each entry must keep its own.
float TerrainData_GetAlphamapResolutionInternal(ScriptingObjectPtr self) { return float(DataSelf(self).GetSplatDatabase().GetAlphamapResolution()); }
int32_t TerrainData_get_Internal_alphamapResolution(ScriptingObjectPtr self) { return DataSelf(self).GetSplatDatabase().GetAlphamapResolution(); }
void TerrainData_set_Internal_alphamapResolution(ScriptingObjectPtr self, int32_t value) { DataSelf(self).GetSplatDatabase().SetAlphamapResolution(value); }
int32_t TerrainData_get_Internal_baseMapResolution(ScriptingObjectPtr self) { return DataSelf(self).GetSplatDatabase().GetBaseMapResolution(); }
void TerrainData_set_Internal_baseMapResolution(ScriptingObjectPtr self, int32_t value) { DataSelf(self).GetSplatDatabase().SetBaseMapResolution(value); }

void CheckAlphamapArguments(const SplatDatabase& splats, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The alphamap is square, so one resolution limits both axes.
    const int32_t resolution = splats.GetAlphamapResolution();
    // The read and the write share this check, so a bad rectangle gives the same message from
    // either.
    if (!TerrainRectangleInside(x, y, width, height, resolution, resolution))
        RaiseArgumentException("Invalid argument for GetAlphaMaps");
}

ScriptingArrayPtr TerrainData_GetAlphamaps(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SplatDatabase& splats = DataSelf(self).GetSplatDatabase();
    CheckAlphamapArguments(splats, x, y, width, height);
    // Read once, so that the array's last dimension and the element count below cannot disagree.
    const int32_t layers = splats.GetLayerCount();
    // Indexed as [y, x, layer], so the weights of one sample lie side by side. With width 4 and 3
    // layers, layer 1 of column 2 in row 1 is flat element (1 * 4 + 2) * 3 + 1 = 19.
    ScriptingArrayPtr maps = CreateScriptingArray3D(GetCommonScriptingClasses().Class(kCommonSingle), sizeof(float), height, width, layers);
    const size_t count = size_t(width) * size_t(height) * size_t(layers);
    // The count is also 0 when the terrain has no texture layers; the script then gets an array
    // whose last dimension is 0.
    if (count > 0)
        splats.GetAlphamaps(x, y, width, height, static_cast<float*>(GetScriptingArrayElementPtr(maps, 0, sizeof(float))), count);
    return maps;
}

void TerrainData_Internal_SetAlphamaps(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr values)
{
    SplatDatabase& splats = DataSelf(self).GetSplatDatabase();
    CheckAlphamapArguments(splats, x, y, width, height);
    const int32_t layers = splats.GetLayerCount();
    // The array has to cover every layer of every sample: a 2 by 2 rectangle with 3 layers takes
    // 12 floats. There is no way to write a single layer through this call.
    if (values == nullptr || !TerrainArrayHolds(GetScriptingArrayLength(values), width, height, layers))
        RaiseArgumentException("Invalid argument for SetAlphaMaps");
    const size_t count = size_t(width) * size_t(height) * size_t(layers);
    // Skips the write for an empty rectangle or a terrain without layers, both of which are
    // accepted silently.
    if (count > 0)
        splats.SetAlphamaps(x, y, width, height, static_cast<const float*>(GetScriptingArrayElementPtr(values, 0, sizeof(float))), count);
}

void TerrainData_RecalculateBasemapIfDirty(ScriptingObjectPtr self) { DataSelf(self).GetSplatDatabase().RecalculateBasemapIfDirty(); }
// Sets or clears the mark that RecalculateBasemapIfDirty goes by, so a script can put off the
// rebuild or cancel it.
void TerrainData_SetBasemapDirty(ScriptingObjectPtr self, bool dirty) { DataSelf(self).GetSplatDatabase().SetBasemapDirty(dirty); }
ScriptingObjectPtr TerrainData_GetAlphamapTexture(ScriptingObjectPtr self, int32_t index)
{
    // The texture is returned through its managed wrapper, so the script gets the terrain's own
    // texture and not a copy of its pixels.
    return GetScriptingWrapper(DataSelf(self).GetSplatDatabase().GetAlphamapTexture(index));
}
int32_t TerrainData_get_alphamapTextureCount(ScriptingObjectPtr self) { return DataSelf(self).GetSplatDatabase().GetAlphamapTextureCount(); }

ScriptingArrayPtr TerrainData_get_splatPrototypes(ScriptingObjectPtr self)
{
    return SplatPrototypesToScript(DataSelf(self).GetSplatDatabase().GetSplatPrototypes());
}

void TerrainData_set_splatPrototypes(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    // The asset is resolved before the conversion, so a dead object raises before any prototype is
    // read.
    SplatDatabase& splats = DataSelf(self).GetSplatDatabase();
    dynamic_array<SplatPrototype> converted(kMemTerrain);
    SplatPrototypesFromScript(values, converted);
    // Replaces the whole list; to change one layer, a script reads the array, edits it and assigns
    // it back.
    splats.SetSplatPrototypes(converted);
}

// Adds the TerrainData prefix to both the script name and the function, so an entry such as
// HasUser must match TerrainData_HasUser or the build fails. The cast hides parameter and return
// types, which therefore have to agree with the managed declarations by hand.
#define TERRAIN_DATA_CALL(name) {"TovanEngine.TerrainData::" #name, reinterpret_cast<const void*>(TerrainData_##name)}
// A function above stays out of scripts' reach until it is listed here. New entries go before the
// null pair, which marks the end for code that gets only the pointer.
const InternalCallEntry kTerrainDataCalls[] = {
    TERRAIN_DATA_CALL(Internal_GetMaximumResolution),
    TERRAIN_DATA_CALL(Internal_GetMinimumDetailResolutionPerPatch),
    TERRAIN_DATA_CALL(Internal_GetMaximumDetailResolutionPerPatch),
    TERRAIN_DATA_CALL(Internal_GetMaximumDetailPatchCount),
    TERRAIN_DATA_CALL(Internal_GetMinimumAlphamapResolution),
    TERRAIN_DATA_CALL(Internal_GetMaximumAlphamapResolution),
    TERRAIN_DATA_CALL(Internal_GetMinimumBaseMapResolution),
    TERRAIN_DATA_CALL(Internal_GetMaximumBaseMapResolution),
    TERRAIN_DATA_CALL(Internal_Create),
    TERRAIN_DATA_CALL(HasUser),
    TERRAIN_DATA_CALL(AddUser),
    TERRAIN_DATA_CALL(RemoveUser),
    TERRAIN_DATA_CALL(get_heightmapWidth),
    TERRAIN_DATA_CALL(get_heightmapHeight),
    TERRAIN_DATA_CALL(get_Internal_heightmapResolution),
    TERRAIN_DATA_CALL(set_Internal_heightmapResolution),
    TERRAIN_DATA_CALL(INTERNAL_get_heightmapScale),
    TERRAIN_DATA_CALL(INTERNAL_get_size),
    TERRAIN_DATA_CALL(INTERNAL_set_size),
    TERRAIN_DATA_CALL(INTERNAL_get_bounds),
    TERRAIN_DATA_CALL(get_thickness),
    TERRAIN_DATA_CALL(set_thickness),
    TERRAIN_DATA_CALL(GetHeight),
    TERRAIN_DATA_CALL(GetInterpolatedHeight),
    TERRAIN_DATA_CALL(GetSteepness),
    TERRAIN_DATA_CALL(INTERNAL_CALL_GetInterpolatedNormal),
    TERRAIN_DATA_CALL(GetAdjustedSize),
    TERRAIN_DATA_CALL(GetHeights),
    TERRAIN_DATA_CALL(Internal_SetHeights),
    TERRAIN_DATA_CALL(Internal_SetHeightsDelayLOD),
    TERRAIN_DATA_CALL(get_wavingGrassStrength),
    TERRAIN_DATA_CALL(set_wavingGrassStrength),
    TERRAIN_DATA_CALL(get_wavingGrassAmount),
    TERRAIN_DATA_CALL(set_wavingGrassAmount),
    TERRAIN_DATA_CALL(get_wavingGrassSpeed),
    TERRAIN_DATA_CALL(set_wavingGrassSpeed),
    TERRAIN_DATA_CALL(INTERNAL_get_wavingGrassTint),
    TERRAIN_DATA_CALL(INTERNAL_set_wavingGrassTint),
    TERRAIN_DATA_CALL(get_detailWidth),
    TERRAIN_DATA_CALL(get_detailHeight),
    TERRAIN_DATA_CALL(get_detailResolution),
    TERRAIN_DATA_CALL(get_detailResolutionPerPatch),
    TERRAIN_DATA_CALL(Internal_SetDetailResolution),
    TERRAIN_DATA_CALL(ResetDirtyDetails),
    TERRAIN_DATA_CALL(RefreshPrototypes),
    TERRAIN_DATA_CALL(get_detailPrototypes),
    TERRAIN_DATA_CALL(set_detailPrototypes),
    TERRAIN_DATA_CALL(RemoveDetailPrototype),
    TERRAIN_DATA_CALL(GetSupportedLayers),
    TERRAIN_DATA_CALL(GetDetailLayer),
    TERRAIN_DATA_CALL(Internal_SetDetailLayer),
    TERRAIN_DATA_CALL(get_treeInstances),
    TERRAIN_DATA_CALL(set_treeInstances),
    TERRAIN_DATA_CALL(get_treeInstanceCount),
    TERRAIN_DATA_CALL(INTERNAL_CALL_GetTreeInstance),
    TERRAIN_DATA_CALL(INTERNAL_CALL_SetTreeInstance),
    TERRAIN_DATA_CALL(AddTree),
    TERRAIN_DATA_CALL(INTERNAL_CALL_RemoveTrees),
    TERRAIN_DATA_CALL(get_treePrototypes),
    TERRAIN_DATA_CALL(set_treePrototypes),
    TERRAIN_DATA_CALL(RemoveTreePrototype),
    TERRAIN_DATA_CALL(RecalculateTreePositions),
    TERRAIN_DATA_CALL(NeedUpgradeScaledTreePrototypes),
    TERRAIN_DATA_CALL(UpgradeScaledTreePrototype),
    TERRAIN_DATA_CALL(get_alphamapLayers),
    TERRAIN_DATA_CALL(GetAlphamapResolutionInternal),
    TERRAIN_DATA_CALL(get_Internal_alphamapResolution),
    TERRAIN_DATA_CALL(set_Internal_alphamapResolution),
    TERRAIN_DATA_CALL(get_Internal_baseMapResolution),
    TERRAIN_DATA_CALL(set_Internal_baseMapResolution),
    TERRAIN_DATA_CALL(GetAlphamaps),
    TERRAIN_DATA_CALL(Internal_SetAlphamaps),
    TERRAIN_DATA_CALL(RecalculateBasemapIfDirty),
    TERRAIN_DATA_CALL(SetBasemapDirty),
    TERRAIN_DATA_CALL(GetAlphamapTexture),
    TERRAIN_DATA_CALL(get_alphamapTextureCount),
    TERRAIN_DATA_CALL(get_splatPrototypes),
    TERRAIN_DATA_CALL(set_splatPrototypes),
    {nullptr, nullptr},
};
#undef TERRAIN_DATA_CALL
} // namespace

// The table itself has internal linkage, so this is how the registration code in the component
// bindings reaches it.
const InternalCallEntry* GetTerrainDataInternalCalls() { return kTerrainDataCalls; }
