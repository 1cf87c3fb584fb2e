// The script calls of reflection probes and the closest-probe query of renderers.
#include "Runtime/Camera/Probes/ProbeBindings.h"
#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Script-facing layer over reflection probes. A call arrives with the managed object as its first
// argument, is resolved to the native probe by ProbeReceiver, and goes on to the probe itself or,
// for rendering and the default texture, to the reflection probes manager. The table near the end
// ties each managed name to its function, and RegisterReflectionProbeBindings hands that table
// over. The renderer query takes a longer path: it resolves the renderer and its anchor, runs
// GetClosestReflectionProbes and copies the result into a managed list. Setters pass script values
// on as they come, so range checks are left to the probe's own methods.
const int32_t kMinBakedCubemapResolution = 16;
// Both limits are only reported to scripts; nothing here clamps with them. CreateProbeTexture is
// documented with the same 16 .. 2048 range, so change the two together.
const int32_t kMaxBakedCubemapResolution = 2048;

// Raises the script null exception when the managed object has no native counterpart or belongs to
// another type. Callers use the returned reference at once, so this relies on RaiseNullException
// not returning.
ReflectionProbe& ProbeReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<ReflectionProbe>())
        RaiseNullException();
    return static_cast<ReflectionProbe&>(*object);
}

// Unlike the receiver, an argument that yields no Texture raises nothing: it becomes the none id,
// so the setter clears the probe's reference.
InstanceID TextureArgument(ScriptingObjectPtr value)
{
    Texture* texture = EngineObjectAs<Texture>(value);
    return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

// Defines a getter and a setter per use; for hdr these are ReflectionProbe_get_hdr and
// ReflectionProbe_set_hdr. PROBE_PAIR pastes the same names together, so a property listed there
// must exist under exactly this spelling.
#define PROBE_VALUE(name, Type, getter, setter)                                                     \
    Type ReflectionProbe_get_##name(ScriptingObjectPtr self) { return ProbeReceiver(self).getter(); } \
    void ReflectionProbe_set_##name(ScriptingObjectPtr self, Type value) { ProbeReceiver(self).setter(value); }
// Enumerations cross as plain int32_t, so a script can pass numbers outside them. SetMode clamps,
// but SetProbeType stores what it gets, and code that switches on the type must cope with unknown
// values.
PROBE_VALUE(type, int32_t, GetProbeType, SetProbeType)
PROBE_VALUE(hdr, bool, GetHDR, SetHDR)
PROBE_VALUE(nearClipPlane, float, GetNearClip, SetNearClip)
PROBE_VALUE(farClipPlane, float, GetFarClip, SetFarClip)
PROBE_VALUE(shadowDistance, float, GetShadowDistance, SetShadowDistance)
PROBE_VALUE(cullingMask, uint32_t, GetCullingMask, SetCullingMask)
PROBE_VALUE(clearFlags, uint32_t, GetClearFlags, SetClearFlags)
PROBE_VALUE(intensity, float, GetIntensity, SetIntensity)
PROBE_VALUE(blendDistance, float, GetBlendDistance, SetBlendDistance)
PROBE_VALUE(boxProjection, bool, GetBoxProjection, SetBoxProjection)
PROBE_VALUE(resolution, int32_t, GetResolution, SetResolution)
PROBE_VALUE(mode, int32_t, GetMode, SetMode)
PROBE_VALUE(refreshMode, int32_t, GetRefreshMode, SetRefreshMode)
PROBE_VALUE(timeSlicingMode, int32_t, GetTimeSlicingMode, SetTimeSlicingMode)
#undef PROBE_VALUE

int32_t ReflectionProbe_get_importance(ScriptingObjectPtr self) { return ProbeReceiver(self).GetImportance(); }
// Not a PROBE_VALUE because the script side is 32 bits wide and the probe's 16. A script value of
// 40000 becomes 40000 - 65536 = -25536, which SetImportance then reports and stores as 0; 65537
// becomes 1.
void ReflectionProbe_set_importance(ScriptingObjectPtr self, int32_t value) { ProbeReceiver(self).SetImportance(ReflectionProbeImportanceFromScript(value)); }

// Structures cross by pointer: a getter writes into the caller's storage and a setter reads from
// it. The size is the full edge length of the box, twice its extent.
void ReflectionProbe_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out) { *out = ProbeReceiver(self).GetBoxSize(); }
void ReflectionProbe_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value) { ProbeReceiver(self).SetBoxSize(*value); }
// The centre scripts see is the offset from the probe's position, not a world position; the bounds
// call below adds the position.
void ReflectionProbe_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out) { *out = ProbeReceiver(self).GetBoxOffset(); }
void ReflectionProbe_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value) { ProbeReceiver(self).SetBoxOffset(*value); }
void ReflectionProbe_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out) { *out = ProbeReceiver(self).GetBackgroundColor(); }
void ReflectionProbe_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value) { ProbeReceiver(self).SetBackgroundColor(*value); }
// Belongs to the texture GetTexture supplies at this moment, so for a realtime probe it can change
// once a capture finishes. Read it together with the texture.
void ReflectionProbe_INTERNAL_get_textureHDRDecodeValues(ScriptingObjectPtr self, Vector4f* out) { *out = ProbeReceiver(self).GetTextureHDRDecodeValues(); }
// World space: a probe at (0, 5, 0) with no offset and size (10, 10, 10) gives centre (0, 5, 0)
// and extent (5, 5, 5).
void ReflectionProbe_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out) { *out = ProbeReceiver(self).GetWorldBounds(); }

