#pragma once
// The caster collection of a shadowed light: turns the light's visible caster render nodes into
// the parts and items that shadow-map drawing walks, grows the caster bounds and fits the
// light's matrices. Runs as a job on the record's collection fence and writes only into the
// record; drawing waits for the fence before it reads anything.
#include <cstdint>

struct CullResults;
struct RenderNode;
struct ShadowCascadeInfo;
struct ShadowMapJob;

// Records the render's replacement shader first, so the worker never reads the cull results.
// The record waits for its collection before it is destroyed. Main thread.
void ScheduleShadowCasterCollection(ShadowMapJob& job, CullResults& cull);

// The whole collection on the calling thread: light parameters, caster parts and items, caster
// bounds, cleared world-to-shadow matrices and the light type's matrices.
void CollectShadowCasters(ShadowMapJob& job);

// Disabled: identity matrices, no sphere (radius -1e9), zero sizes and distances.
void ResetShadowCascade(ShadowCascadeInfo& cascade);

// The sub-mesh a caster's material slot draws: a static batch's slots past its sub-meshes repeat
// its last.
int32_t CasterSubMeshIndex(const RenderNode& node, int32_t slot);
