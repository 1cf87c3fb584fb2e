#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
    RegisterCameraBindings();
    RegisterCameraRenderingBindings();
    RegisterCameraRenderRequestBindings();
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
