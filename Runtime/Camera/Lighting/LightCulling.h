#pragma once
// Camera light culling: which realtime lights can affect what a camera sees, with their bounding
// spheres, their screen rectangles per eye and the lights that lie just outside the view (near
// misses, faded by how far out they are). The cull driver calls, in this order:
//   CreateLightCullingContext, GatherLightsForCulling, UseOcclusionForLights,
//   AddDirectionalLights (VisibleLights.h), SetupLightCullingView, InvokeAdditionalLightCallbacks,
//   ScheduleLightCullingJobs, ScheduleVisibleLightsJob (VisibleLights.h), which also frees the
//   context.
// Gathering and the callbacks run on the culling thread; the frustum (and occlusion) tests run as
// jobs, each writing only its own range of lights.
#include <cstdint>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector4f.h"

class Light;
struct LightVolume;
struct CullingParameters;
struct CullResults;
struct ShadowCullingInput;
struct SharedLightData;

// Lights are tested in ranges of at least this many per job.
const int32_t kMinLightsPerCullingJob = 16;

// One per cull; the arrays hold one entry per light of the light manager at creation (capacity),
// screen rectangles two per light (eye 0, eye 1).
struct LightCullingContext
{
    // normal = the camera's view direction, distance = -dot(view direction, camera position).
    Plane viewPlane;
    float cameraFar;
    bool shadowsPossible;
    uint32_t cullingMask;
    // The current quality level allows shadows: local lights may get shadow casters.
    bool localLightShadows;
    // Records made by the additional-light callbacks, spot ones first, then point ones; each holds
    // a reference of its light data, released with the context.
    dynamic_array<ActiveLight> additionalLights{kMemDynamicArray};
    int32_t additionalSpotCount;
    int32_t additionalPointCount;
    const CullingParameters* cullParameters;
    CullResults* cullResults;
    const ShadowCullingInput* input;

    int32_t capacity;
    // The gathered spot and point lights, with their spheres (centre, radius) and shadow bytes
    // (1: shadows on at full strength).
    int32_t lightCount;
    Light** lights;
    // The light manager's light volumes, and each gathered light's index in them.
    const LightVolume* volumes;
    int32_t* recordSlots;
    // Every listed light was gathered, in list order: light i's index is i.
    bool gatheredInListOrder;
    Vector4f* spheres;
    uint8_t* shadowBytes;
    // Index lists into lights; fades run parallel to the near-miss list.
    int32_t* visible;
    int32_t visibleCount;
    int32_t* nearMiss;
    float* fades;
    int32_t nearMissCount;
    Rectf* screenRects;
    // Bit e: the rectangle of eye e is not empty.
    int32_t* eyeMasks;
    // With the cull's finished occlusion query (UseOcclusionForLights): the query's result, through
    // which the occlusion back end removes the visible lights whose spheres the camera does not
    // see, and one flag byte per light for it. occlusionParameters.output is null without.
    OcclusionCullingOutput occlusionOutput;
    OcclusionQueryParameters occlusionParameters;
    OcclusionLightCullingJobData occlusionJob;
    dynamic_array<uint8_t> occlusionFlags = dynamic_array<uint8_t>(kMemDynamicArray);
};

// Sized for every light the light manager holds now; culling mask and view come later.
LightCullingContext* CreateLightCullingContext(CullResults& cullResults, const CullingParameters& parameters, const ShadowCullingInput& input);
void DestroyLightCullingContext(LightCullingContext* context);

// Whether a light can light anything under the culling mask: not baked only (area lights always
// are), sharing a mask bit, intensity at least 0.001 and with influence.
bool IsLightRelevantForMask(const SharedLightData& light, uint32_t cullingMask);

// Walks the light manager's list: skips lights outside the cull's scene mask or not relevant,
// brings transforms up to date, appends directional lights to the list and spot and point lights
// (with sphere and shadow byte) to the context. Other types log "Unsupported light type".
void GatherLightsForCulling(dynamic_array<Light*>& directional, LightCullingContext& context);
void SetupLightCullingView(const ShadowCullingInput& input, LightCullingContext& context);
// The light tests also ask the occlusion back end about the visible lights, against `result`,
// which must outlive the context; null leaves them to the planes.
void UseOcclusionForLights(OcclusionQueryResult* result, LightCullingContext& context);
// Runs the additional-light callbacks for spot lights, then point lights, and stores the counts.
void InvokeAdditionalLightCallbacks(LightCullingContext& context, CullResults& cullResults);

// Tests the gathered spheres against the cull's planes in ranges of at least
// kMinLightsPerCullingJob lights (no more ranges than the workers plus the calling thread), then
// compacts the ranges' lists. With dependsOn unfinished, fence receives the combined job. With
// it finished (or empty) the calling thread tests ranges itself alongside the workers and
// combines the lists before returning, leaving fence empty.
void ScheduleLightCullingJobs(JobFence& fence, const JobFence& dependsOn, LightCullingContext& context);

// The light's volume (a cube around a point light, a pyramid for a spot light) clipped by the
// near plane and projected per eye; rects receive (x, y, width, height) in viewport fractions,
// zeros where the projection is empty, and eyeMask a bit per non-empty eye.
void ComputeLightScreenRect(const ShadowCullingInput& input, const SharedLightData& light, Rectf rects[2], int32_t& eyeMask);
// The same from the volume a culling record keeps of the light.
void ComputeLightVolumeScreenRect(const ShadowCullingInput& input, const LightVolume& volume, Rectf rects[2], int32_t& eyeMask);
// ComputeLightVolumeScreenRect for count lights, a group at a time, with the same results: light
// lights[k]'s volume is volumes[recordSlots[lights[k]]] (volumes[lights[k]] when recordSlots is
// null), its rectangles go to
// screenRects[2 * lights[k]] and [2 * lights[k] + 1], its eye mask to eyeMasks[lights[k]].
void ComputeLightVolumeScreenRects(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights,
                                   int32_t count, Rectf* screenRects, int32_t* eyeMasks);
