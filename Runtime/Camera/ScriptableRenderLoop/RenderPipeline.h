#pragma once
// The hand-off from the engine's camera rendering to a scriptable render pipeline: whether a
// pipeline asset is active, the call that renders a list of cameras through it, and the default
// materials the asset may supply.
//
// Main thread only.
#include <cstdint>

class Camera;
class Material;
class Object;
class ScriptableRenderContext;

// True when the script runtime is up and the graphics settings name a pipeline asset that resolves.
bool IsScriptableRenderPipelineActive();

// One render context for the call: the managed render loop runs with the asset (or null), the
// cameras and the context's handle; then the per-camera renderer scenes are cleared and the
// context (with every cull it made) is destroyed.
void RenderCamerasWithPipeline(Camera* const* cameras, uint32_t count, void* cullCallback, void* cullCallbackData);

// For tests only (the player never sets one): a native function that stands in for the managed
// pipeline's render loop, so that the hand-off can be watched without a script runtime. While one
// is set it counts as the runtime for IsScriptableRenderPipelineActive (an asset must still
// resolve) and RenderCamerasWithPipeline calls it with the cameras and the call's context, which
// holds the cull callback and its data, instead of the managed render loop. Null clears it.
using NativeRenderPipelineFunction = void (*)(Camera* const* cameras, uint32_t count, ScriptableRenderContext& context);
void SetNativeRenderPipelineForTests(NativeRenderPipelineFunction render);

enum RenderPipelineDefaultMaterial : int32_t
{
    kPipelineDefaultMaterial = 0,
    kPipelineDefaultParticleMaterial = 1,
    kPipelineDefaultLineMaterial = 2,
    kPipelineDefaultTerrainMaterial = 3,
    kPipelineDefaultUIMaterial = 4,
    kPipelineDefaultUIOverdrawMaterial = 5,
    kPipelineDefaultUIETC1SupportedMaterial = 6,
    kPipelineDefault2DMaterial = 7,
    kPipelineDefaultMaterialCount = 8,
};

// The asset's material of a kind; null for a kind outside 0..7 and whenever the asset gives none.
// Silent: callers fall back to their own material.
Material* GetPipelineDefaultMaterial(int32_t kind);
// The engine object the asset's parameterless getter returns, or null.
Object* CallRenderPipelineMaterialGetter(const char* methodName);

// The managed clean-up of the pipeline, run when the settings' asset changes.
void CleanupRenderPipeline();
