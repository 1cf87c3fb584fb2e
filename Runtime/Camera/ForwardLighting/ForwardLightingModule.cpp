// Forward lighting's place in the camera road: projector nodes join render-node preparation, and
// the forward loop gets its per-object lights, its pass filter and its list drawing from here.
#include "Runtime/Camera/ForwardLighting/ForwardLightingModule.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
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
    ForwardRenderLoopHooks& hooks = GetForwardRenderLoopHooks();
    InstallHook(hooks.fillLightData, &FillForwardLightData);
    InstallHook(hooks.passApplies, &ForwardPassApplies);
    InstallHook(hooks.drawList, &DrawForwardList);
}

void RemoveForwardLighting()
{
    ClearHook(GetRenderNodePrepareHooks().fillProjectorNode);
    ForwardRenderLoopHooks& hooks = GetForwardRenderLoopHooks();
    ClearHook(hooks.fillLightData);
    ClearHook(hooks.passApplies);
    ClearHook(hooks.drawList);
}
