#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
    RegisterBillboardBindings();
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
