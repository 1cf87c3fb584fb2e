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
    RegisterShaderGlobalBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureAtlasBindings();
    RegisterTextureCopyBindings();
}
