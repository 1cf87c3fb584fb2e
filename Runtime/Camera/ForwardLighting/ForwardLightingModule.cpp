// Start-up of forward lighting: projector nodes join render-node preparation, and the forward
// loop gets its per-object lights, its pass filter and its list drawing from here.
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
void InitializeForwardLighting(void*)
{
    InstallProjectorNodeFill();
    ForwardRenderLoopHooks& hooks = GetForwardRenderLoopHooks();
    hooks.fillLightData = FillForwardLightData;
    hooks.passApplies = ForwardPassApplies;
    hooks.drawList = DrawForwardList;
}

void CleanupForwardLighting(void*)
{
    GetRenderNodePrepareHooks().fillProjectorNode = nullptr;
    ForwardRenderLoopHooks& hooks = GetForwardRenderLoopHooks();
    hooks.fillLightData = nullptr;
    hooks.passApplies = nullptr;
    hooks.drawList = nullptr;
    ReleaseForwardLightBlocks();
}

RegisterRuntimeInitializeAndCleanup s_ForwardLightingRegistration(InitializeForwardLighting, CleanupForwardLighting, 0);
}
