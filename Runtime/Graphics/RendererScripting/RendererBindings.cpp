// Script calls of Renderer: materials, lightmapping, probes, sorting, shadows, static batching and
// the renderer's property block. Every call resolves its receiver first (a null or destroyed
// renderer raises a NullReferenceException with an empty message) and raises before it allocates,
// since raising unwinds past native frames.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Exposes a renderer's state to scripts, with each call turning the wrapper into a native renderer
// and forwarding to it. References to other objects, such as shared materials, probe anchors and
// batch roots, are passed as instance ids and turned back into wrappers when read. Vectors,
// matrices and boxes are exchanged through pointers, and flags as bytes of 0 or 1. Reading the
// material or materials property changes the renderer, since it puts private copies in the slots,
// whereas the shared variants only report what is there. The functions become reachable from
// scripts once the table at the end is registered.
Renderer& RendererReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    // The type test guards the unchecked cast below, so a wrapper of some other engine object
    // raises as a null one does.
    if (object == nullptr || !object->Is<Renderer>())
        RaiseNullException();
    return static_cast<Renderer&>(*object);
}

// Element class for the arrays returned by the two material list getters.
ScriptingClassPtr MaterialClass()
{
    return GetScriptingClassForType(Material::GetTypeStatic());
}

// ---- Materials ------------------------------------------------------------------------------------

// The renderer's own copy of the material at index, stored back in its slot so the next request
// answers the same copy.
Material* InstantiatedMaterial(Renderer& renderer, int32_t index)
{
    // Goes from the slot's material reference to the object through its instance id, since the
    // instantiation below works on the Material itself.
    Material* shared = PPtr<Material>::FromInstanceID(renderer.GetMaterial(index).GetInstanceID());
    Material* own = Material::GetInstantiatedMaterial(shared, &renderer, false);
    // The slot is written only when a different material came back. If the slot already holds the
    // renderer's copy, own equals shared and nothing is stored, which is what makes repeated reads
    // stable.
    if (own != nullptr && own != shared)
    {
        // The slot must exist before it is written. With no materials and index 0, the count goes
        // from 0 to 1 and the copy lands in slot 0.
        if (renderer.GetMaterialCount() <= index)
            renderer.SetMaterialCount(index + 1);
        renderer.SetMaterial(MaterialReference::FromInstanceID(own->GetInstanceID()), index);
    }
    return own;
}

ScriptingObjectPtr Renderer_get_material(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(InstantiatedMaterial(RendererReceiver(self), 0));
}

// Every slot is instantiated, so after this call the renderer no longer draws with the shared
// materials wherever a copy was made. The sharedMaterials getter avoids that.
ScriptingArrayPtr Renderer_get_materials(ScriptingObjectPtr self)
{
    Renderer& renderer = RendererReceiver(self);
    // The count is read once and sizes the array. Since the loop stays below it, the helper finds
    // each slot present and has no reason to grow the list.
    const int32_t count = renderer.GetMaterialCount();
    ScriptingArrayPtr result = CreateScriptingArray(MaterialClass(), int32_t(sizeof(void*)), count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(result, i, GetScriptingWrapper(InstantiatedMaterial(renderer, i)));
    return result;
}

// Sets the first slot only; a renderer without materials gets a list of one.
void Renderer_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer& renderer = RendererReceiver(self);
    // Grows only an empty list. A renderer with three materials keeps slots 1 and 2 as they are.
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    // Stores the id of whatever object was passed; its type is not tested here.
    renderer.SetMaterial(MaterialReference::FromInstanceID(GetInstanceIDFromScriptingObject(material)), 0);
}

ScriptingObjectPtr Renderer_get_sharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = RendererReceiver(self);
    // Without this test an empty renderer would be asked for slot 0, which it does not have.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return InstanceIDToScriptingObject(renderer.GetMaterial(0).GetInstanceID());
}

// Works from the ids in the slots and makes no copies, so reading the list leaves the renderer
// unchanged.
ScriptingArrayPtr Renderer_get_sharedMaterials(ScriptingObjectPtr self)
{
    Renderer& renderer = RendererReceiver(self);
    const int32_t count = renderer.GetMaterialCount();
    ScriptingArrayPtr result = CreateScriptingArray(MaterialClass(), int32_t(sizeof(void*)), count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(result, i, InstanceIDToScriptingObject(renderer.GetMaterial(i).GetInstanceID()));
    return result;
}

void Renderer_set_sharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    // The array is tested before the receiver, so a null array given to a destroyed renderer
    // reports the array message.
    if (materials == nullptr)
        RaiseNullReferenceException("material array is null");
    Renderer& renderer = RendererReceiver(self);
    const int32_t count = GetScriptingArrayLength(materials);
    // The count is set first so that every index written below exists. Assigning two materials to
    // a renderer with four leaves two slots, and an empty array leaves none.
    renderer.SetMaterialCount(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Elements are taken by id in array order, so the same material may fill several slots.
        const InstanceID id = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(materials, i));
        renderer.SetMaterial(MaterialReference::FromInstanceID(id), i);
    }
}

