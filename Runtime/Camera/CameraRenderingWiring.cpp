#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightingModule.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"

void InstallCameraRenderingWiring()
{
    RegisterIntermediateNodeFill();
    InstallForwardLighting();
    InstallRenderEventsHooks();
}

void RemoveCameraRenderingWiring()
{
    UninstallCameraRenderRoad();
    UninstallRenderEventsHooks();
    RemoveForwardLighting();
    ForgetCurrentLightProbesQuery();
    UnregisterIntermediateNodeFill();
}
