// Start-up of forward lighting: projector nodes join render-node preparation.
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
void InitializeForwardLighting(void*)
{
    InstallProjectorNodeFill();
}

void CleanupForwardLighting(void*)
{
    GetRenderNodePrepareHooks().fillProjectorNode = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ForwardLightingRegistration(InitializeForwardLighting, CleanupForwardLighting, 0);
}
