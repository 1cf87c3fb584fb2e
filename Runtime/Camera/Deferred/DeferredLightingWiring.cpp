/*
 * Connects the two deferred paths and the motion-vector pass to the forward render loop through
 * its hook table. The two path hooks go through small adapters, because the paths also fill an
 * outputs structure that the hook signature has no place for; motion vectors are hooked directly.
 * Removal undoes the same three hooks and then resets what the modules behind them keep between
 * frames.
 */
#include "Runtime/Camera/Deferred/DeferredLightingWiring.h"
#include "Runtime/Camera/Deferred/DeferredShading.h"
#include "Runtime/Camera/Deferred/MotionVectors.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
void RenderLightPrePass(ForwardRenderLoop& loop, CullResults& results, dynamic_array<ForwardRenderObject>& opaque, dynamic_array<ForwardRenderObject>& leftovers)
{
    PrePassOutputs outputs;
    DoPrePassRenderLoop(loop, results, opaque, leftovers, outputs);
}

void RenderDeferredShadingPath(ForwardRenderLoop& loop, CullResults& results, dynamic_array<ForwardRenderObject>& opaque,
                               dynamic_array<ForwardRenderObject>& forward)
{
    PrePassOutputs outputs;
    RenderDeferredShading(loop, results, opaque, forward, outputs);
}
}

void InstallDeferredLightingWiring()
{
    InstallHook(GetForwardRenderLoopHooks().renderLightPrePass, &RenderLightPrePass);
    InstallHook(GetForwardRenderLoopHooks().renderDeferredShading, &RenderDeferredShadingPath);
    InstallHook(GetForwardRenderLoopHooks().renderMotionVectors, &RenderMotionVectors);
}

// The hooks go first, so the loop can no longer enter a path whose materials have been dropped.
void RemoveDeferredLightingWiring()
{
    ClearHook(GetForwardRenderLoopHooks().renderLightPrePass);
    ClearHook(GetForwardRenderLoopHooks().renderDeferredShading);
    ClearHook(GetForwardRenderLoopHooks().renderMotionVectors);
    ResetMotionVectorsMaterial();
    ResetPrePassMaterials();
    ResetDeferredShadingMaterials();
}
