// Forward lighting's place in the camera road: projector nodes join render-node preparation. The
// forward loop calls the per-object lights, the shadow-mask query, the pass filter and the list
// drawing directly.
#include "Runtime/Camera/ForwardLighting/ForwardLightingModule.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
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
}

void RemoveForwardLighting()
{
    ClearHook(GetRenderNodePrepareHooks().fillProjectorNode);
}