// ---- Property block -------------------------------------------------------------------------------

void Renderer_SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr block)
{
    Renderer& renderer = RendererReceiver(self);
    ShaderPropertySheet* sheet = GetPropertyBlockSheet(block);
    // A null block is the way scripts remove the override, so it clears instead of raising. A
    // block that was already disposed has no sheet either and ends up here too.
    if (sheet == nullptr)
    {
        renderer.ClearPropertyBlock();
        return;
    }
    // The hash is brought up to date before the sheet is handed over, because the setters that
    // fill a block do not compute it themselves.
    sheet->ComputeHash();
    renderer.SetPropertyBlock(*sheet);
}

// Overwrites the caller's block with the renderer's properties. The destination is tested before
// the receiver, so a missing block is reported first.
void Renderer_GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr dest)
{
    ShaderPropertySheet* destination = GetPropertyBlockSheet(dest);
    if (destination == nullptr)
        RaiseNullReferenceException("dest property block is null");
    Renderer& renderer = RendererReceiver(self);
    // The renderer keeps its override in its transform info, and the pointer is null while none is
    // set.
    const ShaderPropertySheet* own = renderer.GetTransformInfo().customProperties;
    // Without an override the destination is cleared, so values left from an earlier use of the
    // block cannot pass for the renderer's own. With one, the contents are copied, and later edits
    // of the block need SetPropertyBlock to reach the renderer.
    if (own != nullptr)
        destination->CopyFrom(*own);
    else
        destination->Clear(true);
}

// ---- Lightmapping ---------------------------------------------------------------------------------

int32_t Renderer_get_lightmapIndex(ScriptingObjectPtr self) { return RendererReceiver(self).GetLightmapIndex(kBakedLightmap); }
// Baked and realtime lightmaps share the same native accessors and differ only in the constant
// passed. The wrong constant would compile and silently change the other lightmap.
void Renderer_set_lightmapIndex(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetLightmapIndex(value, kBakedLightmap); }
int32_t Renderer_get_realtimeLightmapIndex(ScriptingObjectPtr self) { return RendererReceiver(self).GetLightmapIndex(kRealtimeLightmap); }
void Renderer_set_realtimeLightmapIndex(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetLightmapIndex(value, kRealtimeLightmap); }

void Renderer_get_lightmapScaleOffset(ScriptingObjectPtr self, Vector4f* out)
{
    Renderer& renderer = RendererReceiver(self);
    // Tested after the receiver, so a destroyed renderer is reported ahead of a null output
    // pointer.
    RaiseNullReferenceIfNull(out);
    *out = renderer.GetLightmapScaleOffset(kBakedLightmap);
}

void Renderer_get_realtimeLightmapScaleOffset(ScriptingObjectPtr self, Vector4f* out)
{
    Renderer& renderer = RendererReceiver(self);
    RaiseNullReferenceIfNull(out);
    *out = renderer.GetLightmapScaleOffset(kRealtimeLightmap);
}

// A static batch has its lightmap scale and offset baked into its UVs: the new value is stored
// all the same, with a warning that it will not show.
void Renderer_set_lightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Renderer& renderer = RendererReceiver(self);
    RaiseNullReferenceIfNull(value);
    // Only warns: control falls through to the store below in both cases. The renderer's id goes
    // along with the message so that the log entry refers to the object.
    if (renderer.IsPartOfStaticBatch())
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(),
                     "The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. "
                     "The scale and offset is already burnt into the lightmapping UVs in the static batch.",
                     renderer.GetName());
    renderer.SetLightmapScaleOffset(*value, kBakedLightmap);
}

// Has no static batch warning, because the message above concerns only the baked values.
void Renderer_set_realtimeLightmapScaleOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Renderer& renderer = RendererReceiver(self);
    RaiseNullReferenceIfNull(value);
    renderer.SetLightmapScaleOffset(*value, kRealtimeLightmap);
}

// ---- Flags, probes and shadows --------------------------------------------------------------------

