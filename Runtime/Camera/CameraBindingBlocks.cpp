#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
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
