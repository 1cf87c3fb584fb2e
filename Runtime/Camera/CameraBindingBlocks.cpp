#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
    RegisterCameraBindings();
    RegisterCameraRenderingBindings();
    RegisterCommandBufferBindings();
    RegisterCustomRenderTextureBindings();
    RegisterGraphicsBlitBindings();
    RegisterLightProbesBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureCopyBindings();
}
