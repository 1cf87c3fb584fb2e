#pragma once
// The records of a cull's visible lights (ActiveLight) and the choice of the main light. The
// cull results' light block holds, in order: directional lights (the main light first), visible
// spot lights then the callbacks' additional spot records, visible point lights then the
// additional point records, near-miss spot lights, near-miss point lights. Every record holds one
// reference of its light's shared data.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"

class Light;
struct ActiveLight;
struct ActiveLights;
struct CullResults;
struct LightCullingContext;
struct Rectf;
struct ShadowCullingInput;
struct SharedLightData;
struct Vector4f;

// (0.3 red + 0.59 green + 0.11 blue) x intensity.
float GetLightLuminance(const SharedLightData& light);
// The main light of a list: luminance, x16 with shadows; render mode 2 never; the first of the
// highest wins. Null when none qualifies.
Light* PickMainLight(const Light* const* lights, size_t count);

void BuildDirectionalActiveLight(Light& light, ActiveLight& out);
// out.light is set (with its reference) by the caller.
void BuildLocalActiveLight(const LightCullingContext& context, const ShadowCullingInput& input, const Vector4f& sphere, const Rectf* rects,
                           bool stereo, bool onScreen, float fade, ActiveLight& out);
// Appends the directional records (main light first) and sets the directional counters and flags.
void AddDirectionalLights(const dynamic_array<Light*>& directional, ActiveLights& block);
// Appends the spot and point records after the culling jobs; lights visible with an empty
// rectangle for every eye become near misses with fade 1.
void BuildVisibleLights(LightCullingContext& context, ActiveLights& block);
// Schedules, after the culling jobs, a job that builds the visible records into the cull
// results' block, hands local shadow casters to the hook and frees the context.
void ScheduleVisibleLightsJob(JobFence& fence, const JobFence& dependsOn, LightCullingContext* context, bool localShadowSwitch);

// The brightest directional light of the light manager's list (the scene's fallback sun);
// skips hidden unsaved objects and, with realtimeOnly, lights that light nothing in realtime.
Light* FindBrightestDirectionalLight(bool realtimeOnly);
