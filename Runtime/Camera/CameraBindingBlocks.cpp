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
    RegisterGraphicsDrawBindings();
    RegisterGraphicsRenderTargetBindings();
    RegisterLightProbesBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShaderPropertyBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureAtlasBindings();
    RegisterTextureCopyBindings();
}
