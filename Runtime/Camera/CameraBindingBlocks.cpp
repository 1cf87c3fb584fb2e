#include "Runtime/Camera/CameraBindingBlocks.h"

void RegisterCameraBindingBlocks()
{
    RegisterBillboardBindings();
    RegisterCameraBindings();
    RegisterCameraRenderingBindings();
    RegisterCameraRenderRequestBindings();
    RegisterCommandBufferBindings();
    RegisterCustomRenderTextureBindings();
    RegisterGLMatrixBindings();
    RegisterGraphicsBlitBindings();
    RegisterLightProbesBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShaderPropertyBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureAtlasBindings();
    RegisterTextureCopyBindings();
}
