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
    RegisterGraphicsDrawBindings();
    RegisterGraphicsRenderTargetBindings();
    RegisterLightProbesBindings();
    RegisterMaterialBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShaderBindings();
    RegisterShaderPropertyBindings();
    RegisterShaderVariantCollectionBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterTextureAtlasBindings();
    RegisterTextureCopyBindings();
}
