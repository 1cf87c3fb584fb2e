#pragma once
// What a cull gathers of the scene before its culling jobs run: the renderer lists of the global
// renderer scene (static part, dynamic part, per-frame renderers for every camera) and the
// camera's own per-frame renderers, each with room for its visible indices; then the culling of
// those lists in jobs. Both are the renderer stages of camera and script culls. Main thread.
#include <cstdint>

struct CullResults;
struct SceneCullingParameters;

// Which renderers a cull gathers: a camera-only key gathers only the camera's own per-frame
// renderers and leaves the other lists as they were.
struct CameraCullingKey
{
    uint32_t cullingMask;
    int32_t cameraInstanceID;
    bool cameraOnly;
};

// Fills the result's renderer sources for the key, sizes their visible lists and gathers the
// camera's LOD state of every LOD group manager.
void GatherSceneCullingInputs(const CameraCullingKey& key, CullResults& cull);
// The camera's LOD masks of the cull, so that a culling pass keeps only the shown levels' renderers
// (shadow casters included).
void UseCullLODMasks(const CullResults& cull, SceneCullingParameters& parameters);
// With occlusion, runs the cull's occlusion query in jobs and waits for it, so that the stages
// before the scene culling (the culling groups) test against what the camera sees; a failed query
// clears the scene culling block's occlusion flag. Nothing without occlusion or when it has run.
void RunOcclusionQueryForCull(CullResults& cull);
// Culls the gathered lists with the result's parameters in jobs (after its occlusion query), with
// the renderer scene locked, and waits for them; then hands the visible renderers on (messages,
// culling-output listeners, update pass, per-type callbacks; see CulledRendererDispatch.h).
void CullSceneRenderers(CullResults& cull);
