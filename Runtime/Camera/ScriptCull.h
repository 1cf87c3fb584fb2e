#pragma once
// The cull a scriptable pipeline runs for one camera, the exports scripts read of it, and the
// handles scripts hold to it.
//
// Scripts never see a CullResults address: they get a handle from a generation-checked table, so
// a handle kept past its render call, or a forged one, is refused instead of dereferenced.
//
// The terrain stage asks the terrain module's interface, the occlusion data the occlusion module's
// interface and the renderer scene; scene and light culling and the culling groups are called
// directly. Only the occlusion query's own step goes through the cull results' hooks.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector4f.h"

struct CullResults;

// The culling stages a camera's cull and a script's cull share.
// The occlusion data bound to the renderer scene, rebound first when a scene's settings changed
// it, and its static object count; null (count 0) without the occlusion module or without data.
void* FindBoundOcclusionData(int32_t& objectCount);
// Applies the renderers' pending transform changes to the renderer scene.
void UpdateRendererTransformsForCull();

// Null (and one logged error) when the plane count is outside 1..10 or the camera id is 0.
CullResults* CullScriptCamera(const ScriptableCullingParameters& parameters, void* cullCallback, void* cullCallbackData);

// The script value of a visible light.
struct VisibleLight
{
    int32_t lightType;
    float finalColor[4];
    Rectf screenRect;
    Matrix4x4f localToWorld;
    float range;
    float spotAngle;
    int32_t instanceID;
    // 1: intersects the near plane; 2: the far plane.
    int32_t flags;
};
static_assert(sizeof(VisibleLight) == 116, "script layout");

// The script value of a visible reflection probe.
struct VisibleReflectionProbe
{
    AABB bounds;
    Matrix4x4f localToWorld;
    Vector4f hdr;
    Vector3f boxOffsetCenter;
    float blendDistance;
    int32_t importance;
    int32_t boxProjection;
    int32_t instanceID;
    int32_t textureID;
};
static_assert(sizeof(VisibleReflectionProbe) == 136, "script layout");

// The lights whose list selector equals `selector` (0 visible, 1 near misses), in light order.
void ExportVisibleLights(const CullResults& cull, uint8_t selector, dynamic_array<VisibleLight>& out);
// The visible probes, sorted by the parameters' sort mode (stable).
void ExportVisibleReflectionProbes(const ScriptableCullingParameters& parameters, CullResults& cull, dynamic_array<VisibleReflectionProbe>& out);
// False with zero bounds for a light without casters; an index outside the visible lights also logs.
bool GetShadowCasterBounds(CullResults& cull, int32_t lightIndex, AABB& outBounds);

// ---- Script handles ------------------------------------------------------------------------------
// Entries of the engine's one script handle table.
typedef ScriptHandle CullResultsHandle;
const CullResultsHandle kNullCullResultsHandle = kNullScriptHandle;

// A handle to the cull, valid until ReleaseCullResultsHandle.
CullResultsHandle RegisterCullResultsHandle(CullResults* cull);
// Invalidates the handle (the render context does it before destroying the cull).
void ReleaseCullResultsHandle(CullResultsHandle handle);

// Handle 0 (valid: kScriptHandleNull) makes the script raise its null exception; a stale or
// forged one (kScriptHandleInvalid) is logged once and the call does nothing.
typedef ScriptHandleStatus CullResultsHandleStatus;
const CullResultsHandleStatus kCullResultsHandleValid = kScriptHandleValid;
const CullResultsHandleStatus kCullResultsHandleNull = kScriptHandleNull;
const CullResultsHandleStatus kCullResultsHandleInvalid = kScriptHandleInvalid;

// The cull a handle names, or null with the reason.
CullResults* ResolveCullResultsHandle(CullResultsHandle handle, CullResultsHandleStatus& status);

// What the script cull call hands back: three arrays and the handle. After a failed cull the
// arrays are empty and the handle is null.
struct ScriptCullResults
{
    ScriptCullResults() : visibleLights(kMemTempJobAlloc), visibleOffscreenVertexLights(kMemTempJobAlloc), visibleReflectionProbes(kMemTempJobAlloc) {}

    dynamic_array<VisibleLight> visibleLights;
    dynamic_array<VisibleLight> visibleOffscreenVertexLights;
    dynamic_array<VisibleReflectionProbe> visibleReflectionProbes;
    CullResultsHandle handle = kNullCullResultsHandle;
};

// The owner of the culls a script render made: destroys them (and invalidates their handles)
// when the render context's recorded work is done. Grows by doubling.
struct CullResultsOwnerList
{
    struct Entry
    {
        CullResults* cull;
        CullResultsHandle handle;
    };
    Entry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    CullResultsOwnerList() = default;
    ~CullResultsOwnerList() { DestroyAll(); }
    CullResultsOwnerList(const CullResultsOwnerList&) = delete;
    CullResultsOwnerList& operator=(const CullResultsOwnerList&) = delete;

    void Append(CullResults* cull, CullResultsHandle handle);
    void DestroyAll();
};

// The script cull call: culls, exports and registers the result with the owner.
void ScriptCull(const ScriptableCullingParameters& parameters, CullResultsOwnerList& owner, void* cullCallback, void* cullCallbackData, ScriptCullResults& out);

// Script calls on a cull through its handle. A null handle answers kCullResultsHandleNull (the
// binding raises its null exception); a stale or forged one logs once and does nothing.
CullResultsHandleStatus ScriptGetShadowCasterBounds(CullResultsHandle handle, int32_t lightIndex, AABB& outBounds, bool& result);
CullResultsHandleStatus ScriptGetLightIndexMap(CullResultsHandle handle, dynamic_array<int32_t>& out);
