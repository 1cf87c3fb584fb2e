#pragma once
// The shadow casters of one light, culled in jobs: per non-empty node list, range jobs of at
// least 4096 nodes that keep the nodes inside the light's caster planes which pass the node and
// caster tests (and the light's sphere or cone), each with the bounds of its survivors, and a
// combine step that closes the ranges up in node order and merges their bounds.
//
// Over a whole cull: every shadowed visible light gets a caster entry in the cull results, whose
// culling is scheduled with the light's parameters; directional lights when the cull is set up,
// spot and point lights (with their sphere or cone) from the job that completes light culling.
//
// Threads: scheduled from the cull's thread or the light culling job; each range job works on a
// copy of its light's context. The cull's caster entries are reserved before any is scheduled and
// never move while jobs run.
#include <cstdint>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingJobs.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"

enum LightCasterShape : int32_t
{
    // Planes and caster tests only (directional lights).
    kLightCasterShapeNone = 0,
    kLightCasterShapeSphere,
    kLightCasterShapeCone,
};

const int32_t kLightCasterNodesPerJob = 4096;

struct LightCasterCullingContext
{
    // The light's caster planes and the camera's masks.
    SceneCullingParameters parameters;
    SceneCullingList lists[kCullSourceRangeCount];
    ShadowCasterCullingContext casters;
    int32_t shape = kLightCasterShapeNone;
    bool wantBounds = false;
    // With the cull's occlusion result: the back end's view of the light's receivers, which
    // keeps only the casters whose shadows can fall on something the camera sees, and the node
    // lists' boxes it reads. Null without occlusion.
    OcclusionCullingInterface* occlusion = nullptr;
    ShadowCullingState* occlusionState = nullptr;
    OcclusionQueryParameters occlusionParameters;
};

struct ShadowCullingInput;
struct ActiveLight;

// A light's caster culling parameters from the camera's: its caster planes (the camera's shadow
// planes extended towards the light, the far side moved to the shadow distance), the camera's
// LOD camera, mask, culling matrix and position, only the last scene-mask bit and no layer
// cull. lightVector: the direction of a directional light (type 1), else its position.
void SetupLightShadowCullingParameters(const CullingParameters& camera, const ShadowCullingInput& input, int32_t lightType, const Vector3f& lightVector,
                                       CullingParameters& out);

// A spot light's cone as a frustum for the cone shape: the light looks along its local +z, with
// the cotangent of half its spot angle, near 0.0001 and far at its range.
void SetupSpotCasterCone(ShadowCasterCullingContext& casters, float cotangentHalfAngle, float range, const Matrix4x4f& worldToLocal);

// The record's caster lists need room for their list's count. Answers the number of range jobs
// scheduled; with none the record's fence is left empty. The jobs keep their own copy of the
// context.
int32_t ScheduleLightCasterCulling(const LightCasterCullingContext& context, LightShadowCasters& record);

// Whether a light leaves casters that use a lightmap out of its shadow: area lights, and lights
// whose bake flags are baked or realtime without mixed.
bool ExcludesLightmappedCasters(int32_t lightType, uint32_t bakeFlags);

// One caster culling context of a visible light from the cull: its planes and parameters, the
// cull's node lists, the caster tests and, with `useShape`, its sphere or cone.
void SetupLightCasterCullingContext(const CullResults& cull, const ActiveLight& light, bool useShape, LightCasterCullingContext& out);

// Room for `count` caster entries in all; done before any is scheduled, since range jobs write
// into the entries.
void ReserveShadowCasterEntries(CullResults& cull, size_t count);
// Appends a caster entry (with empty lists and bounds) for every light of [firstLight, endLight)
// that casts shadows, and sets the light's entry index. Answers the first new entry's index.
// Never grows past the reserved room: lights beyond it stay without entry (logged).
int32_t CreateShadowCasterEntries(CullResults& cull, size_t firstLight, size_t endLight);

// The directional lights' caster culling while the cull is set up: entries [0, count), planes
// only, and with the cull's occlusion result only the casters whose shadows can reach a renderer
// the camera sees. Nothing without shadows or a shadow culling input, or when no node list holds
// nodes. The cull's scene culling has finished.
void ScheduleShadowCasterCulling(int32_t count, bool shadowsEnabled, CullResults& cull);
// The spot and point lights' caster culling from the light culling job: entries [first, end),
// with the lights' shapes.
void ScheduleLocalLightShadowCasterCulling(int32_t first, int32_t end, CullResults& cull);

// Grows [minimum, maximum] to hold every given box; nothing without an output.
void MergeMinMaxBounds(const Vector3f* minimums, const Vector3f* maximums, int32_t count, Vector3f* minimum, Vector3f* maximum);
