#pragma once
// Forward draw preparation of one list (opaque or transparent) of a camera render: per object its
// lights, the bounds of the objects receiving each shadowed light's shadows, the sub-shader and
// the passes to draw; then one job sorts the draw records in the list's order, and the list's
// drawing gets the prepared job with the sort's fence.
//
// Lifetime: reference counted, one reference at creation. The sort job holds one until it has
// sorted, so a drawer only has to wait for the sort fence; a drawer that keeps the job past its
// hook call retains it. The job holds a loop reference, and through it the shared per-cull data.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3f.h"

class ForwardRenderLoop;
class SubShader;
struct ActiveLight;
struct AABB;
struct CullResults;
struct ForwardDrawOptions;
struct ShadowCullingInput;

// No light: the main light index of an object without one.
const int32_t kForwardNoLight = -1;

// The lights one object is drawn with, as indices into the shared data's visible lights.
struct ForwardObjectLights
{
    int32_t mainLight;
    // Into ForwardPrepareJob::GetAdditionalLightIndices.
    uint32_t firstAdditional;
    uint32_t additionalCount;
    float shadowFade;
    // The object is drawn with the shadows of its shadowed lights.
    bool receivesShadows;
};

// A shadowed light with the bounds of the objects that receive its shadows, and what the shadow
// step made of it (a cache entry and a shadow map job; null until then).
struct ForwardShadowedLight
{
    int32_t lightIndex;
    Vector3f receiverMin;
    Vector3f receiverMax;
    void* cacheEntry;
    void* shadowJob;
};

// Bits of ForwardPrepareJob::GetFlags.
const uint8_t kForwardPrepareNeedsScreenCopy = 1u << 4;

class ForwardPrepareJob
{
public:
    ForwardPrepareJob(ForwardRenderLoop& loop, const dynamic_array<ForwardRenderObject>& objects);
    ~ForwardPrepareJob();
    ForwardPrepareJob(const ForwardPrepareJob&) = delete;
    ForwardPrepareJob& operator=(const ForwardPrepareJob&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference (the last destroys the job) and clears the caller's pointer.
    static void Release(ForwardPrepareJob*& job);

    ForwardRenderLoop& GetLoop() const { return *m_Loop; }
    dynamic_array<ForwardRenderObject>& GetObjects() { return m_Objects; }
    const dynamic_array<ForwardRenderObject>& GetObjects() const { return m_Objects; }
    // Sorted once the sort fence completes.
    dynamic_array<ForwardDrawRecord>& GetDrawRecords() { return m_Records; }
    const dynamic_array<ForwardDrawRecord>& GetDrawRecords() const { return m_Records; }
    // One per object.
    dynamic_array<ForwardObjectLights>& GetObjectLights() { return m_ObjectLights; }
    dynamic_array<int32_t>& GetAdditionalLightIndices() { return m_AdditionalLights; }
    // The visible lights the indices refer to.
    const ActiveLight* GetLight(int32_t index) const;
    // The first light whose receivers were found; lightIndex kForwardNoLight without one.
    ForwardShadowedLight& GetMainShadowLight() { return m_MainLight; }
    dynamic_array<ForwardShadowedLight>& GetOtherShadowLights() { return m_OtherLights; }
    const LightProbeContext& GetLightProbeContext() const { return m_LightProbeContext; }
    int32_t GetPixelLightCount() const { return m_PixelLightCount; }
    int32_t GetShadowProjection() const { return m_ShadowProjection; }
    uint8_t GetFlags() const { return m_Flags; }

    // Main thread: lights, receivers, sub-shaders and draw records of every object.
    void Prepare(CullResults& results, bool collectReceivers, bool collectLocalReceivers);
    // The bounds grow the light's receiver bounds; the first light becomes the main one.
    void AddReceiver(int32_t lightIndex, const AABB& bounds);

private:
    void PrepareObject(uint32_t objectIndex, bool lightCulling, bool collectReceivers, bool collectLocalReceivers);
    float ShadowFadeOf(const AABB& bounds, bool lightmapped) const;
    void AddShadowedLightReceiver(int32_t lightIndex, const AABB& bounds);
    void AppendDrawRecords(uint32_t objectIndex, const SubShader& subShader, uint32_t objectFlags);

    std::atomic<int32_t> m_RefCount{1};
    ForwardRenderLoop* m_Loop;
    dynamic_array<ForwardRenderObject> m_Objects;
    dynamic_array<ForwardObjectLights> m_ObjectLights;
    dynamic_array<int32_t> m_AdditionalLights;
    dynamic_array<ForwardDrawRecord> m_Records;
    ForwardShadowedLight m_MainLight;
    dynamic_array<ForwardShadowedLight> m_OtherLights;
    LightProbeContext m_LightProbeContext;
    int32_t m_PixelLightCount = 0;
    int32_t m_ShadowProjection = 0;
    bool m_SoftVegetation = false;
    // Shadow-mask fade of realtime shadows: x = scale, y = offset of the distance; off when the
    // lightmaps carry no shadow mask.
    bool m_FadeShadows = false;
    float m_FadeScale = 0.0f;
    float m_FadeOffset = 0.0f;
    uint8_t m_Flags = 0;
};

// Prepares the list and schedules its sort (opaque or transparent order, by options.opaque) as a
// job; the drawing hook gets the job and the sort fence.
void PrepareForwardDrawList(ForwardRenderLoop& loop, const dynamic_array<ForwardRenderObject>& objects, CullResults& results,
                            const ForwardDrawOptions& options);
