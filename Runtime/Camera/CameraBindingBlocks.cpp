#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
    RegisterCameraRenderingBindings();
    RegisterCustomRenderTextureBindings();
    RegisterGraphicsBlitBindings();
    RegisterLightProbesBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureCopyBindings();
}