ScriptingObjectPtr ReflectionProbe_get_bakedTexture(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(ProbeReceiver(self).GetBakedTextureID()); }
void ReflectionProbe_set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr value) { ProbeReceiver(self).SetBakedTexture(TextureArgument(value)); }
ScriptingObjectPtr ReflectionProbe_get_customBakedTexture(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(ProbeReceiver(self).GetCustomBakedTextureID());
}
void ReflectionProbe_set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    ProbeReceiver(self).SetCustomBakedTexture(TextureArgument(value));
}
ScriptingObjectPtr ReflectionProbe_get_texture(ScriptingObjectPtr self) { return InstanceIDToScriptingObject(ProbeReceiver(self).GetTexture()); }

// Scripts keep the returned number and poll IsFinishedRendering with it. Without a manager nothing
// is rendered and the probe's current id comes back, which is -1 if none was ever set.
int32_t ReflectionProbe_RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture)
{
    ReflectionProbe& probe = ProbeReceiver(self);
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
        return probe.GetRenderID();
    // An argument that is no render texture counts as no target.
    RenderTexture* target = EngineObjectAs<RenderTexture>(targetTexture);
    return manager->RenderProbe(probe, probe.GetTimeSlicingMode(), target != nullptr ? target->GetInstanceID() : kInstanceIDNone, false);
}

// The test is "last finished frame >= id", so a later finished render also satisfies an older id.
// The last finished frame starts at -9999, so a probe that has never finished answers false for -1
// and 0 alike.
bool ReflectionProbe_IsFinishedRendering(ScriptingObjectPtr self, int32_t renderID) { return ProbeReceiver(self).IsFinishedRendering(renderID); }

ScriptingObjectPtr ReflectionProbe_get_defaultTexture()
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // GetDefaultTexture needs this variable to write to; its value is not used here.
    bool fallback = false;
    return manager != nullptr ? GetScriptingWrapper(manager->GetDefaultTexture(fallback)) : nullptr;
}

void ReflectionProbe_INTERNAL_get_defaultTextureHDRDecodeValues(Vector4f* out)
{
    // Without a manager, scripts still get defined values: those for no texture at intensity 1.
    ReflectionProbes* manager = GetReflectionProbesPtr();
    bool fallback = false;
    *out = manager != nullptr ? manager->GetDefaultHDRDecodeValues(manager->GetDefaultTexture(fallback)) : GetProbeTextureDecodeValues(nullptr, 1.0f);
}

int32_t ReflectionProbe_get_minBakedCubemapResolution() { return kMinBakedCubemapResolution; }
int32_t ReflectionProbe_get_maxBakedCubemapResolution() { return kMaxBakedCubemapResolution; }

// The native function takes the target before the blend factor, the script call after it.
// Arguments that fail to convert are passed on as null, so the result depends on BlendCubemap's
// own checks.
bool ReflectionProbe_BlendCubemap(ScriptingObjectPtr source, ScriptingObjectPtr destination, float blend, ScriptingObjectPtr target)
{
    return BlendCubemap(EngineObjectAs<Texture>(source), EngineObjectAs<Texture>(destination), EngineObjectAs<RenderTexture>(target), blend);
}

void Renderer_GetClosestReflectionProbesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<Renderer>())
        RaiseNullException();
    Renderer& renderer = static_cast<Renderer&>(*object);
    // The renderer holds its anchor by instance id. If the id finds no object, or one that is not
    // a Transform, the query runs as if no anchor were set and uses the renderer's own bounds.
    Object* anchor = renderer.GetProbeAnchor() != kInstanceIDNone ? FindObjectInIdMap(renderer.GetProbeAnchor()) : nullptr;
    FillScriptReflectionProbeList(list, renderer.GetWorldBounds(), anchor != nullptr && anchor->Is<Transform>() ? static_cast<Transform*>(anchor) : nullptr,
                                  renderer.GetReflectionProbeUsage());
}

