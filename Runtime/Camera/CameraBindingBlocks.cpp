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
    RegisterGLImmediateBindings();
    RegisterGLMatrixBindings();
    RegisterGraphicsBlitBindings();
    RegisterGraphicsDeviceBindings();
    RegisterGraphicsDrawBindings();
    RegisterGraphicsRenderTargetBindings();
    RegisterLightBindings();
    RegisterLightProbesBindings();
    RegisterMaterialBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShaderBindings();
    RegisterShaderPropertyBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureAtlasBindings();
    RegisterTextureCopyBindings();
}