uint8_t Renderer_get_enabled(ScriptingObjectPtr self) { return RendererReceiver(self).GetEnabled() ? 1 : 0; }
// Script booleans arrive as a byte, and any value other than 0 counts as true.
void Renderer_set_enabled(ScriptingObjectPtr self, uint8_t value) { RendererReceiver(self).SetEnabled(value != 0); }
uint8_t Renderer_get_isVisible(ScriptingObjectPtr self) { return RendererReceiver(self).IsVisibleInScene() ? 1 : 0; }
int32_t Renderer_get_lightProbeUsage(ScriptingObjectPtr self) { return RendererReceiver(self).GetLightProbeUsage(); }
// The mask keeps the low two bits, so the stored mode is always 0 to 3. A value of 5 becomes 1 and
// -1 becomes 3; nothing is raised for values out of range. The other mode setters below do the
// same.
void Renderer_set_lightProbeUsage(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetLightProbeUsage(uint8_t(value & 3)); }
int32_t Renderer_get_reflectionProbeUsage(ScriptingObjectPtr self) { return RendererReceiver(self).GetReflectionProbeUsage(); }
void Renderer_set_reflectionProbeUsage(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetReflectionProbeUsage(uint8_t(value & 3)); }
uint8_t Renderer_get_receiveShadows(ScriptingObjectPtr self) { return RendererReceiver(self).GetReceiveShadows() ? 1 : 0; }
void Renderer_set_receiveShadows(ScriptingObjectPtr self, uint8_t value) { RendererReceiver(self).SetReceiveShadows(value != 0); }
int32_t Renderer_get_shadowCastingMode(ScriptingObjectPtr self) { return RendererReceiver(self).GetCastShadows(); }
void Renderer_set_shadowCastingMode(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetCastShadows(uint8_t(value & 3)); }
int32_t Renderer_get_motionVectorGenerationMode(ScriptingObjectPtr self) { return RendererReceiver(self).GetMotionVectors(); }
void Renderer_set_motionVectorGenerationMode(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetMotionVectors(uint8_t(value & 3)); }
uint8_t Renderer_get_allowOcclusionWhenDynamic(ScriptingObjectPtr self) { return RendererReceiver(self).GetDynamicOccludee() ? 1 : 0; }
void Renderer_set_allowOcclusionWhenDynamic(ScriptingObjectPtr self, uint8_t value) { RendererReceiver(self).SetDynamicOccludee(value != 0); }

ScriptingObjectPtr Renderer_get_probeAnchor(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(RendererReceiver(self).GetProbeAnchor()); }
// The anchor is kept as an instance id, and the getter looks the object up again on each read.
void Renderer_set_probeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr anchor)
{
    RendererReceiver(self).SetProbeAnchor(GetInstanceIDFromScriptingObject(anchor));
}
ScriptingObjectPtr Renderer_get_lightProbeProxyVolumeOverride(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(RendererReceiver(self).GetLightProbeVolumeOverride());
}
// Takes a game object, not the volume component, and stores its id without testing the type.
void Renderer_set_lightProbeProxyVolumeOverride(ScriptingObjectPtr self, ScriptingObjectPtr gameObject)
{
    RendererReceiver(self).SetLightProbeVolumeOverride(GetInstanceIDFromScriptingObject(gameObject));
}

// ---- Sorting and static batching ------------------------------------------------------------------

int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self) { return RendererReceiver(self).GetSortingOrder(); }
// Orders are 16 bits: wider values wrap, as they do when stored.
void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t value) { RendererReceiver(self).SetSortingOrder(int16_t(uint16_t(uint32_t(value)))); }
int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self) { return RendererReceiver(self).GetSortingLayerID(); }
void Renderer_set_sortingLayerID(ScriptingObjectPtr self, int32_t id) { RendererReceiver(self).SetSortingLayerID(id); }
// The receiver is resolved before the text is converted: a raise skips native destructors, so one
// that came after the conversion would leave the text's storage behind.
void Renderer_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Renderer& renderer = RendererReceiver(self);
    // Keeps the converted characters alive for the call below, which receives only a pointer to
    // them.
    ScriptingStringArgumentText text(name);
    renderer.SetSortingLayerName(text.c_str());
}
ScriptingStringPtr Renderer_get_sortingLayerName(ScriptingObjectPtr self)
{
    Renderer& renderer = RendererReceiver(self);
    TagManager* tags = GetTagManager();
    // The name is looked up from the renderer's layer value, not from the id that sortingLayerID
    // reports. Without a tag manager the script gets an empty string instead of null.
    return CreateScriptingStringFromEngineString(tags != nullptr ? tags->GetSortingLayerNameFromValue(renderer.GetSortingLayer()) : core::string());
}
// The sorting group getters have no setter in the table, so scripts can only read these values.
int32_t Renderer_get_sortingGroupID(ScriptingObjectPtr self) { return int32_t(RendererReceiver(self).GetSortingGroupIndex()); }
int32_t Renderer_get_sortingGroupOrder(ScriptingObjectPtr self) { return int32_t(RendererReceiver(self).GetSortingGroupOrder()); }

