// Forward lighting's place in the camera road: projector nodes join render-node preparation and
// the loop learns whether the lightmaps carry shadow masks. The forward loop calls the per-object lights, the pass filter and the list drawing directly.
#include "Runtime/Camera/ForwardLighting/ForwardLightingModule.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
void ReleaseForwardLightBlocksAtCleanup(void*)
{
    ReleaseForwardLightBlocks();
}

RegisterRuntimeInitializeAndCleanup s_ForwardLightBlocksCleanup(nullptr, ReleaseForwardLightBlocksAtCleanup);
}

void InstallForwardLighting()
{
    InstallProjectorNodeFill();
    InstallHook(GetForwardRenderLoopHooks().lightmapsUseShadowMask, &CurrentLightmapsUseShadowMask);
}

void RemoveForwardLighting()
{
    ClearHook(GetRenderNodePrepareHooks().fillProjectorNode);
    ClearHook(GetForwardRenderLoopHooks().lightmapsUseShadowMask);
}
