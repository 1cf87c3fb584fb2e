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