uint8_t Renderer_get_isPartOfStaticBatch(ScriptingObjectPtr self) { return RendererReceiver(self).IsPartOfStaticBatch() ? 1 : 0; }
// Both numbers are cut to 16 bits without a check, so callers must keep them within 0 to 65535;
// 65537 would arrive as 1.
void Renderer_SetStaticBatchInfo(ScriptingObjectPtr self, int32_t firstSubMesh, int32_t subMeshCount)
{
    RendererReceiver(self).SetStaticBatchInfo(uint16_t(firstSubMesh), uint16_t(subMeshCount));
}
ScriptingObjectPtr Renderer_get_staticBatchRootTransform(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(RendererReceiver(self).GetStaticBatchRootID());
}
// The root is stored by id, and its type is not tested here.
void Renderer_set_staticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr root)
{
    RendererReceiver(self).SetStaticBatchRoot(GetInstanceIDFromScriptingObject(root));
}

// Copies the matrix held in the renderer's transform info; nothing is computed from the transform
// at this point.
void Renderer_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    Renderer& renderer = RendererReceiver(self);
    RaiseNullReferenceIfNull(out);
    *out = renderer.GetTransformInfo().worldMatrix;
}

void Renderer_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    Renderer& renderer = RendererReceiver(self);
    RaiseNullReferenceIfNull(out);
    // The inverse is computed anew on each read. If the matrix cannot be inverted, the identity
    // replaces whatever the attempt left in the output, so scripts always receive a defined
    // matrix.
    if (!renderer.GetTransformInfo().worldMatrix.InvertGeneral(*out))
        out->SetIdentity();
}

// No reflection probe manager exists in this player yet: the list is emptied, as for a renderer that
// uses no probes.
int32_t Renderer_get_staticBatchIndex(ScriptingObjectPtr self) { return RendererReceiver(self).GetStaticBatchIndex(); }

// The renderer's world box; a box without extent reads as all zeros, centre included.
void Renderer_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    // The first renderer of the receiver's game object answers, as for any other caller.
    GameObject* gameObject = RendererReceiver(self).GetGameObjectPtr();
    // A renderer without a game object has nothing to ask for a box, so it reads as zeros like a
    // box without extent.
    if (gameObject == nullptr)
        *out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    else
        GetRendererWorldAABBOrZero(*out, *gameObject);
}