// The name is used twice, as text for the managed side and as part of the function's identifier.
// The cast drops the signature, so the compiler can't tell when a function's parameters stop
// matching the managed declaration.
#define PROBE_CALL(name) {"TovanEngine.ReflectionProbe::" #name, reinterpret_cast<const void*>(ReflectionProbe_##name)}
#define PROBE_PAIR(name) PROBE_CALL(get_##name), PROBE_CALL(set_##name)
// The entry of two nulls closes the table; add new calls before it.
const InternalCallEntry kReflectionProbeCalls[] = {
    PROBE_PAIR(type),
    PROBE_PAIR(hdr),
    PROBE_PAIR(nearClipPlane),
    PROBE_PAIR(farClipPlane),
    PROBE_PAIR(shadowDistance),
    PROBE_PAIR(cullingMask),
    PROBE_PAIR(clearFlags),
    PROBE_PAIR(intensity),
    PROBE_PAIR(blendDistance),
    PROBE_PAIR(boxProjection),
    PROBE_PAIR(resolution),
    PROBE_PAIR(mode),
    PROBE_PAIR(refreshMode),
    PROBE_PAIR(timeSlicingMode),
    PROBE_PAIR(importance),
    PROBE_PAIR(bakedTexture),
    PROBE_PAIR(customBakedTexture),
    PROBE_CALL(INTERNAL_get_size),
    PROBE_CALL(INTERNAL_set_size),
    PROBE_CALL(INTERNAL_get_center),
    PROBE_CALL(INTERNAL_set_center),
    PROBE_CALL(INTERNAL_get_backgroundColor),
    PROBE_CALL(INTERNAL_set_backgroundColor),
    PROBE_CALL(INTERNAL_get_textureHDRDecodeValues),
    PROBE_CALL(INTERNAL_get_bounds),
    PROBE_CALL(get_texture),
    PROBE_CALL(RenderProbe),
    PROBE_CALL(IsFinishedRendering),
    PROBE_CALL(get_defaultTexture),
    PROBE_CALL(INTERNAL_get_defaultTextureHDRDecodeValues),
    PROBE_CALL(get_minBakedCubemapResolution),
    PROBE_CALL(get_maxBakedCubemapResolution),
    PROBE_CALL(BlendCubemap),
    {"TovanEngine.Renderer::GetClosestReflectionProbesInternal", reinterpret_cast<const void*>(Renderer_GetClosestReflectionProbesInternal)},
    {nullptr, nullptr},
};
#undef PROBE_PAIR
#undef PROBE_CALL
}

// The managed record: the probe object, then its weight.
struct ScriptProbeBlendInfo
{
    // Native code writes straight into the managed array through this type, so field order and
    // size must match the managed structure. With 8-byte references an element is 16 bytes: the
    // reference, the float and 4 bytes of padding.
    ScriptingObjectPtr probe;
    float weight;
};

void FillScriptReflectionProbeList(ScriptingObjectPtr list, const AABB& bounds, Transform* anchor, int32_t usage)
{
    dynamic_array<ReflectionProbeWeight> probes(kMemTempAlloc);
    GetClosestReflectionProbes(bounds, anchor, usage, probes);
    // Zero when the usage is off or no probe touches the bounds; the fill below still runs with
    // that count.
    const int32_t count = int32_t(probes.size());
    ScriptingClassPtr elementClass = GetCoreScriptingClasses().Class(kCoreReflectionProbeBlendInfo);
    const int32_t elementSize = int32_t(sizeof(ScriptProbeBlendInfo));
    ScriptingArrayPtr items = BeginScriptingListFill(list, elementClass, elementSize, count);
    // No array to write to, so the fill ends here without EndScriptingListFill.
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptProbeBlendInfo* element = static_cast<ScriptProbeBlendInfo*>(GetScriptingArrayElementPtr(items, i, elementSize));
        // A reference stored into a managed array goes through StoreScriptingReference; the plain
        // float beside it needs no such call.
        StoreScriptingReference(&element->probe, GetScriptingWrapper(probes[size_t(i)].probe));
        element->weight = probes[size_t(i)].weight;
    }
    // Has to follow the loop, once every element up to count is written.
    EndScriptingListFill(list, count);
}

void RegisterReflectionProbeBindings()
{
    RegisterInternalCallBlock(kReflectionProbeCalls);
}
