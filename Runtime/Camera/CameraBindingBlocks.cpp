#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
    RegisterBillboardBindings();
    RegisterCameraBindings();
    RegisterCameraRenderingBindings();
    RegisterCameraRenderRequestBindings();
    RegisterCommandBufferBindings();
    RegisterCustomRenderTextureBindings();
    RegisterGeometryUtilityBindings();
    RegisterGraphicsBlitBindings();
    RegisterLightProbesBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureCopyBindings();
}