// Adds the class prefix and casts the function to an untyped pointer, so the compiler no longer
// compares its signature with the script declaration.
#define RENDERER_CALL(name, function) {"TovanEngine.Renderer::" name, reinterpret_cast<const void*>(function)}
// The material and sharedMaterial setters are the same function, as are those of the two lists:
// only the getters differ, by making copies. INTERNAL_ names belong to functions that exchange a
// vector, matrix or box by pointer. The null pair ends the table, so entries placed after it would
// not belong to it.
const InternalCallEntry kRendererCalls[] = {
    RENDERER_CALL("get_material", Renderer_get_material),
    RENDERER_CALL("set_material", Renderer_set_sharedMaterial),
    RENDERER_CALL("get_sharedMaterial", Renderer_get_sharedMaterial),
    RENDERER_CALL("set_sharedMaterial", Renderer_set_sharedMaterial),
    RENDERER_CALL("get_materials", Renderer_get_materials),
    RENDERER_CALL("set_materials", Renderer_set_sharedMaterials),
    RENDERER_CALL("get_sharedMaterials", Renderer_get_sharedMaterials),
    RENDERER_CALL("set_sharedMaterials", Renderer_set_sharedMaterials),
    RENDERER_CALL("SetPropertyBlock", Renderer_SetPropertyBlock),
    RENDERER_CALL("GetPropertyBlock", Renderer_GetPropertyBlock),
    RENDERER_CALL("get_lightmapIndex", Renderer_get_lightmapIndex),
    RENDERER_CALL("set_lightmapIndex", Renderer_set_lightmapIndex),
    RENDERER_CALL("get_realtimeLightmapIndex", Renderer_get_realtimeLightmapIndex),
    RENDERER_CALL("set_realtimeLightmapIndex", Renderer_set_realtimeLightmapIndex),
    RENDERER_CALL("INTERNAL_get_lightmapScaleOffset", Renderer_get_lightmapScaleOffset),
    RENDERER_CALL("INTERNAL_set_lightmapScaleOffset", Renderer_set_lightmapScaleOffset),
    RENDERER_CALL("INTERNAL_get_realtimeLightmapScaleOffset", Renderer_get_realtimeLightmapScaleOffset),
    RENDERER_CALL("INTERNAL_set_realtimeLightmapScaleOffset", Renderer_set_realtimeLightmapScaleOffset),
    RENDERER_CALL("get_enabled", Renderer_get_enabled),
    RENDERER_CALL("set_enabled", Renderer_set_enabled),
    RENDERER_CALL("get_isVisible", Renderer_get_isVisible),
    RENDERER_CALL("get_lightProbeUsage", Renderer_get_lightProbeUsage),
    RENDERER_CALL("set_lightProbeUsage", Renderer_set_lightProbeUsage),
    RENDERER_CALL("get_reflectionProbeUsage", Renderer_get_reflectionProbeUsage),
    RENDERER_CALL("set_reflectionProbeUsage", Renderer_set_reflectionProbeUsage),
    RENDERER_CALL("get_receiveShadows", Renderer_get_receiveShadows),
    RENDERER_CALL("set_receiveShadows", Renderer_set_receiveShadows),
    RENDERER_CALL("get_shadowCastingMode", Renderer_get_shadowCastingMode),
    RENDERER_CALL("set_shadowCastingMode", Renderer_set_shadowCastingMode),
    RENDERER_CALL("get_motionVectorGenerationMode", Renderer_get_motionVectorGenerationMode),
    RENDERER_CALL("set_motionVectorGenerationMode", Renderer_set_motionVectorGenerationMode),
    RENDERER_CALL("get_allowOcclusionWhenDynamic", Renderer_get_allowOcclusionWhenDynamic),
    RENDERER_CALL("set_allowOcclusionWhenDynamic", Renderer_set_allowOcclusionWhenDynamic),
    RENDERER_CALL("get_probeAnchor", Renderer_get_probeAnchor),
    RENDERER_CALL("set_probeAnchor", Renderer_set_probeAnchor),
    RENDERER_CALL("get_lightProbeProxyVolumeOverride", Renderer_get_lightProbeProxyVolumeOverride),
    RENDERER_CALL("set_lightProbeProxyVolumeOverride", Renderer_set_lightProbeProxyVolumeOverride),
    RENDERER_CALL("get_sortingOrder", Renderer_get_sortingOrder),
    RENDERER_CALL("set_sortingOrder", Renderer_set_sortingOrder),
    RENDERER_CALL("get_sortingLayerID", Renderer_get_sortingLayerID),
    RENDERER_CALL("set_sortingLayerID", Renderer_set_sortingLayerID),
    RENDERER_CALL("set_sortingLayerName", Renderer_set_sortingLayerName),
    RENDERER_CALL("get_sortingLayerName", Renderer_get_sortingLayerName),
    RENDERER_CALL("get_sortingGroupID", Renderer_get_sortingGroupID),
    RENDERER_CALL("get_staticBatchRootTransform", Renderer_get_staticBatchRootTransform),
    RENDERER_CALL("get_sortingGroupOrder", Renderer_get_sortingGroupOrder),
    RENDERER_CALL("get_isPartOfStaticBatch", Renderer_get_isPartOfStaticBatch),
    RENDERER_CALL("SetStaticBatchInfo", Renderer_SetStaticBatchInfo),
    RENDERER_CALL("get_staticBatchIndex", Renderer_get_staticBatchIndex),
    RENDERER_CALL("INTERNAL_get_bounds", Renderer_get_bounds),
    RENDERER_CALL("set_staticBatchRootTransform", Renderer_set_staticBatchRootTransform),
    RENDERER_CALL("INTERNAL_get_localToWorldMatrix", Renderer_get_localToWorldMatrix),
    RENDERER_CALL("INTERNAL_get_worldToLocalMatrix", Renderer_get_worldToLocalMatrix),
    {nullptr, nullptr},
};
#undef RENDERER_CALL
}

// A new renderer call needs an entry in the table above; this function then registers it with the
// rest.
void RegisterRendererBindings()
{
    RegisterInternalCallBlock(kRendererCalls);
}
